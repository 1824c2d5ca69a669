#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>

namespace tooling {
namespace {

std::string temporary_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

// An unlinked temporary file; its descriptor is kept open.
int anonymous_file() {
  std::string path = temporary_directory() + "/solver-io-XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot create a temporary file in " + temporary_directory() + ": " +
                             std::strerror(errno));
  ::unlink(path.c_str());
  return fd;
}

// The children started and not yet reaped (each a run's keeper), and whether
// every run is to be stopped. A keeper is taken off the list before it is
// reaped, so that its pid cannot have been given to another process while it
// is listed.
struct RunningChildren {
  std::mutex lock;
  std::set<pid_t> pids;
  bool stopping = false;
};

RunningChildren& running_children() {
  static RunningChildren children;
  return children;
}

// Tells a keeper to end its run: it kills the program and all it started,
// then reports.
void stop_run(pid_t keeper) { ::kill(keeper, SIGTERM); }

// The largest resident memory, in KiB, of `pid` and the processes it started,
// found through /proc/PID/task/PID/children (the main thread's; a solver or a
// script starts its processes from there). 0 for a process gone.
long largest_resident_kib(pid_t pid, bool count_self, int depth = 0) {
  const std::string proc = "/proc/" + std::to_string(pid);
  long largest = 0;
  if (count_self)
    if (std::FILE* statm = std::fopen((proc + "/statm").c_str(), "re")) {
      long pages = 0, resident = 0;
      if (std::fscanf(statm, "%ld %ld", &pages, &resident) == 2)
        largest = resident * (::sysconf(_SC_PAGESIZE) / 1024);
      std::fclose(statm);
    }
  if (depth >= 8) return largest;
  if (std::FILE* children = std::fopen((proc + "/task/" + std::to_string(pid) + "/children").c_str(), "re")) {
    for (long child = 0; std::fscanf(children, "%ld", &child) == 1;)
      largest = std::max(largest, largest_resident_kib(static_cast<pid_t>(child), true, depth + 1));
    std::fclose(children);
  }
  return largest;
}

// ---------------------------------------------------------------------------
// The keeper and the program, between fork and exec: only async-signal-safe
// calls, since the tool that forks may have other threads.

// What the keeper sends back once the run is over.
struct Report {
  int status = 0;           // as wait4 gives it
  int timed_out = 0;        // killed at the deadline
  rusage usage{};           // the program's, and what it waited for
  long long wall_nanoseconds = 0;
};

void set_limit(int resource, std::optional<rlim_t> soft, std::optional<rlim_t> hard) {
  if (!soft && !hard) return;
  rlimit limit{};
  ::getrlimit(resource, &limit);
  if (hard) limit.rlim_max = *hard;
  if (soft) limit.rlim_cur = *soft;
  if (limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(resource, &limit) != 0) ::_exit(125);
}

void write_text(int fd, const char* text, std::size_t size) {
  [[maybe_unused]] const ssize_t ignored = ::write(fd, text, size);
}

[[noreturn]] void become(const std::string& program, char* const* argv, int input_fd, int out_fd, int err_fd,
                         const Limits& limits, pid_t keeper) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != keeper) ::_exit(127);  // the keeper died before prctl
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (input_fd < 0) ::close(STDIN_FILENO);
  else ::dup2(input_fd, STDIN_FILENO);
  ::dup2(out_fd, STDOUT_FILENO);
  ::dup2(err_fd, STDERR_FILENO);
  set_limit(RLIMIT_STACK, limits.stack_soft, limits.stack_hard);
  set_limit(RLIMIT_AS, limits.address_space, limits.address_space);
  set_limit(RLIMIT_DATA, limits.data, limits.data);
  ::execv(program.c_str(), argv);
  static const char cannot_run[] = "cannot run ";
  write_text(STDERR_FILENO, cannot_run, sizeof cannot_run - 1);
  write_text(STDERR_FILENO, program.c_str(), program.size());
  write_text(STDERR_FILENO, "\n", 1);
  ::_exit(127);
}

