// The environment around the input, as a hostile caller arranges it: standard
// input closed, a directory, a non-blocking pipe fed in bursts, endless
// tokens, an address-space limit, standard output that cannot be written.
// Every solver must answer in-contract input exactly as from a file and end
// everything else with its one-line message and status 1, never a signal.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"
#include "sanitizers.hpp"
#include "solver_paths.hpp"


namespace {

constexpr rlim_t mib = rlim_t{1} << 20;

struct Solver {
  std::string name;
  bool bisplit;
  int count_bits;   // the width n is read in
  rlim_t least_mib;  // an address space in which it answers a small instance
  std::string line_end;
};

// Four solvers fit in 64 MiB; sumchain_hashed's fixed tables alone take 52 MB.
const std::vector<Solver> solvers{
    {"bisplit_dsu", true, 32, 64, "\n"},        {"bisplit_dsu_full", true, 64, 64, "\n"},
    {"bisplit_recheck", true, 32, 64, "\n"},    {"bisplit_interval", true, 32, 64, "\n"},
    {"sumchain_segtree", false, 32, 64, "\n"},  {"sumchain_hashed", false, 64, 96, ""},
    {"sumchain_bounds", false, 32, 64, "\n"},   {"sumchain_window", false, 32, 64, "\n"},
};

// A small instance of each problem with the same answer from every solver.
std::string small_instance(const Solver& solver) { return solver.bisplit ? "3 3\n1 2\n2 3\n3 1\n" : "5 3 4\n1 2 3 1 2\n"; }
std::string small_answer(const Solver& solver) { return (solver.bisplit ? "2" : "4") + solver.line_end; }

std::string describe(const tooling::Outcome& outcome) {
  return outcome.status_text() + ", stdout \"" + outcome.out + "\", stderr \"" + outcome.err + "\"";
}

// A pipe whose write end a thread of its own feeds; `feed` gets the write
// descriptor and returns when it is done (or the reader has gone: SIGPIPE is
// blocked in that thread, so a write to a closed pipe just fails).
class FedPipe {
 public:
  explicit FedPipe(std::function<void(int)> feed, bool non_blocking_reader = false) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read_end_ = ends[0];
    if (non_blocking_reader) ::fcntl(read_end_, F_SETFL, ::fcntl(read_end_, F_GETFL) | O_NONBLOCK);
    const int write_end = ends[1];
    writer_ = std::thread([feed = std::move(feed), write_end] {
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      feed(write_end);
      ::close(write_end);
    });
  }
  ~FedPipe() {
    if (read_end_ >= 0) ::close(read_end_);
    writer_.join();
  }
  FedPipe(const FedPipe&) = delete;
  FedPipe& operator=(const FedPipe&) = delete;

  // Runs the program on the read end, then closes it, so that a writer still
  // feeding an endless stream stops.
  tooling::Outcome run(const std::string& program, const tooling::Limits& limits = {}) {
    auto outcome = tooling::run_with_descriptor(program, {}, read_end_, limits);
    ::close(read_end_);
    read_end_ = -1;
    return outcome;
  }

 private:
  int read_end_ = -1;
  std::thread writer_;
};

bool write_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// `head`, then `unit` repeated until the reader closes the pipe.
std::function<void(int)> endless(std::string head, char unit) {
  return [head = std::move(head), unit](int fd) {
    if (!write_all(fd, head)) return;
    const std::string block(1 << 16, unit);
    while (write_all(fd, block)) {
    }
  };
}

// The instance in three bursts, with pauses the reader must wait through.
std::function<void(int)> in_bursts(std::string text) {
  return [text = std::move(text)](int fd) {
    const std::size_t third = text.size() / 3;
    for (std::size_t start = 0; start < text.size(); start += third) {
      write_all(fd, text.substr(start, third));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  };
}

tooling::Outcome run_on_path(const std::string& program, const char* path, const tooling::Limits& limits = {}) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::string("cannot open ") + path);
  auto outcome = tooling::run_with_descriptor(program, {}, fd, limits);
  ::close(fd);
  return outcome;
}

void expect_rejection(const std::string& solver, const tooling::Outcome& outcome, const std::string& message,
                      const std::string& situation) {
  EXPECT_TRUE(outcome.exited(1) && outcome.out.empty() && outcome.err == solver + ": " + message + "\n")
      << solver << ", " << situation << ": expected \"" << message << "\", got " << describe(outcome);
}

void expect_answer(const std::string& solver, const tooling::Outcome& outcome, const std::string& answer,
                   const std::string& situation) {
  EXPECT_TRUE(outcome.exited(0) && outcome.out == answer && outcome.err.empty())
      << solver << ", " << situation << ": expected \"" << answer << "\", got " << describe(outcome);
}

std::string shown(char unit) { return std::string(24, unit) + "..."; }

