// What compare and stress share around the solver runs they make: a watcher
// thread that takes the termination signals and ends the runs, a progress line
// on a terminal, the quoting of a run's output in a report and --jobs.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "cli.hpp"
#include "process.hpp"

namespace tooling {

// The bytes of `text` in C string notation, cut after `limit` bytes with the
// whole length said: `whole_size` when `text` is the start of a longer text.
inline std::string quoted(const std::string& text, std::size_t limit = 300, long long whole_size = -1) {
  const long long size = std::max(whole_size, static_cast<long long>(text.size()));
  std::string shown = "\"";
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if ((i == limit && i < text.size()) || (i == text.size() && size > static_cast<long long>(i)))
      return shown + "\"... (" + std::to_string(size) + " bytes)";
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') shown += "\\n";
    else if (c == '\t') shown += "\\t";
    else if (c == '"' || c == '\\') shown += std::string("\\") + static_cast<char>(c);
    else if (c < 0x20 || c >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown + "\"";
}

// The value of --jobs: how many runs at once, 1..1024.
inline unsigned parse_jobs(const std::string& value) {
  return static_cast<unsigned>(parse_integer(value, "--jobs", 1, 1024));
}

// "7 s", "2 min 23 s": a progress line's clock.
inline std::string elapsed_text(double seconds) {
  const auto whole = static_cast<long long>(seconds);
  if (whole < 60) return std::to_string(whole) + " s";
  return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

// While a Supervisor lives, SIGINT, SIGTERM and SIGHUP (each unless it was
// ignored when the Supervisor started, as under nohup) are blocked in every
// thread and taken by a watcher thread of its own. The first one ends every
// solver run in progress and every later one (stop_all_runs), makes
// interrupted() true and makes wake_fd() readable, for a tool blocked on its
// own input. The tool then winds up, reports what it has done so far and calls
// finish(), which raises the signal again with its default action: a caller
// such as a shell sees the program ended by that signal, as it asked, and no
// child is left behind. Construct it before starting any other thread, which
// then inherits the blocked mask; the children of process.hpp unblock all.
//
// On a terminal (standard error a tty) the watcher also redraws a progress
// line on standard error four times a second, "PROGRAM: " and what status()
// describes, in place with \r and cut to the terminal's width; print() writes
// to standard output with that line out of the way, and finish() clears it.
// In a pipe or a file the line never appears.
class Supervisor {
 public:
  explicit Supervisor(std::string program) : program_(std::move(program)) {
    sigemptyset(&watched_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction action {};
      if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) sigaddset(&watched_, signal);
    }
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(stop_, O_CLOEXEC | O_NONBLOCK) != 0)
      throw std::runtime_error("cannot make a pipe");
    ::pthread_sigmask(SIG_BLOCK, &watched_, &saved_mask_);
    signals_ = ::signalfd(-1, &watched_, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals_ < 0) {
      ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
      throw std::runtime_error("cannot watch the signals");
    }
    terminal_ = ::isatty(STDERR_FILENO) == 1;
    watcher_ = std::thread([this] { watch(); });
  }

  ~Supervisor() {
    stop_watching();
    for (const int fd : {wake_[0], wake_[1], stop_[0], stop_[1], signals_}) ::close(fd);
  }

  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  // What the progress line shows after "PROGRAM: "; called by the watcher.
  void status(std::function<std::string()> describe) {
    const std::lock_guard<std::mutex> guard(lock_);
    describe_ = std::move(describe);
  }

  // Writes `text` to standard output at once, the progress line cleared first
  // and drawn again after. False once standard output has failed a write
  // (a full disk, /dev/full), this one or an earlier one.
  bool print(const std::string& text) {
    const std::lock_guard<std::mutex> guard(lock_);
    clear_line();
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
      write_failed_ = true;
    draw_line();
    return !write_failed_;
  }

  // The tool's exit status once it has printed all it prints: `status`, or 1
  // with "PROGRAM: cannot write standard output" on standard error when some
  // of it could not be written, as every other tool of the suite ends then:
  // a report that never arrived is no success.
  int exit_status(int status) const {
    if (!write_failed_) return status;
    std::fprintf(stderr, "%s: cannot write standard output\n", program_.c_str());
    return 1;
  }

  bool interrupted() const { return signal_ != 0; }
  int signal_number() const { return signal_; }
  std::string signal_name() const {
    switch (signal_) {
      case SIGINT: return "SIGINT";
      case SIGTERM: return "SIGTERM";
      case SIGHUP: return "SIGHUP";
      default: return "signal " + std::to_string(signal_);
    }
  }
  int wake_fd() const { return wake_[0]; }

  // Stops the watcher and clears the progress line; then, when a signal was
  // taken, restores its default action and raises it, and does not return.
  void finish() {
    stop_watching();
    if (signal_ == 0) return;
    std::fflush(stdout);
    ::signal(signal_, SIG_DFL);
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, signal_);
    ::pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    ::raise(signal_);
    std::_Exit(128 + signal_);  // only if the signal was blocked by whoever started the tool
  }

 private:
  // Takes the signals from signals_ and redraws the line four times a second,
  // until stop_watching writes to stop_, which ends the wait at once.
  void watch() {
    while (!stopping_) {
      pollfd ready[2] = {{signals_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      ::poll(ready, 2, 250);
      int taken = 0;
      signalfd_siginfo info{};
      if (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        taken = static_cast<int>(info.ssi_signo);
      if (taken > 0 && signal_ == 0) {
        signal_ = taken;
        stop_all_runs();
        [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], "!", 1);
      }
      const std::lock_guard<std::mutex> guard(lock_);
      // The terminal echoed Ctrl-C as "^C" after the progress line: it is
      // cleared with it, not left inside the report's next line.
      if (taken == SIGINT && terminal_) shown_ += 2;
      if (!stopping_) draw_line();
    }
  }

  void stop_watching() {
    if (!watcher_.joinable()) return;
    stopping_ = true;
    [[maybe_unused]] const ssize_t ignored = ::write(stop_[1], "!", 1);
    watcher_.join();
    {
      const std::lock_guard<std::mutex> guard(lock_);
      clear_line();
    }
    ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  }

  // Both with lock_ held.
  void draw_line() {
    if (!terminal_ || !describe_ || signal_ != 0 || stopping_) return;
    winsize size{};
    const std::size_t width = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col : 80;
    std::string line = program_ + ": " + describe_();
    if (line.size() > width - 1) line.resize(width - 1);
    const std::size_t drawn = line.size();
    if (drawn < shown_) line.append(shown_ - drawn, ' ');
    write_all("\r" + line);
    shown_ = drawn;
  }

  void clear_line() {
    if (shown_ == 0) return;
    write_all("\r" + std::string(shown_, ' ') + "\r");
    shown_ = 0;
  }

  static void write_all(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t wrote = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return;
      done += static_cast<std::size_t>(wrote);
    }
  }

  std::string program_;
  sigset_t watched_{};
  sigset_t saved_mask_{};
  int wake_[2] = {-1, -1};
  int stop_[2] = {-1, -1};  // written once to end the watcher's wait
  int signals_ = -1;        // a signalfd of watched_
  bool terminal_ = false;
  std::atomic<int> signal_{0};
  std::atomic<bool> stopping_{false};
  std::mutex lock_;  // describe_, shown_ and the writing of both streams
  std::function<std::string()> describe_;
  std::size_t shown_ = 0;  // bytes of the progress line now on the terminal
  bool write_failed_ = false;
  std::thread watcher_;
};

}  // namespace tooling
