// compare: runs the four solvers of one problem on instance files and prints
// their answers side by side, with wall time and peak memory of every run.
//
//   bisplit compare [--timeout SECONDS] [--solver NAME=PATH]... FILE...
//   sumchain compare [--timeout SECONDS] [--solver NAME=PATH]... FILE...
// Each run is killed after the time-out
// (default 10 s). Every row where the answers differ is marked, and the mark
// says whether the difference is a stated one, read off the instance itself:
//
//   bisplit   a loop in the instance: the four solvers each answer it their
//             own way; m = 0: bisplit_interval prints 0, the others 1;
//             n above bisplit_dsu_full's or bisplit_interval's table: that
//             solver rejects it
//   sumchain  n >= 1000: sumchain_window's windows miss partners in between,
//             so it may print a smaller length;
//             more values than sumchain_hashed holds, or more distinct values
//             than sumchain_segtree holds: that solver rejects it
//   both      an instance outside the format, where the solvers' readings
//             differ on purpose
//
// A run ended by a signal is never stated, nor is a failing run (a status other
// than 0) that no reason allows; its first line on standard error is shown in
// the row. A run that timed out has no answer and is left out of the
// comparison. Every instance is read once, from any kind of file or from
// standard input (-), and each solver gets the same bytes: a regular file
// itself, anything else from a temporary copy. Each row is printed as its
// instance is done. Exit status: 0 when every run was compared and every
// difference is stated; 1 when some difference is unstated, a run failed
// unexpectedly or a run timed out; 2 for bad arguments, a missing solver or an
// instance file that cannot be read. SIGINT, SIGTERM and SIGHUP end the
// solvers that run, print what was compared so far and end the program by
// that signal (supervisor.hpp). The solvers are found beside compare, then on
// PATH (cli.hpp).

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "certified/bisplit/model.hpp"
#include "certified/sumchain/model.hpp"
#include "cli.hpp"
#include "process.hpp"
#include "supervisor.hpp"

namespace {

std::string usage(const std::string& problem) {
  return "usage: " + problem + " compare [--timeout SECONDS] [--solver NAME=PATH]... FILE...\n" +
         "Each solver is the binary of its name beside " + problem + ", else the one on PATH.\n";
}

std::string details(const std::string& problem) {
  return "\n"
    "Runs the four solvers on each instance FILE (- for standard input) and prints\n"
    "one row per file as soon as it is done: every answer with its wall time and\n"
    "peak memory, then a mark where the answers differ, \"stated: REASON\" for a\n"
    "difference the solvers are meant to have and UNSTATED for any other, and for a\n"
    "run that failed where no reason allows it the first line of its standard\n"
    "error. A summary line ends the table, with the runs that failed or timed out.\n"
    "Each FILE is read once and every solver gets its bytes, so a pipe serves too\n"
    "(<(...), -). A run is killed after SECONDS (default 10). --solver NAME=PATH\n"
    "runs PATH in place of the solver NAME. On a terminal a progress line on\n"
    "standard error shows the run in progress.\n"
    "\n"
    "Exit status: 0 every run compared and every difference stated; 1 some\n"
    "difference unstated, a run failed where no reason allows it, or a run timed\n"
    "out, so that not every run was compared; 2 bad arguments, a missing solver or\n"
    "an unreadable FILE. SIGINT, SIGTERM or SIGHUP ends the solvers, prints the\n"
    "rows done and a summary saying so, and ends compare by that same signal.\n"
    "\n"
    "Example: " + problem + " compare instance.txt\n"
    "See " + problem + "-compare(1).\n";
}

// A difference the problem statement leaves to some solvers: on this
// instance `solvers` may give another outcome than the rest, within `allowed`.
enum class Allowed {
  any_outcome,     // any answer, a rejection or any other failing status
  any_answer,      // any answer (status 0)
  rejection,       // exit 1: the instance is beyond that solver's table
  smaller_answer,  // a chain length below the others', at least 1
};

struct StatedDifference {
  std::string reason;
  std::vector<std::string> solvers;
  Allowed allowed = Allowed::any_answer;
};

// The instance's tokens, read as the solvers read them: whitespace-separated
// decimal integers, an optional sign, nothing after the last needed token.
class InstanceTokens {
 public:
  explicit InstanceTokens(const std::string& text) : text_(text) {}

