#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace tooling {
namespace {

// An unlinked temporary file; its descriptor is kept open.
int anonymous_file() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/solver-io-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file in " + path);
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

Outcome run_fd(const std::string& program, const std::vector<std::string>& arguments, int input_fd,
               const Limits& limits, const std::string* output_path = nullptr) {
  const int out_fd = output_path ? ::open(output_path->c_str(), O_WRONLY | O_CLOEXEC) : anonymous_file();
  if (out_fd < 0) throw std::runtime_error("cannot open " + *output_path);
  const int err_fd = anonymous_file();

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (auto& word : argv_text) argv.push_back(word.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (input_fd < 0) ::close(STDIN_FILENO);
    else ::dup2(input_fd, STDIN_FILENO);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    set_limit(RLIMIT_STACK, limits.stack_soft, limits.stack_hard);
    set_limit(RLIMIT_AS, limits.address_space, limits.address_space);
    ::execv(program.c_str(), argv.data());
    std::fprintf(stderr, "cannot run %s\n", program.c_str());
    ::_exit(127);
  }

  Outcome outcome;
  int status = 0;
  rusage usage{};
  const auto deadline = start + std::chrono::duration<double>(limits.timeout_seconds);
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("wait4 failed");
    if (std::chrono::steady_clock::now() > deadline && !outcome.timed_out) {
      outcome.timed_out = true;
      ::kill(child, SIGKILL);
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(1)) pause *= 2;
  }
  outcome.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.peak_kib = usage.ru_maxrss;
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

Outcome run(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
            const Limits& limits) {
  const int input_fd = anonymous_file();
  for (std::size_t done = 0; done < input.size();) {
    const ssize_t wrote = ::write(input_fd, input.data() + done, input.size() - done);
    if (wrote <= 0) throw std::runtime_error("cannot write a temporary file");
    done += static_cast<std::size_t>(wrote);
  }
  ::lseek(input_fd, 0, SEEK_SET);
  Outcome outcome = run_fd(program, arguments, input_fd, limits);
  ::close(input_fd);
  return outcome;
}

Outcome run_with_input_file(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& input_path, const Limits& limits) {
  const int input_fd = ::open(input_path.c_str(), O_RDONLY);
  if (input_fd < 0) throw std::runtime_error("cannot open " + input_path);
  Outcome outcome = run_fd(program, arguments, input_fd, limits);
  ::close(input_fd);
  return outcome;
}

Outcome run_with_descriptor(const std::string& program, const std::vector<std::string>& arguments, int input_fd,
                            const Limits& limits, const std::string* output_path) {
  return run_fd(program, arguments, input_fd, limits, output_path);
}

}  // namespace tooling
