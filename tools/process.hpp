// Runs a program as a child process with a given standard input and collects
// its standard output, standard error, exit status, wall and CPU time and peak
// memory. Shared by the test suite and the command-line tools.
//
// The peak is the child's own ru_maxrss, as /usr/bin/time reports it. A forked
// child starts with the pages its parent has resident and the kernel counts
// them in that peak, so a caller that holds much memory should let go of it
// before a run whose peak it reports (compare does).
//
// Each child runs in a process group of its own, with no signal blocked, and
// is killed with SIGKILL if the thread that started it dies first, so that
// nothing it starts outlives the run: a time-out, stop_all_runs and the death
// of the caller end the whole group.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tooling {

struct Limits {
  std::optional<rlim_t> stack_soft;      // RLIMIT_STACK, bytes
  std::optional<rlim_t> stack_hard;
  std::optional<rlim_t> address_space;   // RLIMIT_AS, bytes
  double timeout_seconds = 60.0;         // the child is killed after this
  // The child is killed at this moment too, if it comes first (a budget shared
  // by many runs); the run then counts as timed out.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // The child is killed once its resident memory, or that of a process it
  // started, is seen above this (looked at each time the wait wakes, at least
  // every 2 ms); the run then has memory_exceeded.
  std::optional<long> resident_kib;
};

struct Outcome {
  std::string out;
  std::string err;
  int exit_code = -1;        // valid when !signalled
  int signal = 0;            // the terminating signal, when signalled
  bool signalled = false;
  bool timed_out = false;
  bool memory_exceeded = false;  // killed over Limits::resident_kib
  double wall_seconds = 0.0;
  double cpu_seconds = 0.0;  // user + system time of the child and what it waited for
  // ru_maxrss of the child, as wait4 gives it; for a run killed over its
  // memory limit, the most resident memory seen when that is more
  long peak_kib = 0;
  long long input_read = 0;  // bytes the child took from standard input

  bool exited(int code) const { return !signalled && exit_code == code; }
  // First line of standard error, without its line end.
  std::string first_err_line() const;
  // "exit 1", "signal 11", "timed out": for messages.
  std::string status_text() const;
};

// Runs `program` with `arguments` (argv[1..]) and `input` on standard input.
Outcome run(const std::string& program, const std::vector<std::string>& arguments,
            const std::string& input, const Limits& limits = {});

// Same, with standard input read from the file `input_path`.
Outcome run_with_input_file(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& input_path, const Limits& limits = {});

// Same, with the caller's descriptor as standard input (-1: standard input
// closed) and, when `output_path` is given, that file as standard output
// (whose text then is not collected).
Outcome run_with_descriptor(const std::string& program, const std::vector<std::string>& arguments, int input_fd,
                            const Limits& limits = {}, const std::string* output_path = nullptr);

// Ends every run in progress, in any thread, with SIGKILL to its process
// group, and every run started from now on as soon as it starts; each returns
// as killed by that signal. For a tool that is interrupted and must leave no
// child behind. Thread-safe; not for a signal handler (it takes a lock).
void stop_all_runs();
// Whether stop_all_runs has been called.
bool runs_stopped();

// A descriptor of an unlinked temporary file (in TMPDIR, else /tmp) that holds
// `bytes`, at offset 0. Throws std::runtime_error naming the reason when the
// file cannot be made or written.
int temporary_file_holding(const std::string& bytes);

}  // namespace tooling
