// compare: runs the solvers of one problem on instance files and judges every
// run as a contest judge would, with its wall and CPU time and peak memory.
//
//   bisplit compare [--time-limit SECONDS] [--memory-limit MIB] [--solvers LIST] [--skip LIST]
//                   [--format text|csv|json] [--solver NAME=PATH]... FILE...
//   (sumchain compare alike)
// A run is killed at the time limit (default 10 s; --timeout is its older
// name) and once its resident memory is seen above the memory limit. Every run
// gets a verdict: agrees, stated (it differs as a stated reason allows, read
// off the instance itself), differs, time limit, memory limit or failed. The
// stated reasons:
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
// than 0) that no reason allows; its first line on standard error is shown. A
// run over a limit has no answer and is left out of the comparison. Every
// instance is read once, from any kind of file or from standard input (-), and
// each solver gets the same bytes: a regular file itself, anything else a
// temporary copy. The instance is never held in memory: a child's peak counts
// the pages its parent had resident when it was forked, and the peaks shown
// are the solvers' own. Each instance is printed as it is done. Exit status: 0
// when every run was compared and every difference is stated; 1 when some
// difference is unstated, a run failed unexpectedly, a run went over a limit
// or standard output cannot be written; 2 for bad arguments, a missing solver
// or an instance file that cannot be read. SIGINT, SIGTERM and SIGHUP end the
// solvers that run, print what was compared so far and end the program by
// that signal (supervisor.hpp). The solvers are found beside compare, then on
// PATH (cli.hpp).

#include <malloc.h>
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
#include <map>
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
  const std::string indent(problem.size() + 16, ' ');
  return "usage: " + problem + " compare [--time-limit SECONDS] [--memory-limit MIB]\n" + indent +
         "[--solvers LIST] [--skip LIST] [--format text|csv|json]\n" + indent +
         "[--solver NAME=PATH]... FILE...\n" + "Each solver is the binary of its name beside " + problem +
         ", else the one on PATH.\n";
}