  // The next token as a 64-bit integer, or a reason why there is none.
  std::optional<std::int64_t> next(const std::string& what, std::string& problem) {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
    if (at_ == text_.size()) {
      problem = "the input ends before " + what;
      return std::nullopt;
    }
    const std::size_t start = at_;
    while (at_ < text_.size() && !is_space(text_[at_])) ++at_;
    std::size_t digits = start;
    if (text_[digits] == '+' && digits + 1 < at_ && text_[digits + 1] != '-') ++digits;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(text_.data() + digits, text_.data() + at_, value);
    if (error != std::errc() || stop != text_.data() + at_) {
      problem = what + " is not a 64-bit integer";
      return std::nullopt;
    }
    return value;
  }

 private:
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

  const std::string& text_;
  std::size_t at_ = 0;
};

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

std::vector<StatedDifference> bisplit_stated(const std::string& text) {
  InstanceTokens tokens(text);
  std::string problem;
  const auto outside = [&](const std::string& why) {
    return std::vector<StatedDifference>{
        {"outside the format: " + why, certified::bisplit::solvers(), Allowed::any_outcome}};
  };
  const auto n = tokens.next("n", problem);
  if (!n) return outside(problem);
  const auto m = tokens.next("m", problem);
  if (!m) return outside(problem);
  if (*n < 1 || *n > int32_max) return outside("n is not in 1..2147483647");
  if (*m < 0 || *m > int32_max) return outside("m is not in 0..2147483647");

  bool loop = false;
  for (std::int64_t i = 1; i <= *m; ++i) {
    const std::string edge = "edge " + std::to_string(i);
    const auto u = tokens.next(edge, problem);
    if (!u) return outside(problem);
    const auto v = tokens.next(edge, problem);
    if (!v) return outside(problem);
    if (*u < 1 || *u > *n || *v < 1 || *v > *n) return outside(edge + " has a vertex outside 1..n");
    loop = loop || *u == *v;
  }

  std::vector<StatedDifference> stated;
  if (loop) stated.push_back({"a loop in the instance", certified::bisplit::solvers()});
  if (*m == 0) stated.push_back({"m = 0", {"bisplit_interval"}});
  if (*n > 1'000'008) stated.push_back({"n above bisplit_dsu_full's table", {"bisplit_dsu_full"}, Allowed::rejection});
  if (*n > 1'000'011) stated.push_back({"n above bisplit_interval's table", {"bisplit_interval"}, Allowed::rejection});
  return stated;
}

std::vector<StatedDifference> sumchain_stated(const std::string& text) {
  InstanceTokens tokens(text);
  std::string problem;
  const auto outside = [&](const std::string& why) {
    return std::vector<StatedDifference>{
        {"outside the format: " + why, certified::sumchain::solvers(), Allowed::any_outcome}};
  };
  const auto n = tokens.next("n", problem);
  if (!n) return outside(problem);
  const auto L = tokens.next("L", problem);
  if (!L) return outside(problem);
  const auto R = tokens.next("R", problem);
  if (!R) return outside(problem);
  if (*n < 0 || *n > int32_max) return outside("n is not in 0..2147483647");

  __extension__ using Wide = __int128;
  std::set<std::int64_t> distinct;
  for (std::int64_t i = 1; i <= *n; ++i) {
    const std::string value = "value " + std::to_string(i);
    const auto a = tokens.next(value, problem);
    if (!a) return outside(problem);
    for (const Wide partner : {Wide{*L} - *a, Wide{*R} - *a})
      if (partner < std::numeric_limits<std::int64_t>::min() || partner > std::numeric_limits<std::int64_t>::max())
        return outside("L - a or R - a leaves 64 bits at " + value);
    if (distinct.size() <= 500'010) distinct.insert(*a);
  }

  std::vector<StatedDifference> stated;
  if (*n >= 1000)
    stated.push_back({"n >= 1000, beyond sumchain_window's windows", {"sumchain_window"}, Allowed::smaller_answer});
  if (*n > 500'009) stated.push_back({"n above sumchain_hashed's table", {"sumchain_hashed"}, Allowed::rejection});
  if (distinct.size() > 500'010)
    stated.push_back({"more distinct values than sumchain_segtree's tree", {"sumchain_segtree"}, Allowed::rejection});
  return stated;
}

// One instance as the solvers get it: its bytes, read once, and a descriptor
// that gives every solver exactly those bytes. A regular file is given itself,
// from the offset where it was found (standard input may have been read in
// part); a pipe, a terminal or a device is read into memory, as far as it
// goes, and given from an unlinked temporary copy. A read blocked on a pipe
// ends when the supervisor's wake descriptor becomes readable.
class InstanceInput {
 public:
  InstanceInput(const std::string& path, int wake_fd) : name_(tooling::source_name(path)) {
    fd_ = tooling::open_readable(path);
    owned_ = path != "-";
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || S_ISDIR(status.st_mode)) {
      const int reason = S_ISDIR(status.st_mode) ? EISDIR : errno;
      if (owned_) ::close(fd_);
      fail(reason);
    }
    const bool regular = S_ISREG(status.st_mode);
    start_ = regular ? ::lseek(fd_, 0, SEEK_CUR) : 0;
    try {
      if (!read_all(regular, wake_fd) || regular) return;
      const int copy = tooling::temporary_file_holding(text_);
      if (owned_) ::close(fd_);
      fd_ = copy;
      owned_ = true;
    } catch (...) {
      if (owned_) ::close(fd_);
      throw;
    }
  }
  ~InstanceInput() {
    if (owned_) ::close(fd_);
  }
  InstanceInput(const InstanceInput&) = delete;
  InstanceInput& operator=(const InstanceInput&) = delete;

  bool interrupted() const { return interrupted_; }
  const std::string& text() const { return text_; }
  // The descriptor at the first byte of the instance, for the next solver.
  int rewound() const {
    ::lseek(fd_, start_, SEEK_SET);
    return fd_;
  }

 private:
  [[noreturn]] void fail(int reason) const {
    throw std::runtime_error("cannot read " + name_ + ": " + std::strerror(reason));
  }

  // False when a signal came first.
  bool read_all(bool regular, int wake_fd) {
    std::vector<char> chunk(std::size_t{1} << 16);
    for (;;) {
      if (!regular) {
        pollfd ready[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0 && errno != EINTR) fail(errno);
        if (ready[1].revents != 0) {
          interrupted_ = true;
          return false;
        }
      }
      const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
      if (got == 0) return true;
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        fail(errno);
      }
      text_.append(chunk.data(), static_cast<std::size_t>(got));
    }
  }

  std::string name_;
  int fd_ = -1;
  bool owned_ = false;
  off_t start_ = 0;
  std::string text_;
  bool interrupted_ = false;
};

// Before any run: every FILE that can be seen to be unreadable without
// opening it as a stream (missing, a directory, no permission) ends compare
// at once, as one unreadable argument ends any tool. Pipes and devices are
// only opened at their turn: opening a FIFO, or closing one again, would
// change what its writer sees.
void check_readable(const std::string& path) {
  struct stat status {};
  if (path == "-" ? ::fstat(STDIN_FILENO, &status) != 0 : ::stat(path.c_str(), &status) != 0)
    throw std::runtime_error("cannot read " + tooling::source_name(path) + ": " + std::strerror(errno));
  if (S_ISDIR(status.st_mode))
    throw std::runtime_error("cannot read " + tooling::source_name(path) + ": " + std::strerror(EISDIR));
  if (path != "-" && S_ISREG(status.st_mode)) ::close(tooling::open_readable(path));
}

std::string answer_of(const tooling::Outcome& outcome) {
  if (outcome.timed_out) return "timed out";
  if (!outcome.exited(0)) return "error: " + outcome.status_text();
  const auto first = outcome.out.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "(no output)";
  const auto last = outcome.out.find_last_not_of(" \t\r\n");
  return outcome.out.substr(first, last - first + 1);
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

std::string memory_text(long kib) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kib) / 1024.0);
  return text;
}

