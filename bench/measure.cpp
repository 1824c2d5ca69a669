// measure: runs one program on one input file several times and prints
//
//     median_seconds peak_kib runs answer
//
// on one line: the median wall time of the timed runs, the largest peak
// resident set of all runs (warm-ups included), how many runs were timed, and
// the program's standard output with its trailing whitespace removed.
//
// Usage: measure [--warmup W] [--runs R] [--budget S] [--cap S] [--timeout S]
//                INPUT PROGRAM [ARGUMENT...]
//
// W warm-up runs (default 1) come first; they fill the caches and tell how
// long one run takes. Then up to R runs are timed (default 5), but no more
// than fit into a budget of S seconds (default 10), and at least one. A
// warm-up that takes the cap or longer (default 3 s) is the measurement
// itself: at that size the curve ends anyway, and a repeat would only double
// its cost.
//
// Every run must exit 0 with nothing on standard error and print what the
// first one printed; otherwise measure says what happened on standard error
// and exits 1. A run killed at the time-out (default 120 s) exits 3, so that
// the caller can end a curve there rather than fail. Usage errors exit 2.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

struct Options {
  int warmups = 1;
  int runs = 5;
  double budget_seconds = 10.0;
  double cap_seconds = 3.0;
  double timeout_seconds = 120.0;
  std::string input;
  std::string program;
  std::vector<std::string> arguments;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: measure [--warmup W] [--runs R] [--budget S] [--cap S] [--timeout S] "
               "INPUT PROGRAM [ARGUMENT...]\n");
  std::exit(2);
}

double positive_number(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= 0)) usage();
  return value;
}

Options parse(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    if (i + 1 >= argc) usage();
    const std::string flag = argv[i];
    const double value = positive_number(argv[i + 1]);
    if (flag == "--warmup") options.warmups = static_cast<int>(value);
    else if (flag == "--runs") options.runs = std::max(1, static_cast<int>(value));
    else if (flag == "--budget") options.budget_seconds = value;
    else if (flag == "--cap") options.cap_seconds = value;
    else if (flag == "--timeout") options.timeout_seconds = value;
    else usage();
  }
  if (argc - i < 2) usage();
  options.input = argv[i];
  options.program = argv[i + 1];
  options.arguments.assign(argv + i + 2, argv + argc);
  return options;
}

std::string trimmed(std::string text) {
  while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) text.pop_back();
  return text;
}

class Runner {
 public:
  explicit Runner(const Options& options) : options_(options) {
    limits_.timeout_seconds = options.timeout_seconds;
  }

  // One checked run; returns its wall time.
  double once() {
    const tooling::Outcome outcome =
        tooling::run_with_input_file(options_.program, options_.arguments, options_.input, limits_);
    if (outcome.timed_out) {
      std::fprintf(stderr, "measure: %s timed out after %g s on %s\n", options_.program.c_str(),
                   options_.timeout_seconds, options_.input.c_str());
      std::exit(3);
    }
    if (!outcome.exited(0) || !outcome.err.empty())
      give_up(outcome.status_text() + (outcome.err.empty() ? "" : ": " + outcome.first_err_line()));
    const std::string answer = trimmed(outcome.out);
    if (answer.empty()) give_up("printed nothing");
    if (answer_.empty()) answer_ = answer;
    else if (answer != answer_) give_up("printed " + answer + " after " + answer_);
    peak_kib_ = std::max(peak_kib_, outcome.peak_kib);
    return outcome.wall_seconds;
  }

  long peak_kib() const { return peak_kib_; }
  const std::string& answer() const { return answer_; }

 private:
  [[noreturn]] void give_up(const std::string& what) const {
    std::fprintf(stderr, "measure: %s on %s: %s\n", options_.program.c_str(), options_.input.c_str(),
                 what.c_str());
    std::exit(1);
  }

  const Options& options_;
  tooling::Limits limits_;
  long peak_kib_ = 0;
  std::string answer_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  Runner runner(options);

  double warmup_seconds = 0;
  for (int i = 0; i < options.warmups; ++i) warmup_seconds = runner.once();

  std::vector<double> timed;
  if (options.warmups > 0 && warmup_seconds >= options.cap_seconds) {
    timed.push_back(warmup_seconds);
  } else {
    int runs = options.runs;
    if (options.warmups > 0 && warmup_seconds > 0)
      runs = static_cast<int>(std::clamp(options.budget_seconds / warmup_seconds, 1.0,
                                         static_cast<double>(options.runs)));
    for (int i = 0; i < runs; ++i) timed.push_back(runner.once());
  }
  std::printf("%.6f %ld %zu %s\n", median(timed), runner.peak_kib(), timed.size(), runner.answer().c_str());
  return 0;
}
