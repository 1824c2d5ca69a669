#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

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

std::string read_back(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char chunk[65536];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

void set_limit(int resource, std::optional<rlim_t> soft, std::optional<rlim_t> hard) {
  if (!soft && !hard) return;
  rlimit limit{};
  ::getrlimit(resource, &limit);
  if (hard) limit.rlim_max = *hard;
  if (soft) limit.rlim_cur = *soft;
  if (limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(resource, &limit) != 0) ::_exit(125);
}

// The children started and not yet reaped, each the leader of its own process
// group, and whether every run is to be stopped. A child stays listed until
// its exit has been seen but before it is reaped, so that its pid, and with
// it its group, cannot have been given to another process while it is listed.
struct RunningChildren {
  std::mutex lock;
  std::set<pid_t> pids;
  bool stopping = false;
};

RunningChildren& running_children() {
  static RunningChildren children;
  return children;
}

void kill_group(pid_t child) {
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);  // should it not have its own group yet
}

// The resident memory of `pid`, in KiB, and the largest of the processes it
// started, found through /proc/PID/task/PID/children (the main thread's; a
// solver or a script starts its processes from there). 0 for a process gone.
long largest_resident_kib(pid_t pid, int depth = 0) {
  const std::string proc = "/proc/" + std::to_string(pid);
  long largest = 0;
  if (std::FILE* statm = std::fopen((proc + "/statm").c_str(), "re")) {
    long pages = 0, resident = 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) == 2) largest = resident * (::sysconf(_SC_PAGESIZE) / 1024);
    std::fclose(statm);
  }
  if (depth >= 8) return largest;
  if (std::FILE* children = std::fopen((proc + "/task/" + std::to_string(pid) + "/children").c_str(), "re")) {
    for (long child = 0; std::fscanf(children, "%ld", &child) == 1;)
      largest = std::max(largest, largest_resident_kib(static_cast<pid_t>(child), depth + 1));
    std::fclose(children);
  }
  return largest;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become(const std::string& program, char* const* argv, int input_fd, int out_fd, int err_fd,
                         const Limits& limits, pid_t parent) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);  // the starting thread died before prctl
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (input_fd < 0) ::close(STDIN_FILENO);
  else ::dup2(input_fd, STDIN_FILENO);
  ::dup2(out_fd, STDOUT_FILENO);
  ::dup2(err_fd, STDERR_FILENO);
  set_limit(RLIMIT_STACK, limits.stack_soft, limits.stack_hard);
  set_limit(RLIMIT_AS, limits.address_space, limits.address_space);
  ::execv(program.c_str(), argv);
  static const char cannot_run[] = "cannot run ";
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, cannot_run, sizeof cannot_run - 1);
  ignored = ::write(STDERR_FILENO, program.c_str(), program.size());
  ignored = ::write(STDERR_FILENO, "\n", 1);
  ::_exit(127);
}

Outcome run_fd(const std::string& program, const std::vector<std::string>& arguments, int input_fd,
               const Limits& limits, const std::string* output_path = nullptr) {
  const int out_fd = output_path ? ::open(output_path->c_str(), O_WRONLY | O_CLOEXEC) : anonymous_file();
  if (out_fd < 0) throw std::runtime_error("cannot open " + *output_path + ": " + std::strerror(errno));
  const int err_fd = anonymous_file();

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (auto& word : argv_text) argv.push_back(word.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(limits.timeout_seconds));
  if (limits.deadline && *limits.deadline < deadline) deadline = *limits.deadline;
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error(std::string("cannot start a process: ") + std::strerror(errno));
  if (child == 0) become(program, argv.data(), input_fd, out_fd, err_fd, limits, parent);
  ::setpgid(child, child);  // fails harmlessly once the child has done it and gone on to exec
  RunningChildren& children = running_children();
  {
    const std::lock_guard<std::mutex> guard(children.lock);
    if (children.stopping) kill_group(child);
    children.pids.insert(child);
  }

  Outcome outcome;
  long seen_kib = 0;  // the most resident memory seen in one process of the run
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    siginfo_t exited{};
    if (::waitid(P_PID, static_cast<id_t>(child), &exited, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        exited.si_pid == child)
      break;
    if (std::chrono::steady_clock::now() > deadline && !outcome.timed_out) {
      outcome.timed_out = true;
      kill_group(child);
    }
    if (limits.resident_kib && !outcome.memory_exceeded && !outcome.timed_out) {
      seen_kib = std::max(seen_kib, largest_resident_kib(child));
      if (seen_kib > *limits.resident_kib) {
        outcome.memory_exceeded = true;
        kill_group(child);
      }
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(1)) pause *= 2;
  }
  {
    const std::lock_guard<std::mutex> guard(children.lock);
    children.pids.erase(child);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  outcome.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  if (WIFSIGNALED(status)) {
    outcome.signalled = true;
    outcome.signal = WTERMSIG(status);
  } else {
    outcome.exit_code = WEXITSTATUS(status);
  }
  if (output_path) ::close(out_fd);
  else outcome.out = read_back(out_fd);
  outcome.err = read_back(err_fd);
  return outcome;
}

}  // namespace

std::string Outcome::first_err_line() const { return err.substr(0, err.find('\n')); }

std::string Outcome::status_text() const {
  if (timed_out) return "timed out";
  if (signalled) return "signal " + std::to_string(signal);
  return "exit " + std::to_string(exit_code);
}

void stop_all_runs() {
  RunningChildren& children = running_children();
  const std::lock_guard<std::mutex> guard(children.lock);
  children.stopping = true;
  for (const pid_t child : children.pids) kill_group(child);
}

bool runs_stopped() {
  RunningChildren& children = running_children();
  const std::lock_guard<std::mutex> guard(children.lock);
  return children.stopping;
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
