// compare: runs the solvers of one problem on instance files and judges every
// run as a contest judge would, with its wall and CPU time and peak memory.
//
//   bisplit compare [--time-limit SECONDS] [--memory-limit MIB] [--solvers LIST] [--skip LIST]
//                   [--format text|csv|json] [--jobs N] [--solver NAME=PATH]... FILE...
//   (sumchain compare alike)
// A run is killed at the time limit (default 10 s; --timeout is its older
// name), once its resident memory is seen above the memory limit and once it
// has written more than 64 MiB; of its output and standard error 4 KiB are
// kept. Every run gets a verdict: agrees, stated (it differs as a stated
// reason allows, read off the instance itself), differs, time limit, memory
// limit, output limit or failed. Up to N runs of an instance go at once. Each
// problem's stated reasons are in its folder (bisplit/stated.cpp,
// sumchain/stated.cpp), the judging of the runs in verdicts.cpp and the
// formats of the report in compare_report.cpp; this file reads the instances,
// makes the runs and prints the report as it goes.
//
// A run ended by a signal is never stated, nor is a failing run (a status other
// than 0) that no reason allows; its first line on standard error is shown. A
// run over a limit has no answer and is left out of the comparison. Every
// instance is read once, from any kind of file or from standard input (-), and
// each solver gets the same bytes: a regular file itself, anything else a
// temporary copy. The instance is never held in memory: a child's peak counts
// the pages its parent had resident when it was forked, and the peaks shown
// are the solvers' own. Every process of a run ends with it (process.hpp).
// Each instance is printed as it is done. Exit status: 0
// when every run was compared and every difference is stated; 1 when some
// difference is unstated, a run failed unexpectedly, a run went over a limit
// or standard output cannot be written; 2 for bad arguments, a missing solver
// or an instance file that cannot be read. SIGINT, SIGTERM and SIGHUP end the
// solvers that run, print what was compared so far and end the program by
// that signal (supervisor.hpp). The solvers are found beside compare, then on
// PATH (cli.hpp).

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "address_sanitizer.hpp"
#include "certified/parallel.hpp"
#include "cli.hpp"
#include "compare_report.hpp"
#include "process.hpp"
#include "stated.hpp"
#include "supervisor.hpp"
#include "verdicts.hpp"