std::string details(const std::string& problem) {
  return "\n"
    "Runs the solvers on each instance FILE (- for standard input) and prints, as\n"
    "soon as the file is done, every run's answer, verdict, wall time, CPU time\n"
    "(user and system) and peak resident memory (its own, as /usr/bin/time gives\n"
    "it). The verdicts: agrees; stated, a difference the solvers are meant to\n"
    "have; differs, any other; time limit; memory limit; failed, an exit status\n"
    "or a signal no reason allows, shown with its first line of standard error.\n"
    "The instance's line is marked \"stated: REASON\" or UNSTATED where the answers\n"
    "differ, and a summary counts the verdicts. Each FILE is read once and every\n"
    "solver gets its bytes, so a pipe serves too (<(...), -).\n"
    "\n"
    "  --time-limit SECONDS  kill a run at SECONDS of wall time; CPU time above it\n"
    "                        is over the limit too (default 10; --timeout alike)\n"
    "  --memory-limit MIB    kill a run once its resident memory is above MIB MiB\n"
    "  --solvers LIST        run only these solvers (comma-separated)\n"
    "  --skip LIST           leave these solvers out\n"
    "  --format FORMAT       text (default, 80 columns), csv or json\n"
    "  --solver NAME=PATH    run PATH in place of the solver NAME\n"
    "\n"
    "On a terminal a progress line on standard error shows the run in progress.\n"
    "Exit status: 0 every run compared and every difference stated; 1 some\n"
    "difference unstated, a run failed where no reason allows it, or a run over a\n"
    "limit, so that not every run was compared, or standard output cannot be\n"
    "written; 2 bad arguments, a missing solver or an unreadable FILE. SIGINT,\n"
    "SIGTERM or SIGHUP ends the solvers, prints the instances done and a summary\n"
    "saying so, and ends compare by that same signal.\n"
    "\n"
    "Example: " + problem + " compare --skip " +
    (problem == "bisplit" ? "bisplit_recheck,bisplit_interval" : "sumchain_window") + " instance.txt\n"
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
// Read in pieces from the descriptor, from `start` on, and never whole: a
// large instance held here would be counted in every solver's peak.
class InstanceTokens {
 public:
  InstanceTokens(int fd, off_t start) : fd_(fd), offset_(start), buffer_(std::size_t{1} << 16) {}

  // The next token as a 64-bit integer, or a reason why there is none; `what`
  // names the token ("n", "edge 3") only when that reason is written.
  template <class Name>
  std::optional<std::int64_t> next(const Name& what, std::string& problem) {
    int c = peek();
    while (c >= 0 && is_space(static_cast<char>(c))) c = advance();
    if (c < 0) {
      problem = "the input ends before " + std::string(what());
      return std::nullopt;
    }
    token_.clear();
    while (c >= 0 && !is_space(static_cast<char>(c))) {
      if (token_.size() < 40) token_ += static_cast<char>(c);
      else too_long_ = true;
      c = advance();
    }
    const bool too_long = too_long_;
    too_long_ = false;
    std::size_t digits = 0;
    if (token_[0] == '+' && token_.size() > 1 && token_[1] != '-') ++digits;
    std::int64_t value = 0;
    const char* end = token_.data() + token_.size();
    const auto [stop, error] = std::from_chars(token_.data() + digits, end, value);
    if (too_long || error != std::errc() || stop != end) {
      problem = std::string(what()) + " is not a 64-bit integer";
      return std::nullopt;
    }
    return value;
  }

 private:
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

  // The byte at the reading position, -1 at the end of the file.
  int peek() {
    if (at_ == size_) {
      ssize_t got;
      do got = ::pread(fd_, buffer_.data(), buffer_.size(), offset_);
      while (got < 0 && errno == EINTR);
      if (got <= 0) return -1;
      offset_ += got;
      size_ = static_cast<std::size_t>(got);
      at_ = 0;
    }
    return static_cast<unsigned char>(buffer_[at_]);
  }
  int advance() {
    ++at_;
    return peek();
  }

  int fd_;
  off_t offset_;
  std::vector<char> buffer_;
  std::size_t at_ = 0, size_ = 0;
  std::string token_;
  bool too_long_ = false;
};

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

// What an error message calls a token: a fixed name, or one numbered.
struct Named {
  const char* name;
  std::int64_t number = 0;
  std::string operator()() const { return number == 0 ? name : name + (" " + std::to_string(number)); }
};

std::vector<StatedDifference> bisplit_stated(InstanceTokens& tokens) {
  std::string problem;
  const auto outside = [&](const std::string& why) {
    return std::vector<StatedDifference>{
        {"outside the format: " + why, certified::bisplit::solvers(), Allowed::any_outcome}};
  };
  const auto n = tokens.next(Named{"n"}, problem);
  if (!n) return outside(problem);
  const auto m = tokens.next(Named{"m"}, problem);
  if (!m) return outside(problem);
  if (*n < 1 || *n > int32_max) return outside("n is not in 1..2147483647");
  if (*m < 0 || *m > int32_max) return outside("m is not in 0..2147483647");

  bool loop = false;
  for (std::int64_t i = 1; i <= *m; ++i) {
    const Named edge{"edge", i};
    const auto u = tokens.next(edge, problem);
    if (!u) return outside(problem);
    const auto v = tokens.next(edge, problem);
    if (!v) return outside(problem);
    if (*u < 1 || *u > *n || *v < 1 || *v > *n) return outside(edge() + " has a vertex outside 1..n");
    loop = loop || *u == *v;
  }

  std::vector<StatedDifference> stated;
  if (loop) stated.push_back({"a loop in the instance", certified::bisplit::solvers()});
  if (*m == 0) stated.push_back({"m = 0", {"bisplit_interval"}});
  if (*n > 1'000'008) stated.push_back({"n above bisplit_dsu_full's table", {"bisplit_dsu_full"}, Allowed::rejection});
  if (*n > 1'000'011) stated.push_back({"n above bisplit_interval's table", {"bisplit_interval"}, Allowed::rejection});
  return stated;
}

// Whether `values` holds more than `limit` distinct numbers; the values are
// sorted and made unique whenever they fill twice the limit, so that at most
// that many are held at once.
class DistinctCount {
 public:
  explicit DistinctCount(std::size_t limit) : limit_(limit) {}
  void add(std::int64_t value) {
    if (above_) return;
    values_.push_back(value);
    if (values_.size() >= 2 * limit_ + 2) settle();
  }
  bool above() {
    settle();
    return above_;
  }

 private:
  void settle() {
    std::sort(values_.begin(), values_.end());
    values_.erase(std::unique(values_.begin(), values_.end()), values_.end());
    if (values_.size() > limit_) {
      above_ = true;
      std::vector<std::int64_t>().swap(values_);
    }
  }
  std::size_t limit_;
  std::vector<std::int64_t> values_;
  bool above_ = false;
};

std::vector<StatedDifference> sumchain_stated(InstanceTokens& tokens) {
  std::string problem;
  const auto outside = [&](const std::string& why) {
    return std::vector<StatedDifference>{
        {"outside the format: " + why, certified::sumchain::solvers(), Allowed::any_outcome}};
  };
  const auto n = tokens.next(Named{"n"}, problem);
  if (!n) return outside(problem);
  const auto L = tokens.next(Named{"L"}, problem);
  if (!L) return outside(problem);
  const auto R = tokens.next(Named{"R"}, problem);
  if (!R) return outside(problem);
  if (*n < 0 || *n > int32_max) return outside("n is not in 0..2147483647");

  __extension__ using Wide = __int128;
  DistinctCount distinct(500'010);
  for (std::int64_t i = 1; i <= *n; ++i) {
    const Named value{"value", i};
    const auto a = tokens.next(value, problem);
    if (!a) return outside(problem);
    for (const Wide partner : {Wide{*L} - *a, Wide{*R} - *a})
      if (partner < std::numeric_limits<std::int64_t>::min() || partner > std::numeric_limits<std::int64_t>::max())
        return outside("L - a or R - a leaves 64 bits at " + value());
    distinct.add(*a);
  }

  std::vector<StatedDifference> stated;
  if (*n >= 1000)
    stated.push_back({"n >= 1000, beyond sumchain_window's windows", {"sumchain_window"}, Allowed::smaller_answer});
  if (*n > 500'009) stated.push_back({"n above sumchain_hashed's table", {"sumchain_hashed"}, Allowed::rejection});
  if (distinct.above())
    stated.push_back({"more distinct values than sumchain_segtree's tree", {"sumchain_segtree"}, Allowed::rejection});
  return stated;
}

// An instance from a pipe that cannot be copied to a temporary file.
struct CopyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One instance as the solvers get it: a descriptor that gives every solver
// exactly its bytes. A regular file is given itself, from the offset where it
// was found (standard input may have been read in part); a pipe, a terminal
// or a device is copied, as far as it goes, into an unlinked temporary file
// and given from there. A read blocked on a pipe ends when the supervisor's
// wake descriptor becomes readable.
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
    if (S_ISREG(status.st_mode)) {
      start_ = ::lseek(fd_, 0, SEEK_CUR);
      return;
    }
    int copy = -1;
    try {
      copy = tooling::temporary_file_holding("");
      copy_all(copy, wake_fd);
    } catch (...) {
      if (copy >= 0) ::close(copy);
      if (owned_) ::close(fd_);
      throw;
    }
    if (owned_) ::close(fd_);
    fd_ = copy;
    owned_ = true;
  }
  ~InstanceInput() {
    if (owned_) ::close(fd_);
  }
  InstanceInput(const InstanceInput&) = delete;
  InstanceInput& operator=(const InstanceInput&) = delete;

  bool interrupted() const { return interrupted_; }
  InstanceTokens tokens() const { return InstanceTokens(fd_, start_); }
  // The descriptor at the first byte of the instance, for the next solver.
  int rewound() const {
    ::lseek(fd_, start_, SEEK_SET);
    return fd_;
  }

 private:
  [[noreturn]] void fail(int reason) const {
    throw std::runtime_error("cannot read " + name_ + ": " + std::strerror(reason));
  }

  void copy_all(int copy, int wake_fd) {
    std::vector<char> chunk(std::size_t{1} << 16);
    for (;;) {
      pollfd ready[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0 && errno != EINTR) fail(errno);
      if (ready[1].revents != 0) {
        interrupted_ = true;
        return;
      }
      const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
      if (got == 0) return;
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        fail(errno);
      }
      for (ssize_t done = 0; done < got;) {
        const ssize_t wrote = ::write(copy, chunk.data() + done, static_cast<std::size_t>(got - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0)
          throw CopyError("cannot copy " + name_ + " to a temporary file: " +
                          std::strerror(wrote < 0 ? errno : ENOSPC));
        done += wrote;
      }
    }
  }

  std::string name_;
  int fd_ = -1;
  bool owned_ = false;
  off_t start_ = 0;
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

enum class Verdict { agrees, stated, differs, time_limit, memory_limit, failed };
constexpr std::size_t verdict_count = 6;

const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::agrees: return "agrees";
    case Verdict::stated: return "stated";
    case Verdict::differs: return "differs";
    case Verdict::time_limit: return "time limit";
    case Verdict::memory_limit: return "memory limit";
    case Verdict::failed: return "failed";
  }
  return "";
}