TEST(Environment, ReadErrorsAreReportedAsSuch) {
  for (const auto& solver : solvers) {
    const auto path = solver_path(solver.name);
    expect_rejection(solver.name, tooling::run_with_descriptor(path, {}, -1), "cannot read standard input: Bad file descriptor",
                     "standard input closed");
    expect_rejection(solver.name, run_on_path(path, "/"), "cannot read standard input: Is a directory",
                     "standard input a directory");
  }
}

TEST(Environment, ANonBlockingPipeFedInBurstsIsWaitedOn) {
  for (const auto& solver : solvers) {
    FedPipe pipe(in_bursts(small_instance(solver)), true);
    expect_answer(solver.name, pipe.run(solver_path(solver.name)), small_answer(solver), "non-blocking pipe in bursts");
  }
}

// Each stream goes on for ever; the run must end once the token is known to
// be invalid, having read no more of it than the message shows.
TEST(Environment, EndlessInvalidTokensEndTheRun) {
  tooling::Limits limits;
  limits.timeout_seconds = 20;
  for (const auto& solver : solvers) {
    const auto path = solver_path(solver.name);
    const std::string width = std::to_string(solver.count_bits) + "-bit";
    expect_rejection(solver.name, run_on_path(path, "/dev/zero", limits),
                     "n: \"" + shown('?') + "\" is not a " + width + " integer", "/dev/zero");
    // The token after n: m (32- or 64-bit as n) or L (always 64-bit).
    const std::string second = solver.bisplit ? "m" : "L";
    const std::string second_width = solver.bisplit ? width : "64-bit";
    for (const char unit : {'a', '9'}) {
      FedPipe pipe(endless("3 ", unit), false);
      expect_rejection(solver.name, pipe.run(path, limits),
                       second + ": \"" + shown(unit) + "\" is not a " + second_width + " integer",
                       unit == 'a' ? "an endless letter token" : "an endless run of digits");
    }
  }
}

// An unlinked temporary file holding `text`, positioned at its start.
int file_holding(const std::string& text) {
  char path[] = "/tmp/environment-test-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(path);
  if (!write_all(fd, text)) throw std::runtime_error("cannot write a temporary file");
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

tooling::Outcome run_on_text(const std::string& program, const std::string& text, const tooling::Limits& limits,
                             const std::string* output_path = nullptr) {
  const int fd = file_holding(text);
  auto outcome = tooling::run_with_descriptor(program, {}, fd, limits, output_path);
  ::close(fd);
  return outcome;
}

// SIGPIPE keeps its default, as in any filter; a full device is an error the
// solver must not report as success.
TEST(Environment, AnAnswerThatCannotBeWrittenIsAFailure) {
  const std::string full = "/dev/full";
  for (const auto& solver : solvers)
    expect_rejection(solver.name, run_on_text(solver_path(solver.name), small_instance(solver), {}, &full),
                     "cannot write the answer to standard output", "standard output /dev/full");
}

// A request the system refuses ends in the same one line in every build: the
// sanitizer build's allocator returns null to the program instead of
// reporting. Without the sanitizer an address-space limit makes the refusal
// certain; under it the request is simply larger than any machine of this kind.
TEST(Environment, ARefusedAllocationEndsInTheOneLineMessage) {
  struct Case {
    std::string solver, input;
  };
#ifdef SOLVERS_UNDER_ASAN
  // Tables whose untouched entries cost nothing are granted without a
  // limit, and the sanitizer reserves more address space than any limit
  // these tests set.
  GTEST_SKIP() << "no allocation is refused without an address-space limit";
#endif
  // The tables are address space all the same, which the limit refuses.
  const std::vector<Case> cases{{"bisplit_recheck", "2000000000 1\n1 2\n"},  // 32 GB of list entries
                                {"bisplit_dsu", "2147483647 0\n"}};         // 16 GiB of union-find entries
  tooling::Limits limits;
  limits.address_space = 1024 * mib;
  for (const auto& c : cases) {
    expect_rejection(c.solver, run_on_text(solver_path(c.solver), c.input, limits), "out of memory",
                     "a refused allocation");
  }
}

// A program that writes on several threads fails with a hook that writes
// what was decided: a second fault then, in the hook or in a thread it waits
// for, ends the run with that fault's one line instead of waiting for ever.
TEST(Environment, ASecondFaultWhileTheHookRunsEndsTheRunWithOneLine) {
  struct Case {
    std::string mode, line;
  };
  const std::vector<Case> cases{{"inside", "fail_probe: a fault inside the hook\n"},
                                {"beside", "fail_probe: a fault in a thread the hook waits for\n"}};
  tooling::Limits limits;
  limits.timeout_seconds = 20;
  for (const auto& c : cases) {
    const auto outcome = tooling::run(FAIL_PROBE_PATH, {c.mode}, "", limits);
    EXPECT_FALSE(outcome.timed_out) << c.mode;
    EXPECT_EQ(outcome.status_text(), "exit 1") << c.mode;
    EXPECT_EQ(outcome.err, c.line) << c.mode;
    EXPECT_EQ(outcome.out, "") << c.mode;
  }
}

class AddressSpace : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef SOLVERS_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit these tests set";
#endif
  }
};