namespace {

using namespace tooling::comparison;

std::string usage(const std::string& problem) {
  const std::string indent(problem.size() + 16, ' ');
  return "usage: " + problem + " compare [--time-limit SECONDS] [--memory-limit MIB]\n" + indent +
         "[--solvers LIST] [--skip LIST] [--format text|csv|json]\n" + indent +
         "[--jobs N] [--solver NAME=PATH]... FILE...\n" + "Each solver is the binary of its name beside " + problem +
         ", else the one on PATH.\n";
}

std::string details(const std::string& problem) {
  return "\n"
    "Runs the solvers on each instance FILE (- for standard input) and prints, as\n"
    "soon as the file is done, every run's answer, verdict, wall time, CPU time\n"
    "(user and system) and peak resident memory (its own, as /usr/bin/time gives\n"
    "it). The verdicts: agrees; stated, a difference the solvers are meant to\n"
    "have; differs, any other; time limit; memory limit; output limit, more than\n"
    "64 MiB written; failed, an exit status or a signal no reason allows, shown\n"
    "with its first line of standard error. Every process a run starts ends with\n"
    "it, and with compare, whatever signal ends compare.\n"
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
    "  --jobs N              make up to N runs at once (default: the CPUs compare\n"
    "                        may run on; 1 for times to set side by side)\n"
    "  --solver NAME=PATH    run PATH in place of the solver NAME\n"
    "\n"
    "On a terminal a progress line on standard error shows the run in progress.\n"
    "Exit status: 0 every run compared and every difference stated; 1 some\n"
    "difference unstated, a run failed where no reason allows it, or a run over a\n"
    "limit, so that not every run was compared, a FILE that cannot be copied, or\n"
    "standard output cannot be written; 2 bad arguments, a missing solver or an\n"
    "unreadable FILE. SIGINT, SIGTERM or SIGHUP ends the solvers, prints the\n"
    "instances done and a summary saying so, and ends compare by that same\n"
    "signal.\n"
    "\n"
    "Example: " + problem + " compare --skip " +
    (problem == "bisplit" ? "bisplit_recheck,bisplit_interval" : "sumchain_window") + " instance.txt\n"
    "See " + problem + "-compare(1).\n";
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
      try {
        copy = tooling::temporary_file_holding("");
      } catch (const std::runtime_error& error) {
        // "cannot create a temporary file in DIR: reason": the copy's message.
        const std::string said = error.what();
        throw CopyError("cannot copy " + name_ + " to a temporary file: " + said.substr(said.rfind(": ") + 2));
      }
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
  // A descriptor of its own at the first byte of the instance, for a run
  // beside others (each has its own offset), or -1; the caller closes it.
  int reopened() const {
    const int fd = ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::lseek(fd, start_, SEEK_SET);
    return fd;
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

std::string plural(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// What compare keeps of each run's standard output and standard error: the
// answer and the first line of a message need far less; the rest is counted.
constexpr std::size_t kept_bytes = 4096;
// A run that writes more than this to standard output and standard error
// together is ended, with the verdict "output limit".
constexpr long long output_limit_bytes = 64LL << 20;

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

// What the options ask for: the solvers to run, in the problem's order, and
// where each is; the limits; the format.
struct Request {
  std::vector<std::string> solvers;
  std::optional<tooling::SolverPaths> paths;
  RunLimits limits;
  Format format = Format::text;
  unsigned jobs = tooling::available_cpus();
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
    } else if (name == "jobs") {
      request.jobs = tooling::parse_jobs(value);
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

// Hands the allocator's free pages back to the system. Under AddressSanitizer
// the allocator is the sanitizer's own, and glibc's trim, called from a
// thread, would walk an arena that was never set up.
void give_back_free_memory() {
#ifndef PLATFORM_UNDER_ASAN
  ::malloc_trim(0);
#endif
}

// Every run of one instance, in the solvers' order, up to request.jobs of them
// at once, each with a descriptor of its own then; `starting` is told of each
// run as it starts. Empty runs when a signal came.
template <class Starting>
std::vector<Run> run_solvers(const Request& request, const InstanceInput& input, const tooling::Limits& limits,
                             const tooling::Supervisor& supervisor, const Starting& starting) {
  const std::vector<std::string>& solvers = request.solvers;
  std::vector<Run> runs(solvers.size());
  const auto run_one = [&](std::size_t i, bool beside_others) {
    starting(solvers[i]);
    // What the last instance and run left free goes back to the system, so
    // that the fork does not hand it to the solver's peak.
    give_back_free_memory();
    const int fd = beside_others ? input.reopened() : input.rewound();
    if (fd < 0) throw std::runtime_error(std::string("cannot open the instance again: ") + std::strerror(errno));
    tooling::Outcome outcome;
    try {
      outcome = tooling::run_with_descriptor(request.paths->path(solvers[i]), {}, fd, limits);
    } catch (...) {
      if (beside_others) ::close(fd);
      throw;
    }
    if (beside_others) ::close(fd);
    runs[i] = run_of(solvers[i], outcome, request.limits);
  };
  const std::size_t workers = std::min<std::size_t>(request.jobs, solvers.size());
  if (workers <= 1) {
    for (std::size_t i = 0; i < solvers.size() && !supervisor.interrupted(); ++i) run_one(i, false);
    return runs;
  }
  // A worker whose thread cannot be had (a memory limit with no room for
  // its stack) is done without: the others take its runs. The first fault
  // stops the worker that met it and is thrown again at the end.
  std::atomic<std::size_t> next{0};
  certified::on_threads(workers, [&](std::size_t) {
    while (!supervisor.interrupted()) {
      const std::size_t i = next++;
      if (i >= solvers.size()) return;
      run_one(i, true);
    }
  });
  return runs;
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
  limits.kept_bytes = kept_bytes;
  limits.output_bytes = output_limit_bytes;
  tooling::Supervisor supervisor(invocation.program());
  Position position;
  position.instance = 1;
  position.instances = files.size();
  supervisor.status([&position] { return position.describe(); });
  const Table table(format, problem, solvers);
  // The head goes out with the first instance that is read, so that a first
  // instance that cannot be read leaves standard output empty.
  bool written = true, headed = false;
  const auto head = [&] {
    if (!headed) written = supervisor.print(table.head());
    headed = true;
    return written;
  };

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
    if (!head()) break;
    std::vector<StatedDifference> stated;
    {
      InstanceTokens tokens = input->tokens();
      stated = problem == "bisplit" ? bisplit_stated(tokens) : sumchain_stated(tokens);
    }
    Row row;
    row.instance = file;
    row.runs = run_solvers(request, *input, limits, supervisor, [&](const std::string& solver) {
      position.at(done + 1, solver);
    });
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
  head();
  if (written)
    supervisor.print(table.tail(verdicts, summary, counts, done, stated_rows, unstated_rows,
                                supervisor.interrupted() ? supervisor.signal_name() : ""));
  supervisor.finish();
  const std::size_t over_limits =
      counts[static_cast<std::size_t>(Verdict::time_limit)] + counts[static_cast<std::size_t>(Verdict::memory_limit)] +
      counts[static_cast<std::size_t>(Verdict::output_limit)];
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
           {"jobs", true, 0},
           {"solver", true, 0}},
          compare};
}