struct Row {
  std::string instance;
  std::vector<std::string> answers, times, memories;
  std::string mark;
  bool unstated = false;
  std::size_t failed = 0, timed_out = 0;  // runs
};

std::optional<long long> number_in(const std::string& answer) {
  long long value = 0;
  const auto [stop, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
  if (error != std::errc() || stop != answer.data() + answer.size()) return std::nullopt;
  return value;
}

bool allows(Allowed allowed, const tooling::Outcome& outcome) {
  switch (allowed) {
    case Allowed::any_outcome: return !outcome.signalled;
    case Allowed::rejection: return outcome.exited(1);
    case Allowed::any_answer:
    case Allowed::smaller_answer: return outcome.exited(0);
  }
  return false;
}

// The stated difference that lets `solver` give `outcome`, preferring one
// that allows any answer over one that allows only a smaller one; null when
// none does.
const StatedDifference* covering_difference(const std::vector<StatedDifference>& stated, const std::string& solver,
                                            const tooling::Outcome& outcome) {
  const StatedDifference* covering = nullptr;
  for (const auto& difference : stated) {
    const bool names_solver =
        std::find(difference.solvers.begin(), difference.solvers.end(), solver) != difference.solvers.end();
    if (!names_solver || !allows(difference.allowed, outcome)) continue;
    if (covering == nullptr || covering->allowed == Allowed::smaller_answer) covering = &difference;
  }
  return covering;
}

// Fills row.mark: empty when the compared answers agree, else the stated
// reasons, or UNSTATED when the answers that no reason covers disagree, a
// covered answer goes beyond what its reason allows, or a run failed where no
// reason allows it; then a note for each run that timed out and for each that
// failed unexpectedly, with the first line of its standard error.
void judge(Row& row, const std::vector<std::string>& solvers, const std::vector<tooling::Outcome>& outcomes,
           const std::vector<StatedDifference>& stated) {
  std::vector<std::string> notes, reasons;
  std::set<std::string> answers, plain_answers;
  std::vector<std::pair<std::string, const StatedDifference*>> only_smaller;  // answer, its reason
  const auto add_reason = [&](const std::string& reason) {
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(reason);
  };
  for (std::size_t i = 0; i < solvers.size(); ++i) {
    const auto& outcome = outcomes[i];
    const auto& answer = row.answers[i];
    if (outcome.timed_out) {
      ++row.timed_out;
      notes.push_back(solvers[i] + " timed out");
      continue;
    }
    answers.insert(answer);
    const StatedDifference* covering = covering_difference(stated, solvers[i], outcome);
    if (covering == nullptr && !outcome.exited(0)) {
      ++row.failed;
      const std::string message = outcome.first_err_line();
      if (!message.empty()) notes.push_back(solvers[i] + " said " + tooling::quoted(message, 100));
    }
    if (covering == nullptr) plain_answers.insert(answer);
    else if (covering->allowed == Allowed::smaller_answer) only_smaller.emplace_back(answer, covering);
    else add_reason(covering->reason);
  }
  for (const auto& [answer, difference] : only_smaller) {
    const auto smaller = number_in(answer);
    const auto plain = plain_answers.size() == 1 ? number_in(*plain_answers.begin()) : std::nullopt;
    if (plain && smaller && *smaller >= 1 && *smaller < *plain) add_reason(difference->reason);
    else if (!plain_answers.empty()) plain_answers.insert(answer);
  }

  std::string mark;
  if (answers.size() > 1 || row.failed > 0) {
    row.unstated = row.failed > 0 || plain_answers.size() > 1;
    if (row.unstated) {
      mark = "UNSTATED";
    } else {
      mark = "stated:";
      for (std::size_t i = 0; i < reasons.size(); ++i) mark += (i ? "; " : " ") + reasons[i];
    }
  }
  for (const auto& note : notes) mark += (mark.empty() ? "" : "; ") + note;
  row.mark = mark;
}

std::string padded(const std::string& text, std::size_t width, bool right = false) {
  const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
  return right ? fill + text : text + fill;
}

// Fixed widths, since each row is printed before the next is known: an answer
// column as wide as "error: exit 1", times up to 999.999 s, peaks up to
// 999.9 MiB. A longer text widens its own row only.
constexpr std::size_t answer_width = 13, time_width = 9, memory_width = 9;
constexpr std::size_t cell_width = answer_width + 2 + time_width + 2 + memory_width;

std::string header_line(const std::vector<std::string>& solvers, std::size_t instance_width) {
  std::string header = padded("instance", instance_width);
  for (const auto& solver : solvers) header += "   " + padded(solver, cell_width);
  return header + "   difference\n";
}

std::string row_line(const Row& row, std::size_t instance_width) {
  std::string line = padded(row.instance, instance_width);
  for (std::size_t i = 0; i < row.answers.size(); ++i) {
    const std::string cell = padded(row.answers[i], answer_width) + "  " + padded(row.times[i], time_width, true) +
                             "  " + padded(row.memories[i], memory_width, true);
    line += "   " + padded(cell, cell_width);
  }
  line += row.mark.empty() ? "" : "   " + row.mark;
  return line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
}

std::string plural(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Where compare is, for the progress line.
struct Position {
  std::mutex lock;
  std::size_t instance = 0, instances = 0;  // 1-based; 0 while the files are checked
  std::string solver;                       // "" while the instance is read
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now(), run_started = started;

  std::string describe() {
    const std::lock_guard<std::mutex> guard(lock);
    const auto now = std::chrono::steady_clock::now();
    const auto seconds = [&](auto since) { return std::chrono::duration<double>(now - since).count(); };
    std::string text = "instance " + std::to_string(instance) + " of " + std::to_string(instances) + ", ";
    text += solver.empty() ? "reading it" : solver + " for " + tooling::elapsed_text(seconds(run_started));
    return text + ", " + tooling::elapsed_text(seconds(started)) + " in all";
  }
  void at(std::size_t k, const std::string& name) {
    const std::lock_guard<std::mutex> guard(lock);
    instance = k;
    solver = name;
    run_started = std::chrono::steady_clock::now();
  }
};

int compare(const tooling::Invocation& invocation) {
  const std::string& problem = invocation.problem();
  const auto& solvers = tooling::solvers_of(problem);
  tooling::SolverPaths paths(solvers);
  tooling::Limits limits;
  limits.timeout_seconds = 10.0;
  for (const auto& [name, value] : invocation.options()) {
    if (name == "timeout") limits.timeout_seconds = tooling::parse_seconds(value, "--timeout");
    else paths.replace(value);
  }
  const std::vector<std::string>& files = invocation.operands();
  if (files.empty()) throw tooling::UsageError("missing the instance files");
  paths.require_executables();
  for (const auto& file : files) check_readable(file);

  tooling::Supervisor supervisor(invocation.program());
  Position position;
  position.instance = 1;
  position.instances = files.size();
  supervisor.status([&position] { return position.describe(); });
  std::size_t instance_width = std::string("instance").size();
  for (const auto& file : files) instance_width = std::max(instance_width, file.size());
  supervisor.print(header_line(solvers, instance_width));

  std::size_t done = 0, stated_rows = 0, unstated_rows = 0, failed_runs = 0, timed_out_runs = 0;
  for (const auto& file : files) {
    position.at(done + 1, "");
    std::optional<InstanceInput> input;
    try {
      input.emplace(file, supervisor.wake_fd());
    } catch (const std::bad_alloc&) {
      supervisor.finish();
      std::fprintf(stderr, "%s: out of memory reading %s\n", invocation.program().c_str(),
                   tooling::source_name(file).c_str());
      return 1;
    }
    if (input->interrupted()) break;
    const auto stated = problem == "bisplit" ? bisplit_stated(input->text()) : sumchain_stated(input->text());
    Row row;
    row.instance = file;
    std::vector<tooling::Outcome> outcomes;
    for (const auto& solver : solvers) {
      position.at(done + 1, solver);
      outcomes.push_back(tooling::run_with_descriptor(paths.path(solver), {}, input->rewound(), limits));
      if (supervisor.interrupted()) break;
      row.answers.push_back(answer_of(outcomes.back()));
      row.times.push_back(seconds_text(outcomes.back().wall_seconds));
      row.memories.push_back(memory_text(outcomes.back().peak_kib));
    }
    if (supervisor.interrupted()) break;
    judge(row, solvers, outcomes, stated);
    ++done;
    if (row.unstated) ++unstated_rows;
    else if (row.mark.rfind("stated:", 0) == 0) ++stated_rows;
    failed_runs += row.failed;
    timed_out_runs += row.timed_out;
    supervisor.print(row_line(row, instance_width));
  }

  std::string summary = supervisor.interrupted()
                            ? "interrupted by " + supervisor.signal_name() + " after " + std::to_string(done) +
                                  " of " + plural(files.size(), "instance")
                            : plural(done, "instance");
  summary += ": " + std::to_string(stated_rows) + " with a stated difference, " + std::to_string(unstated_rows) +
             " with an unstated one";
  if (failed_runs > 0) summary += ", " + plural(failed_runs, "run") + " failed";
  if (timed_out_runs > 0) summary += ", " + plural(timed_out_runs, "run") + " timed out";
  supervisor.status(nullptr);
  supervisor.print(summary + "\n");
  supervisor.finish();
  return unstated_rows > 0 || timed_out_runs > 0 ? 1 : 0;
}

}  // namespace

tooling::Subcommand tooling::compare_subcommand(const std::string& problem) {
  return {"compare", "run the four solvers on instance files side by side", usage(problem), details(problem),
          {{"timeout", true, 0}, {"solver", true, 0}}, compare};
}
