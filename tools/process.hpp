// Runs a program as a child process with a given standard input and collects
// its standard output, standard error, exit status, wall and CPU time and peak
// memory. Shared by the test suite and the command-line tools.
//
// Every run has a keeper: a small process forked for it that starts the
// program, waits for it (so that the times and the peak are the program's
// own, from wait4 of that process) and, being the child subreaper of all the
// program starts, ends every process of the run when the program ends, those
// that left its group or its session or were forked twice included. The
// keeper ends the run too when it is told to (a time-out, a limit,
// stop_all_runs) and when the thread that started the run dies, by any
// signal, SIGKILL included (PR_SET_PDEATHSIG): no process of a run outlives
// it. The keeper is forked, not spawned: a child that shares its parent's
// memory until exec (vfork, posix_spawn) is charged the parent's own peak by
// Linux, where a forked one carries only the pages its parent has resident,
// so a caller that holds much memory should let go of it before a run whose
// peak it reports (compare and stress keep little).
//
// The program's standard output and standard error are pipes read as it
// writes: all of either is kept unless Limits::kept_bytes bounds it, in which
// case the rest is counted, and Limits::output_bytes ends a run that writes
// more than that.
#pragma once

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tooling {

struct Limits {
  std::optional<rlim_t> stack_soft;      // RLIMIT_STACK, bytes
  std::optional<rlim_t> stack_hard;
  std::optional<rlim_t> address_space;   // RLIMIT_AS, bytes
  std::optional<rlim_t> data;            // RLIMIT_DATA, bytes
  double timeout_seconds = 60.0;         // the child is killed after this
  // The child is killed at this moment too, if it comes first (a budget shared
  // by many runs); the run then counts as timed out.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // The child is killed once its resident memory, or that of a process it
  // started, is seen above this (looked at each time the wait wakes, at least
  // every 2 ms); the run then has memory_exceeded.
  std::optional<long> resident_kib;
  // What is kept of standard output and of standard error, each: the first
  // this many bytes; all when unset.
  std::optional<std::size_t> kept_bytes;
  // The run is killed once standard output and standard error together have
  // more than this many bytes; the run then has output_exceeded.
  std::optional<long long> output_bytes;
  // The run is ended as soon as this becomes true (looked at as often as the
  // memory): for a run whose outcome no longer matters.
  const std::atomic<bool>* abandon = nullptr;
  // Whether the processes the program leaves behind are ended with the run;
  // false leaves them to it, for a test of a program that must end them
  // itself.
  bool end_descendants = true;
};

struct Outcome {
  std::string out;  // what is kept of standard output (Limits::kept_bytes)
  std::string err;
  long long out_bytes = 0;  // the bytes written to standard output, kept or not
  long long err_bytes = 0;
  // Standard output without the white space around it (space, tab, CR, LF):
  // its length and a 64-bit FNV-1a digest of it, so that outputs beyond what
  // is kept can still be told apart.
  long long trimmed_bytes = 0;
  std::uint64_t trimmed_digest = 0;
  int exit_code = -1;        // valid when !signalled
  int signal = 0;            // the terminating signal, when signalled
  bool signalled = false;
  bool timed_out = false;
  bool memory_exceeded = false;  // killed over Limits::resident_kib
  bool output_exceeded = false;  // killed over Limits::output_bytes
  double wall_seconds = 0.0;
  double cpu_seconds = 0.0;  // user + system time of the child and what it waited for
  // ru_maxrss of the child, as wait4 gives it; for a run killed over its
  // memory limit, the most resident memory seen when that is more
  long peak_kib = 0;
  long long input_read = 0;  // bytes the child took from standard input

  bool exited(int code) const { return !signalled && exit_code == code; }
  // First line of standard error, without its line end.
  std::string first_err_line() const;
  // Whether all of standard output is in `out`.
  bool out_whole() const { return out_bytes == static_cast<long long>(out.size()); }
  // "exit 1", "signal 11", "timed out", "output limit": for messages.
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

// Ends every run in progress, in any thread, with every process it started,
// and every run started from now on as soon as it starts; each returns as
// killed by SIGKILL. For a tool that is interrupted and must leave no
// child behind. Thread-safe; not for a signal handler (it takes a lock).
void stop_all_runs();
// Whether stop_all_runs has been called.
bool runs_stopped();

// The CPUs this process may run on (its affinity, as taskset sets it), at
// least 1: how many runs a tool makes at once unless told otherwise.
unsigned available_cpus();

// A descriptor of an unlinked temporary file (in TMPDIR, else /tmp) that holds
// `bytes`, at offset 0. Throws std::runtime_error naming the reason when the
// file cannot be made or written.
int temporary_file_holding(const std::string& bytes);

}  // namespace tooling