// What compare keeps of one run: the outcome without the output it has read,
// which would count in the next solver's peak.
struct Run {
  std::string solver;
  std::string output;   // standard output, without the white space around it
  std::string message;  // the first line of standard error
  bool signalled = false;
  int code = -1;  // the exit status or the signal
  bool over_time = false, over_memory = false;
  double wall_seconds = 0.0, cpu_seconds = 0.0;
  long peak_kib = 0;
  Verdict verdict = Verdict::agrees;

  bool exited(int status) const { return !signalled && code == status; }
  bool compared() const { return !over_time && !over_memory; }
  std::string status_text() const { return (signalled ? "signal " : "exit ") + std::to_string(code); }
  // The answer as the table shows it.
  std::string answer() const {
    if (over_time) return "killed";
    if (over_memory && !exited(0)) return "killed";
    if (!exited(0)) return "error: " + status_text();
    return output.empty() ? "(no output)" : output;
  }
};

struct RunLimits {
  double seconds = 10.0;
  std::optional<long> kib;
};

Run run_of(const std::string& solver, const tooling::Outcome& outcome, const RunLimits& limits) {
  Run run;
  run.solver = solver;
  const auto first = outcome.out.find_first_not_of(" \t\r\n");
  if (first != std::string::npos)
    run.output = outcome.out.substr(first, outcome.out.find_last_not_of(" \t\r\n") - first + 1);
  run.message = outcome.first_err_line();
  run.signalled = outcome.signalled;
  run.code = outcome.signalled ? outcome.signal : outcome.exit_code;
  run.wall_seconds = outcome.wall_seconds;
  run.cpu_seconds = outcome.cpu_seconds;
  run.peak_kib = outcome.peak_kib;
  run.over_memory = !outcome.timed_out && (outcome.memory_exceeded || (limits.kib && outcome.peak_kib > *limits.kib));
  run.over_time = outcome.timed_out || (!run.over_memory && outcome.cpu_seconds > limits.seconds);
  if (run.over_time) run.verdict = Verdict::time_limit;
  if (run.over_memory) run.verdict = Verdict::memory_limit;
  return run;
}