// The deep stack takes only what the limit leaves beside the tables, so a
// small instance is answered and malformed input gets its own message;
// under a data limit too, which counts the stack's mapping as data (the
// whole 256 MiB stack made every run "out of memory" under ulimit -d
// 262144).
TEST_F(AddressSpace, SmallInstancesAndMalformedInputUnderASmallLimit) {
  for (const bool data : {false, true}) {
    const std::string limit = data ? "ulimit -d" : "ulimit -v";
    for (const auto& solver : solvers) {
      tooling::Limits limits;
      (data ? limits.data : limits.address_space) = solver.least_mib * mib;
      const auto path = solver_path(solver.name);
      expect_answer(solver.name, run_on_text(path, small_instance(solver), limits), small_answer(solver),
                    "a small instance under " + limit);
      const std::string second = solver.bisplit ? "m" : "L";
      const std::string width = solver.bisplit ? std::to_string(solver.count_bits) : "64";
      expect_rejection(solver.name, run_on_text(path, "3 x\n", limits),
                       second + ": \"x\" is not a " + width + "-bit integer", "malformed input under " + limit);
    }
  }
}

// A program of the platform layer alone that recurses as deep as asked.
const std::string probe = std::string(STACK_PROBE_PATH);

TEST_F(AddressSpace, ARecursionBeyondTheStackItGotEndsInAMessage) {
  tooling::Limits limits;
  limits.address_space = 64 * mib;
  // About 30 MiB of stack is left beside the runtime; a million 256-byte frames need 256 MiB.
  const auto deep = tooling::run(probe, {"1000000"}, "", limits);
  EXPECT_TRUE(deep.exited(1) && deep.out.empty() &&
              deep.err.rfind("stack_probe: out of memory: the recursion outgrew its stack of ", 0) == 0 &&
              deep.err.find('\n') == deep.err.size() - 1)
      << describe(deep);
  const auto shallow = tooling::run(probe, {"10000"}, "", limits);
  EXPECT_TRUE(shallow.exited(0) && shallow.out == "10000\n") << describe(shallow);
}

// Without a limit the whole deep stack is there, even under a tiny hard
// stack limit: the same million frames fit.
TEST(DeepStack, HoldsAMillionFramesWhateverTheStackLimit) {
  tooling::Limits limits;
  limits.stack_soft = limits.stack_hard = 256 * 1024;
  const auto outcome = tooling::run(probe, {"1000000"}, "", limits);
  EXPECT_TRUE(outcome.exited(0) && outcome.out == "1000000\n") << describe(outcome);
}

// More items than one reading piece holds (4 MiB: 524,288 values or edges),
// from a file, taken at its exact size, and from a pipe, in pieces.
struct LongInstance {
  std::string text;
  std::vector<std::pair<std::string, std::string>> answers;  // solver, output
};

LongInstance long_values() {
  // 1 2 3 1 2 3 ... with L = R = 3: the 1s and 2s alternate into one chain of
  // 400,000, while the 3s pair with nothing.
  std::string text = "600000 3 3\n";
  for (int i = 0; i < 600000; ++i) text += static_cast<char>('1' + i % 3), text += ' ';
  return {text,
          {{"sumchain_segtree", "400000\n"},
           {"sumchain_bounds", "400000\n"},
           {"sumchain_window", "400000\n"}}};
}

LongInstance long_edges() {
  // The triangle 200,000 times over: every edge from the third on closes a
  // triangle with the two before it, so a block holds two edges.
  std::string text = "3 600000\n";
  for (int i = 0; i < 200000; ++i) text += "1 2\n2 3\n3 1\n";
  return {text,
          {{"bisplit_dsu", "300000\n"},
           {"bisplit_dsu_full", "300000\n"},
           {"bisplit_recheck", "300000\n"},
           {"bisplit_interval", "300000\n"}}};
}

TEST(LongInput, AnswersCrossTheReadingPiecesFromAFileAndFromAPipe) {
  for (const auto& instance : {long_values(), long_edges()}) {
    for (const auto& [name, answer] : instance.answers) {
      expect_answer(name, run_on_text(solver_path(name), instance.text, {}), answer, "from a file");
      FedPipe pipe([&](int fd) { write_all(fd, instance.text); });
      expect_answer(name, pipe.run(solver_path(name)), answer, "from a pipe");
    }
  }
}

}  // namespace