long long nanoseconds_now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Kills every process left below the keeper, its children first: each one's
// own children come to the keeper when it dies (the keeper is their
// subreaper), so that the next round finds them, until none is left.
void end_every_descendant() {
  for (;;) {
    char listed[4096];
    ssize_t got = 0;
    const int fd = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      got = ::read(fd, listed, sizeof listed - 1);
      ::close(fd);
    }
    int killed = 0;
    long pid = 0;
    bool digits = false;
    for (ssize_t i = 0; i <= got; ++i) {
      if (i < got && listed[i] >= '0' && listed[i] <= '9') {
        pid = pid * 10 + (listed[i] - '0');
        digits = true;
      } else if (digits) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ++killed;
        pid = 0;
        digits = false;
      }
    }
    if (killed == 0) {
      // Zombies are listed too, so nothing is left once none is listed.
      while (::waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      return;
    }
    // One of those killed has ended (or another child has); the rest follow.
    while (::waitpid(-1, nullptr, 0) < 0 && errno == EINTR) {
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
}

// The keeper of one run: in its own process group, out of reach of the
// terminal's signals; SIGTERM (from the tool, or as the death signal of the
// thread that forked it) ends the run.
// The keeper kills the program itself once it has run for `timeout` ns or at
// `last` (CLOCK_MONOTONIC, in ns), whichever comes first, so that a run killed
// at its time limit ran for that long.
[[noreturn]] void keep(const std::string& program, char* const* argv, int input_fd, int out_fd, int err_fd,
                       int report_fd, const Limits& limits, long long timeout, long long last, pid_t tool) {
  ::setpgid(0, 0);
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != tool) ::_exit(0);  // the thread that forked it is gone: no run
  if (limits.end_descendants) ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGCHLD, &default_action, nullptr);

  Report report;
  const long long start = nanoseconds_now();
  const long long deadline = std::min(last, start + timeout);
  const pid_t self = ::getpid();
  const pid_t solver = ::fork();
  if (solver == 0) become(program, argv, input_fd, out_fd, err_fd, limits, self);
  if (solver < 0) {
    static const char cannot_start[] = "cannot start a process\n";
    write_text(err_fd, cannot_start, sizeof cannot_start - 1);
    report.status = 127 << 8;
  }
  ::close(out_fd);
  ::close(err_fd);

  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGCHLD);
  sigaddset(&wanted, SIGTERM);
  bool reaped = solver < 0, stopped = false;
  while (!reaped) {
    siginfo_t info{};
    int taken = 0;
    const long long left = deadline - nanoseconds_now();
    if (stopped) {
      taken = ::sigwaitinfo(&wanted, &info);
    } else {
      const timespec wait{static_cast<time_t>(std::max(left, 0LL) / 1'000'000'000LL),
                          static_cast<long>(std::max(left, 0LL) % 1'000'000'000LL)};
      taken = ::sigtimedwait(&wanted, &info, &wait);
    }
    if (taken < 0 && errno == EAGAIN && !stopped) report.timed_out = 1;
    if ((taken == SIGTERM || report.timed_out) && !stopped) {
      stopped = true;
      ::kill(solver, SIGKILL);  // the rest of the run follows once it is reaped
    }
    for (;;) {
      int status = 0;
      rusage usage{};
      const pid_t ended = ::wait4(-1, &status, WNOHANG, &usage);
      if (ended <= 0) break;
      if (ended == solver) {
        report.wall_nanoseconds = nanoseconds_now() - start;
        report.status = status;
        report.usage = usage;
        reaped = true;
      }
    }
  }
  if (limits.end_descendants) end_every_descendant();
  write_text(report_fd, reinterpret_cast<const char*>(&report), sizeof report);
  ::_exit(0);
}

// ---------------------------------------------------------------------------
// The tool's side of a run.

// Takes in one stream of the program as it comes: the first `kept` bytes, the
// count of all, and the digest of the stream without the white space around
// it, kept as two states: up to the last byte that is not white space, and
// with the white space after it.
class Stream {
 public:
  Stream(std::size_t kept, bool digested) : kept_(kept), digested_(digested) {}

  void take(const char* data, std::size_t size) {
    if (text_.size() < kept_) text_.append(data, std::min(size, kept_ - text_.size()));
    total_ += static_cast<long long>(size);
    if (!digested_) return;
    for (std::size_t i = 0; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(data[i]);
      const bool space = byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
      if (space && !begun_) continue;
      begun_ = true;
      pending_ = (pending_ ^ byte) * 0x100000001b3ULL;
      ++pending_bytes_;
      if (!space) {
        digest_ = pending_;
        trimmed_bytes_ = pending_bytes_;
      }
    }
  }

  long long total() const { return total_; }
  void give(std::string& text, long long& bytes, long long* trimmed_bytes, std::uint64_t* digest) {
    text = std::move(text_);
    bytes = total_;
    if (trimmed_bytes) *trimmed_bytes = trimmed_bytes_;
    if (digest) *digest = digest_;
  }

 private:
  std::size_t kept_;
  bool digested_;
  std::string text_;
  long long total_ = 0;
  bool begun_ = false;
  std::uint64_t digest_ = 0xcbf29ce484222325ULL, pending_ = 0xcbf29ce484222325ULL;
  long long trimmed_bytes_ = 0, pending_bytes_ = 0;
};

// Reads what `fd` holds now into `stream`, or 1 MiB of it from a writer that
// keeps it full, so that the limits are looked at between; false at its end.
bool drain(int fd, Stream& stream) {
  char chunk[65536];
  for (int chunks = 0; chunks < 16; ++chunks) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      stream.take(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

// Whether a drain of `fd` may have left bytes behind: its 1 MiB read whole.
bool drain_more(int fd, Stream& stream) {
  const long long before = stream.total();
  return drain(fd, stream) && stream.total() - before == 16LL * 65536;
}

struct Pipe {
  int read = -1, write = -1;
};

Pipe make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  return {ends[0], ends[1]};
}

// Reads what the keeper has written of its report, after `reported` bytes;
// false once the keeper is gone without it.
bool read_report(int fd, Report& report, std::size_t& reported) {
  for (;;) {
    const ssize_t got = ::read(fd, reinterpret_cast<char*>(&report) + reported, sizeof report - reported);
    if (got > 0) reported += static_cast<std::size_t>(got);
    else if (got < 0 && errno == EINTR) continue;
    return got != 0;
  }
}

// Follows a run until its keeper reports: takes in the program's output as it
// comes (`out_fd` -1 when it goes to a file), and tells the keeper to end the
// run past a limit or once it is abandoned. Whether the whole report came.
bool follow(pid_t keeper, int out_fd, int err_fd, int report_fd, const Limits& limits, Stream& out_stream,
            Stream& err_stream, Outcome& outcome, Report& report, long& seen_kib) {
  bool out_open = out_fd >= 0, err_open = true;  // until the end of each pipe
  std::size_t reported = 0;                      // bytes of the report read
  bool stopped = false;
  const auto stop = [&] {
    if (!stopped) stop_run(keeper);
    stopped = true;
  };
  auto last_look = std::chrono::steady_clock::now() - std::chrono::hours(1);
  for (;;) {
    // A pipe at its end is left out, or it would wake the wait at once.
    pollfd ready[3] = {{report_fd, POLLIN, 0}, {err_open ? err_fd : -1, POLLIN, 0}, {out_open ? out_fd : -1, POLLIN, 0}};
    const timespec millisecond{0, 1'000'000};
    ::ppoll(ready, 3, &millisecond, nullptr);
    if (out_open) out_open = drain(out_fd, out_stream);
    if (err_open) err_open = drain(err_fd, err_stream);
    if (limits.output_bytes && !outcome.output_exceeded &&
        out_stream.total() + err_stream.total() > *limits.output_bytes) {
      outcome.output_exceeded = true;
      stop();
    }
    const bool keeper_there = read_report(report_fd, report, reported);
    if (reported == sizeof report || !keeper_there) break;
    if (limits.abandon && limits.abandon->load()) stop();
    const auto now = std::chrono::steady_clock::now();
    if (limits.resident_kib && !stopped && now - last_look >= std::chrono::milliseconds(1)) {
      last_look = now;
      seen_kib = std::max(seen_kib, largest_resident_kib(keeper, false));
      if (seen_kib > *limits.resident_kib) {
        outcome.memory_exceeded = true;
        stop();
      }
    }
  }
  // Every process of the run has ended: what they wrote is in the pipes.
  while (out_open && drain_more(out_fd, out_stream)) {
  }
  while (err_open && drain_more(err_fd, err_stream)) {
  }
  return reported == sizeof report;
}

Outcome run_fd(const std::string& program, const std::vector<std::string>& arguments, int input_fd,
               const Limits& limits, const std::string* output_path = nullptr) {
  int out_file = -1;
  if (output_path) {
    out_file = ::open(output_path->c_str(), O_WRONLY | O_CLOEXEC);
    if (out_file < 0) throw std::runtime_error("cannot open " + *output_path + ": " + std::strerror(errno));
  }
  const Pipe out = output_path ? Pipe{-1, out_file} : make_pipe();
  const Pipe err = make_pipe();
  const Pipe report_pipe = make_pipe();

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (auto& word : argv_text) argv.push_back(word.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  // steady_clock is CLOCK_MONOTONIC, the keeper's clock.
  const long long timeout_ns = static_cast<long long>(std::min(limits.timeout_seconds, 1e9) * 1e9);
  const long long last_ns =
      limits.deadline
          ? std::chrono::duration_cast<std::chrono::nanoseconds>(limits.deadline->time_since_epoch()).count()
          : std::numeric_limits<long long>::max();
  const pid_t tool = ::getpid();
  const pid_t keeper = ::fork();
  if (keeper == 0)
    keep(program, argv.data(), input_fd, out.write, err.write, report_pipe.write, limits, timeout_ns, last_ns, tool);
  const int fork_error = errno;
  ::close(out.write);
  ::close(err.write);
  ::close(report_pipe.write);
  const auto close_reads = [&] {
    if (out.read >= 0) ::close(out.read);
    ::close(err.read);
    ::close(report_pipe.read);
  };
  if (keeper < 0) {
    close_reads();
    throw std::runtime_error(std::string("cannot start a process: ") + std::strerror(fork_error));
  }
  ::setpgid(keeper, keeper);  // fails harmlessly once the keeper has done it
  RunningChildren& children = running_children();
  {
    const std::lock_guard<std::mutex> guard(children.lock);
    if (children.stopping) stop_run(keeper);
    children.pids.insert(keeper);
  }

  // Where all is kept, `out` itself tells outputs apart.
  const std::size_t kept = limits.kept_bytes.value_or(static_cast<std::size_t>(-1));
  Stream out_stream(kept, limits.kept_bytes.has_value()), err_stream(kept, false);
  Outcome outcome;
  Report report;
  long seen_kib = 0;  // the most resident memory seen in one process of the run
  const bool whole = follow(keeper, out.read, err.read, report_pipe.read, limits, out_stream, err_stream, outcome,
                            report, seen_kib);
  close_reads();
  {
    const std::lock_guard<std::mutex> guard(children.lock);
    children.pids.erase(keeper);
  }
  while (::waitpid(keeper, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (!whole) {  // the keeper was killed from outside
    report = Report{};
    report.status = SIGKILL;
    report.wall_nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now() - start).count();
  }

  outcome.wall_seconds = static_cast<double>(report.wall_nanoseconds) / 1e9;
  outcome.timed_out = report.timed_out != 0;
  const rusage& usage = report.usage;
  // A process killed with the run before its parent waited for it is in no
  // ru_maxrss; what was seen of it is its peak then.
  outcome.peak_kib = outcome.memory_exceeded ? std::max(usage.ru_maxrss, seen_kib) : usage.ru_maxrss;
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  outcome.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  // The child's standard input shares this descriptor's offset, so it shows
  // how far the child read.
  outcome.input_read = ::lseek(input_fd, 0, SEEK_CUR);
  if (WIFSIGNALED(report.status)) {
    outcome.signalled = true;
    outcome.signal = WTERMSIG(report.status);
  } else {
    outcome.exit_code = WEXITSTATUS(report.status);
  }
  out_stream.give(outcome.out, outcome.out_bytes, &outcome.trimmed_bytes, &outcome.trimmed_digest);
  err_stream.give(outcome.err, outcome.err_bytes, nullptr, nullptr);
  return outcome;
}

}  // namespace

std::string Outcome::first_err_line() const { return err.substr(0, err.find('\n')); }

std::string Outcome::status_text() const {
  if (timed_out) return "timed out";
  if (output_exceeded) return "output limit";
  if (signalled) return "signal " + std::to_string(signal);
  return "exit " + std::to_string(exit_code);
}

void stop_all_runs() {
  RunningChildren& children = running_children();
  const std::lock_guard<std::mutex> guard(children.lock);
  children.stopping = true;
  for (const pid_t keeper : children.pids) stop_run(keeper);
}

bool runs_stopped() {
  RunningChildren& children = running_children();
  const std::lock_guard<std::mutex> guard(children.lock);
  return children.stopping;
}

unsigned available_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
}

int temporary_file_holding(const std::string& bytes) {
  const int fd = anonymous_file();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int reason = wrote < 0 ? errno : ENOSPC;
      ::close(fd);
      throw std::runtime_error("cannot write a temporary file in " + temporary_directory() + ": " +
                               std::strerror(reason));
    }
    done += static_cast<std::size_t>(wrote);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

Outcome run(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
            const Limits& limits) {
  const int input_fd = temporary_file_holding(input);
  Outcome outcome = run_fd(program, arguments, input_fd, limits);
  ::close(input_fd);
  return outcome;
}

Outcome run_with_input_file(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& input_path, const Limits& limits) {
  const int input_fd = ::open(input_path.c_str(), O_RDONLY);
  if (input_fd < 0) throw std::runtime_error("cannot open " + input_path + ": " + std::strerror(errno));
  Outcome outcome = run_fd(program, arguments, input_fd, limits);
  ::close(input_fd);
  return outcome;
}

Outcome run_with_descriptor(const std::string& program, const std::vector<std::string>& arguments, int input_fd,
                            const Limits& limits, const std::string* output_path) {
  return run_fd(program, arguments, input_fd, limits, output_path);
}

}  // namespace tooling