struct Row {
  std::string instance;
  std::vector<Run> runs;
  std::string mark;
  bool unstated = false;
};

std::optional<long long> number_in(const std::string& answer) {
  long long value = 0;
  const auto [stop, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
  if (error != std::errc() || stop != answer.data() + answer.size()) return std::nullopt;
  return value;
}

bool allows(Allowed allowed, const Run& run) {
  switch (allowed) {
    case Allowed::any_outcome: return !run.signalled;
    case Allowed::rejection: return run.exited(1);
    case Allowed::any_answer:
    case Allowed::smaller_answer: return run.exited(0);
  }
  return false;
}

// The stated difference that lets `run` give its outcome, preferring one that
// allows any answer over one that allows only a smaller one; null when none
// does.
const StatedDifference* covering_difference(const std::vector<StatedDifference>& stated, const Run& run) {
  const StatedDifference* covering = nullptr;
  for (const auto& difference : stated) {
    const bool names_solver =
        std::find(difference.solvers.begin(), difference.solvers.end(), run.solver) != difference.solvers.end();
    if (!names_solver || !allows(difference.allowed, run)) continue;
    if (covering == nullptr || covering->allowed == Allowed::smaller_answer) covering = &difference;
  }
  return covering;
}

// The answer most of `answers` give, when one is given more often than any
// other.
std::optional<std::string> most_given(const std::vector<std::string>& answers) {
  std::map<std::string, std::size_t> counts;
  for (const auto& answer : answers) ++counts[answer];
  std::optional<std::string> most;
  std::size_t highest = 0;
  bool tied = false;
  for (const auto& [answer, count] : counts) {
    if (count > highest) {
      most = answer;
      highest = count;
      tied = false;
    } else if (count == highest) {
      tied = true;
    }
  }
  if (tied) return std::nullopt;
  return most;
}

// Fills row.mark: empty when the compared answers agree, else the stated
// reasons, or UNSTATED when the answers that no reason covers disagree, a
// covered answer goes beyond what its reason allows, or a run failed where no
// reason allows it. Then each run's verdict: a run that no reason covers
// agrees with the answer most such runs give, or differs (every one of them
// when no answer is given most); a covered run agrees with that answer, or
// with the one most runs give when every run is covered, or is stated.
void judge(Row& row, const std::vector<StatedDifference>& stated) {
  std::vector<std::string> reasons;
  std::set<std::string> answers, plain_answers;
  std::vector<Run*> plain_runs, covered_runs, smaller_runs;
  std::vector<std::pair<Run*, const StatedDifference*>> only_smaller;
  const auto add_reason = [&](const std::string& reason) {
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(reason);
  };
  bool failed = false;
  for (auto& run : row.runs) {
    if (!run.compared()) continue;
    const std::string answer = run.answer();
    answers.insert(answer);
    const StatedDifference* covering = covering_difference(stated, run);
    if (covering == nullptr && !run.exited(0)) {
      failed = true;
      run.verdict = Verdict::failed;
    }
    if (covering == nullptr) {
      plain_answers.insert(answer);
      if (run.exited(0)) plain_runs.push_back(&run);
    } else if (covering->allowed == Allowed::smaller_answer) {
      only_smaller.emplace_back(&run, covering);
    } else {
      add_reason(covering->reason);
      covered_runs.push_back(&run);
    }
  }
  for (const auto& [run, difference] : only_smaller) {
    const std::string answer = run->answer();
    const auto smaller = number_in(answer);
    const auto plain = plain_answers.size() == 1 ? number_in(*plain_answers.begin()) : std::nullopt;
    if (plain && smaller && *smaller >= 1 && *smaller < *plain) {
      add_reason(difference->reason);
      smaller_runs.push_back(run);
    } else if (!plain_answers.empty()) {
      plain_answers.insert(answer);
      plain_runs.push_back(run);
    } else {
      covered_runs.push_back(run);
    }
  }

  if (answers.size() > 1 || failed) {
    row.unstated = failed || plain_answers.size() > 1;
    if (row.unstated) {
      row.mark = "UNSTATED";
    } else {
      row.mark = "stated:";
      for (std::size_t i = 0; i < reasons.size(); ++i) row.mark += (i ? "; " : " ") + reasons[i];
    }
  }

  std::vector<std::string> given;
  given.reserve(row.runs.size());
  for (const Run* run : plain_runs) given.push_back(run->answer());
  if (given.empty())
    for (const Run* run : covered_runs)
      if (run->exited(0)) given.push_back(run->answer());
  const auto reference = most_given(given);
  for (Run* run : plain_runs)
    run->verdict = reference && run->answer() == *reference ? Verdict::agrees : Verdict::differs;
  for (Run* run : covered_runs)
    run->verdict = reference && run->exited(0) && run->answer() == *reference ? Verdict::agrees : Verdict::stated;
  for (Run* run : smaller_runs) run->verdict = Verdict::stated;
}

std::string fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string padded(const std::string& text, std::size_t width, bool right = false) {
  const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
  return right ? fill + text : text + fill;
}

std::string plural(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// `text` as a CSV field (RFC 4180): quoted when it holds a comma, a quote or
// a line end.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string field = "\"";
  for (const char c : text) field += c == '"' ? std::string("\"\"") : std::string(1, c);
  return field + "\"";
}

// `text` as a JSON string, every byte outside printable ASCII escaped as
// \u00XX of its value: a solver's output need not be UTF-8, and the document
// stays valid JSON whatever it holds.
std::string json_string(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') json += std::string("\\") + c;
    else if (c == '\n') json += "\\n";
    else if (c == '\t') json += "\\t";
    else if (byte < 0x20 || byte >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

enum class Format { text, csv, json };

// The table in each format: its head, one piece per instance as it is done,
// and its end with the summary.
class Table {
 public:
  Table(Format format, std::string problem, std::vector<std::string> solvers)
      : format_(format), problem_(std::move(problem)), solvers_(std::move(solvers)) {
    for (const auto& solver : solvers_) widths_.push_back(std::max(solver.size(), min_width));
  }

  std::string head() const {
    if (format_ == Format::csv)
      return "instance,solver,answer,verdict,wall_seconds,cpu_seconds,peak_kib,status,message,difference\n";
    if (format_ == Format::json) return "{\"problem\": " + json_string(problem_) + ", \"instances\": [\n";
    std::string line = padded("instance", label_width);
    for (std::size_t i = 0; i < solvers_.size(); ++i) line += "  " + padded(solvers_[i], widths_[i], true);
    return line + "\n";
  }

  std::string row(const Row& row, bool first) const {
    if (format_ == Format::csv) return csv_row(row);
    if (format_ == Format::json) return (first ? "" : ",\n") + json_row(row);
    return text_row(row);
  }

  std::string tail(const std::string& verdicts, const std::string& summary, const std::vector<std::size_t>& counts,
                   std::size_t done, std::size_t stated, std::size_t unstated, const std::string& signal) const {
    if (format_ == Format::csv) return "";
    if (format_ == Format::json) {
      std::string json = "\n], \"summary\": {\"instances\": " + std::to_string(done) +
                         ", \"stated\": " + std::to_string(stated) + ", \"unstated\": " + std::to_string(unstated) +
                         ", \"verdicts\": {";
      for (std::size_t i = 0; i < verdict_count; ++i)
        json += (i ? ", " : "") + json_string(verdict_name(static_cast<Verdict>(i))) + ": " + std::to_string(counts[i]);
      return json + "}, \"interrupted\": " + (signal.empty() ? "null" : json_string(signal)) + "}}\n";
    }
    return verdicts + "\n" + summary + "\n";
  }

 private:
  // A column holds "error: exit 1" and "memory limit"; the labels "peak MiB".
  static constexpr std::size_t min_width = 13, label_width = 10;

  std::string text_line(const std::string& label, const Row& row, std::string (*cell)(const Run&)) const {
    std::string line = padded("  " + label, label_width);
    for (std::size_t i = 0; i < row.runs.size(); ++i) line += "  " + padded(cell(row.runs[i]), widths_[i], true);
    return line + "\n";
  }

  std::string text_row(const Row& row) const {
    std::string text = row.instance + (row.mark.empty() ? "" : "   " + row.mark) + "\n";
    text += text_line("answer", row, [](const Run& run) { return run.answer(); });
    text += text_line("verdict", row, [](const Run& run) { return std::string(verdict_name(run.verdict)); });
    text += text_line("wall s", row, [](const Run& run) { return fixed(run.wall_seconds, 3); });
    text += text_line("cpu s", row, [](const Run& run) { return fixed(run.cpu_seconds, 3); });
    text += text_line("peak MiB", row,
                      [](const Run& run) { return fixed(static_cast<double>(run.peak_kib) / 1024.0, 1); });
    for (const auto& run : row.runs)
      if (run.verdict == Verdict::failed && !run.message.empty()) text += "  " + said(run, 78) + "\n";
    return text;
  }

  // "SOLVER said "LINE"", the line escaped as C writes it and cut to fit in
  // `width` columns where it can.
  static std::string said(const Run& run, std::size_t width) {
    const std::string prefix = run.solver + " said ";
    std::size_t limit = run.message.size();
    std::string quote = tooling::quoted(run.message, limit);
    while (prefix.size() + quote.size() > width && limit > 8) quote = tooling::quoted(run.message, --limit);
    return prefix + quote;
  }

  static std::string csv_row(const Row& row) {
    std::string text;
    for (const auto& run : row.runs)
      text += csv_field(row.instance) + "," + csv_field(run.solver) + "," + csv_field(run.exited(0) ? run.output : "") +
              "," + verdict_name(run.verdict) + "," + fixed(run.wall_seconds, 6) + "," + fixed(run.cpu_seconds, 6) +
              "," + std::to_string(run.peak_kib) + "," + run.status_text() + "," +
              csv_field(run.exited(0) ? "" : run.message) + "," + csv_field(row.mark) + "\n";
    return text;
  }

  static std::string json_row(const Row& row) {
    std::string json = "{\"instance\": " + json_string(row.instance) + ", \"difference\": " + json_string(row.mark) +
                       ", \"runs\": [";
    for (std::size_t i = 0; i < row.runs.size(); ++i) {
      const Run& run = row.runs[i];
      json += std::string(i ? ", " : "") + "{\"solver\": " + json_string(run.solver) +
              ", \"answer\": " + (run.exited(0) ? json_string(run.output) : "null") +
              ", \"verdict\": " + json_string(verdict_name(run.verdict)) +
              ", \"wall_seconds\": " + fixed(run.wall_seconds, 6) + ", \"cpu_seconds\": " + fixed(run.cpu_seconds, 6) +
              ", \"peak_kib\": " + std::to_string(run.peak_kib) + ", \"status\": " + json_string(run.status_text()) +
              ", \"message\": " + (run.exited(0) ? "null" : json_string(run.message)) + "}";
    }
    return json + "]}";
  }

  Format format_;
  std::string problem_;
  std::vector<std::string> solvers_;
  std::vector<std::size_t> widths_;
};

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

// The solvers of a comma-separated LIST, each a solver of the problem.
std::set<std::string> solver_list(const std::string& list, const std::string& option,
                                  const std::vector<std::string>& solvers) {
  std::set<std::string> names;
  for (std::size_t start = 0;;) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, comma - start);
    if (std::find(solvers.begin(), solvers.end(), name) == solvers.end()) {
      const std::string near = command_line::closest(name, solvers);
      throw tooling::UsageError(option + ": \"" + name + "\" is not a solver of this problem" +
                                (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
    }
    names.insert(name);
    if (comma == list.size()) return names;
    start = comma + 1;
  }
}

Format format_of(const std::string& value) {
  if (value == "text") return Format::text;
  if (value == "csv") return Format::csv;
  if (value == "json") return Format::json;
  const std::string near = command_line::closest(value, {"text", "csv", "json"});
  throw tooling::UsageError("--format: \"" + value + "\" is not text, csv or json" +
                            (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
}

// What the options ask for: the solvers to run, in the problem's order, and
// where each is; the limits; the format.
struct Request {
  std::vector<std::string> solvers;
  std::optional<tooling::SolverPaths> paths;
  RunLimits limits;
  Format format = Format::text;
};

Request parse_request(const tooling::Invocation& invocation) {
  const auto& all_solvers = tooling::solvers_of(invocation.problem());
  // Every --solver is checked against all the solvers, as before, even one
  // for a solver left out.
  tooling::SolverPaths all_paths(all_solvers);
  Request request;
  std::set<std::string> chosen, skipped;
  bool choosing = false;
  std::vector<std::string> replacements;
  for (const auto& [name, value] : invocation.options()) {
    if (name == "timeout" || name == "time-limit") {
      request.limits.seconds = tooling::parse_seconds(value, "--" + name);
    } else if (name == "memory-limit") {
      const auto mib = tooling::parse_integer(value, "--memory-limit", 1, std::int64_t{1} << 32);
      request.limits.kib = static_cast<long>(mib * 1024);
    } else if (name == "solvers" || name == "skip") {
      const auto names = solver_list(value, "--" + name, all_solvers);
      (name == "skip" ? skipped : chosen).insert(names.begin(), names.end());
      choosing = choosing || name == "solvers";
    } else if (name == "format") {
      request.format = format_of(value);
    } else {
      all_paths.replace(value);
      replacements.push_back(value);
    }
  }
  for (const auto& solver : all_solvers)
    if ((!choosing || chosen.count(solver) != 0) && skipped.count(solver) == 0) request.solvers.push_back(solver);
  if (request.solvers.empty()) throw tooling::UsageError("no solver is left to run");
  request.paths.emplace(request.solvers);
  for (const auto& replacement : replacements) {
    const std::string name = replacement.substr(0, replacement.find('='));
    if (std::find(request.solvers.begin(), request.solvers.end(), name) != request.solvers.end())
      request.paths->replace(replacement);
  }
  return request;
}

int compare(const tooling::Invocation& invocation) {
  const std::string& problem = invocation.problem();
  const Request request = parse_request(invocation);
  const std::vector<std::string>& solvers = request.solvers;
  const tooling::SolverPaths& paths = *request.paths;
  const RunLimits& run_limits = request.limits;
  const Format format = request.format;
  const std::vector<std::string>& files = invocation.operands();
  if (files.empty()) throw tooling::UsageError("missing the instance files");
  paths.require_executables();
  for (const auto& file : files) check_readable(file);

  tooling::Limits limits;
  limits.timeout_seconds = run_limits.seconds;
  limits.resident_kib = run_limits.kib;
  tooling::Supervisor supervisor(invocation.program());
  Position position;
  position.instance = 1;
  position.instances = files.size();
  supervisor.status([&position] { return position.describe(); });
  const Table table(format, problem, solvers);
  bool written = supervisor.print(table.head());

  std::size_t done = 0, stated_rows = 0, unstated_rows = 0;
  std::vector<std::size_t> counts(verdict_count, 0);
  for (const auto& file : files) {
    if (!written) break;
    position.at(done + 1, "");
    std::optional<InstanceInput> input;
    try {
      input.emplace(file, supervisor.wake_fd());
    } catch (const CopyError& error) {
      supervisor.finish();
      std::fprintf(stderr, "%s: %s\n", invocation.program().c_str(), error.what());
      return 1;
    }
    if (input->interrupted()) break;
    std::vector<StatedDifference> stated;
    {
      InstanceTokens tokens = input->tokens();
      stated = problem == "bisplit" ? bisplit_stated(tokens) : sumchain_stated(tokens);
    }
    Row row;
    row.instance = file;
    for (const auto& solver : solvers) {
      position.at(done + 1, solver);
      // What the last instance and run left free goes back to the system, so
      // that the fork does not hand it to the solver's peak.
      ::malloc_trim(0);
      const tooling::Outcome outcome = tooling::run_with_descriptor(paths.path(solver), {}, input->rewound(), limits);
      if (supervisor.interrupted()) break;
      row.runs.push_back(run_of(solver, outcome, run_limits));
    }
    if (supervisor.interrupted()) break;
    judge(row, stated);
    ++done;
    if (row.unstated) ++unstated_rows;
    else if (row.mark.rfind("stated:", 0) == 0) ++stated_rows;
    for (const auto& run : row.runs) ++counts[static_cast<std::size_t>(run.verdict)];
    written = supervisor.print(table.row(row, done == 1));
  }

  std::string verdicts;
  for (std::size_t i = 0; i < verdict_count; ++i)
    if (counts[i] > 0)
      verdicts += (verdicts.empty() ? "" : ", ") + std::string(verdict_name(static_cast<Verdict>(i))) + " " +
                  std::to_string(counts[i]);
  verdicts = "runs: " + (verdicts.empty() ? std::string("none") : verdicts);
  std::string summary = supervisor.interrupted()
                            ? "interrupted by " + supervisor.signal_name() + " after " + std::to_string(done) +
                                  " of " + plural(files.size(), "instance")
                            : plural(done, "instance");
  summary += ": " + std::to_string(stated_rows) + " with a stated difference, " + std::to_string(unstated_rows) +
             " with an unstated one";
  supervisor.status(nullptr);
  if (written)
    supervisor.print(table.tail(verdicts, summary, counts, done, stated_rows, unstated_rows,
                                supervisor.interrupted() ? supervisor.signal_name() : ""));
  supervisor.finish();
  const std::size_t over_limits =
      counts[static_cast<std::size_t>(Verdict::time_limit)] + counts[static_cast<std::size_t>(Verdict::memory_limit)];
  return supervisor.exit_status(unstated_rows > 0 || over_limits > 0 ? 1 : 0);
}

}  // namespace

tooling::Subcommand tooling::compare_subcommand(const std::string& problem) {
  return {"compare", "run the four solvers on instance files side by side", usage(problem), details(problem),
          {{"time-limit", true, 0},
           {"timeout", true, 0},
           {"memory-limit", true, 0},
           {"solvers", true, 0},
           {"skip", true, 0},
           {"format", true, 0},
           {"solver", true, 0}},
          compare};
}
