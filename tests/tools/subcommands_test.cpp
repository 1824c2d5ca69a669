// Black-box tests of gen, compare and stress, the subcommands of `bisplit` and
// `sumchain` that run solvers: gen's instances (same bytes for the same
// arguments, inside every solver's format, each family with the shape it
// promises), the usage exit of all three, and that stress and compare catch a
// solver that is wrong on purpose while passing the real ones.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <cerrno>
#include <chrono>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "certified/bisplit/families.hpp"
#include "certified/bisplit/model.hpp"
#include "certified/rng.hpp"
#include "certified/sumchain/families.hpp"
#include "certified/sumchain/model.hpp"
#include "instance_text.hpp"
#include "process.hpp"
#include "sanitizers.hpp"
#include "scratch_directory.hpp"
#include "solver_paths.hpp"

namespace {

// The program name goes through solver_path, standard input is empty, and a run is given 120
// seconds, so a tool that hangs ends as a failed expectation in its caller instead of stalling the
// whole suite. The other limits keep their defaults.
tooling::Outcome run_program(const std::string& program, const std::vector<std::string>& arguments) {
  tooling::Limits limits;
  limits.timeout_seconds = 120;
  return tooling::run(solver_path(program), arguments, "", limits);
}

// `PROBLEM TOOL ARGUMENTS...` for run_tool(TOOL, {PROBLEM, ARGUMENTS...}).
tooling::Outcome run_tool(const std::string& tool, std::vector<std::string> arguments) {
  // The list is taken by value so that slot 0 can be reused: the problem is copied out as the
  // program to run and the tool's name takes its place. run_tool("gen", {"bisplit", "chain",
  // "--n", "5"}) thus runs bisplit with the words gen chain --n 5. An empty list makes at(0)
  // throw.
  const std::string problem = arguments.at(0);
  arguments[0] = tool;
  return run_program(problem, arguments);
}

// Text for failure messages: how the run ended, then both streams. Standard output is cut to 2000
// characters, since some runs here write instances of many megabytes, while standard error is
// given whole.
std::string describe(const tooling::Outcome& outcome) {
  return outcome.status_text() + ", stdout \"" + outcome.out.substr(0, 2000) + "\", stderr \"" + outcome.err + "\"";
}

// Runs gen and hands back the instance text. The check is an EXPECT because an ASSERT needs a
// function that returns void; after a failure the caller therefore goes on with whatever was
// written, possibly nothing. Anything on standard error counts as a failure even with exit status
// 0.
std::string gen(const std::vector<std::string>& arguments) {
  const auto outcome = run_tool("gen", arguments);
  EXPECT_TRUE(outcome.exited(0) && outcome.err.empty()) << describe(outcome);
  return outcome.out;
}

// The newline that ends a line is dropped, and text whose last line lacks one gives the same
// result, so a caller that cares about the final newline must look at the text itself. Empty text
// gives no lines, and "0 -3 7\n\n" gives two, the second of them empty.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A script of tests/tools/fixtures, the small programs that behave as a
// solver should not.
std::string fixture(const std::string& name) { return std::string(FIXTURE_DIR) + "/" + name; }

// A mark that no other run has: a run started with RUN_MARK set to it hands
// it to every process it starts, however that one leaves its group, its
// session or its parent.
std::string new_mark() {
  // The process id keeps marks apart between test programs running side by side, and the counter
  // keeps them apart within this one: process 812 hands out 812-1, then 812-2.
  static int count = 0;
  return std::to_string(::getpid()) + "-" + std::to_string(++count);
}

// Finds the processes by reading /proc/PID/environ, which holds the variables a process was
// started with, separated by NUL bytes. A process that ends during the scan, or whose environment
// may not be read, gives no variables and is passed over.
std::vector<pid_t> marked_processes(const std::string& mark) {
  std::vector<pid_t> marked;
  const std::string wanted = "RUN_MARK=" + mark;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only the entries named by a number are processes; others, such as self or meminfo, are
    // skipped, which also means std::stol below is given nothing but digits.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    // A variable is compared whole, not by its beginning, because one mark can be the start of
    // another: RUN_MARK=812-1 must not claim the processes of RUN_MARK=812-10.
    for (std::string variable; std::getline(environ, variable, '\0');)
      if (variable == wanted) marked.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return marked;
}

// The processes of the marked run still there after up to 10 s, killed once
// they are counted, so that a failing test leaves none behind either.
std::vector<pid_t> left_behind(const std::string& mark) {
  // A process that has been told to end may need a moment to disappear, so the scan is repeated
  // every 20 ms until nothing is found or the deadline passes. A run that left nothing costs a
  // single scan. The steady clock keeps the deadline right if the system time is changed
  // meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto left = marked_processes(mark);
  while (!left.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = marked_processes(mark);
  }
  // The list was taken before this kill and is returned as it stands, so cleaning up does not hide
  // the leftovers from the caller's check against an empty list.
  for (const pid_t pid : left) ::kill(pid, SIGKILL);
  return left;
}

// `PROBLEM TOOL ARGUMENTS...` as run_tool runs it, with RUN_MARK=`mark` and
// each NAME=VALUE of `environment` set.
tooling::Outcome run_marked(const std::string& mark, const std::string& tool, std::vector<std::string> arguments,
                            const std::vector<std::string>& environment = {}) {
  // env reads leading NAME=VALUE words as variables and takes the first word without "=" as the
  // command, so the mark and the environment must come before the tool. It also lets a caller end
  // `environment` with a command prefix such as /usr/bin/taskset -c 0, which env then runs with
  // the tool's path and arguments behind it.
  std::vector<std::string> words{"RUN_MARK=" + mark};
  words.insert(words.end(), environment.begin(), environment.end());
  words.push_back(solver_path(arguments.at(0)));
  words.push_back(tool);
  words.insert(words.end(), arguments.begin() + 1, arguments.end());
  tooling::Limits limits;
  limits.timeout_seconds = 120;
  limits.end_descendants = false;  // what the tool leaves stays to be seen
  return tooling::run("/usr/bin/env", words, "", limits);
}


// ---------------------------------------------------------------------------
// gen: determinism

TEST(Gen, SameArgumentsGiveTheSameBytesAndAnotherSeedOthers) {
  // Each request must draw something from the Rng, since the test below wants seed 43 to give
  // other bytes than seed 42. The chain family is left out for that reason: its edges follow from
  // n and m alone, as the next test shows with --seed 9.
  const std::vector<std::vector<std::string>> requests{
      {"bisplit", "random", "--n", "50", "--m", "200"},      {"bisplit", "bipartite", "--n", "50", "--m", "200"},
      {"bisplit", "triangles", "--n", "50", "--m", "20"},    {"bisplit", "path", "--n", "50"},
      {"bisplit", "loops", "--n", "50", "--m", "200"},       {"sumchain", "random", "--n", "100"},
      {"sumchain", "equal", "--n", "10"},                    {"sumchain", "far-pair", "--n", "1500"},
      {"sumchain", "extreme", "--n", "100"},
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(::testing::PrintToString(request));
    auto with_seed = [&](const std::string& seed) {
      auto arguments = request;
      arguments.insert(arguments.end(), {"--seed", seed});
      return arguments;
    };
    const std::string first = gen(with_seed("42"));
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(gen(with_seed("42")), first);
    EXPECT_NE(gen(with_seed("43")), first);
    EXPECT_EQ(gen(request), gen(with_seed("1"))) << "the seed defaults to 1";
  }
}

TEST(Gen, ChainIsTheChainOrderWithTheClosingEdgeAndMCapsIt) {
  // Edges join neighbours i and i + 1 with the odd vertex written first, hence 3 2 and 5 4, and
  // the closing edge 1 n comes last. With n = 2 the closing edge would be 1 2 once more, so a
  // single edge is expected, and n = 1 has none. A cap of m = 2 keeps the first two edges.
  EXPECT_EQ(gen({"bisplit", "chain", "--n", "5"}), "5 5\n1 2\n3 2\n3 4\n5 4\n1 5\n");
  EXPECT_EQ(gen({"bisplit", "chain", "--n", "6", "--seed", "9"}), "6 6\n1 2\n3 2\n3 4\n5 4\n5 6\n1 6\n");
  EXPECT_EQ(gen({"bisplit", "chain", "--n", "5", "--m", "2"}), "5 2\n1 2\n3 2\n");
  EXPECT_EQ(gen({"bisplit", "chain", "--n", "2"}), "2 1\n1 2\n");
  EXPECT_EQ(gen({"bisplit", "chain", "--n", "1"}), "1 0\n");
  EXPECT_EQ(gen({"bisplit", "path", "--n", "1"}), "1 0\n");
  EXPECT_EQ(gen({"bisplit", "random", "--n", "4", "--m", "0"}), "4 0\n");
  // With no values the second line is still written, empty, which is why the text ends in two
  // newlines and why parse_sumchain can ask for exactly two lines.
  EXPECT_EQ(gen({"sumchain", "random", "--n", "0", "--L", "-3", "--R", "7"}), "0 -3 7\n\n");
}

// ---------------------------------------------------------------------------
// gen: every family inside the format, with its promised shape

// Parses gen's block split layout strictly: "n m", then m lines "u v".
certified::bisplit::Instance parse_bisplit(const std::string& text) {
  // The strictness comes from writing the numbers back: >> would accept extra spaces, leading
  // zeros or trailing text, so each line is compared with the plain form of what was read from it.
  // A line "1  2" reads as 1 and 2 but differs from "1 2". Since failures here do not stop the
  // function, at(0) is what ends the test on empty text, by throwing.
  const auto lines = lines_of(text);
  EXPECT_FALSE(lines.empty());
  certified::bisplit::Instance instance;
  std::size_t m = 0;
  std::istringstream(lines.at(0)) >> instance.n >> m;
  EXPECT_EQ(lines[0], std::to_string(instance.n) + " " + std::to_string(m));
  EXPECT_EQ(lines.size(), m + 1);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    int u = 0, v = 0;
    std::istringstream(lines[i]) >> u >> v;
    EXPECT_EQ(lines[i], std::to_string(u) + " " + std::to_string(v)) << "edge " << i;
    instance.edges.emplace_back(u, v);
  }
  // lines_of cannot tell whether the last line was ended, so the closing newline is checked on the
  // text itself.
  EXPECT_EQ(text.back(), '\n');
  return instance;
}

// Connected components over 1..n, for checking that a path is connected.
struct Components {
  std::vector<int> parent;
  // Every vertex starts as its own root. The vector has n + 1 slots so that vertices 1..n index it
  // directly; slot 0 is not used.
  explicit Components(int n) : parent(static_cast<std::size_t>(n) + 1) { std::iota(parent.begin(), parent.end(), 0); }
  int find(int x) {
    // Holding a reference to the slot lets the same expression read the parent and overwrite it
    // with the root found, which shortens the path for later calls. The reference stays valid
    // through the recursion because the vector is not resized after construction.
    int& up = parent[static_cast<std::size_t>(x)];
    return up == x ? x : up = find(up);
  }
  // The root of u is hung below the root of v. When both are already in one component that root is
  // simply assigned to itself, so a repeated edge or one that closes a cycle changes nothing.
  void join(int u, int v) { parent[static_cast<std::size_t>(find(u))] = find(v); }
};

TEST(Gen, BisplitFamiliesAreInsideTheFormatWithTheirShape) {
  struct Request {
    std::string family;
    int n;
    int m;  // -1: not given
    std::size_t edges;
  };
  // The last number is the edge count to expect, which is not always m: a chain has at most n
  // edges and a path at most n - 1. So a chain with n = 40 and m = 100 stops at 40, and a path
  // with n = 60 has 59 edges without --m and 10 with --m 10. The small rows take families down to
  // n = 1, 2 or 3.
  const std::vector<Request> requests{
      {"random", 30, 500, 500},   {"random", 2, 40, 40},        {"bipartite", 31, 500, 500},
      {"bipartite", 2, 9, 9},     {"triangles", 40, 301, 301},  {"triangles", 3, 7, 7},
      {"chain", 41, -1, 41},      {"chain", 40, 100, 40},       {"path", 60, -1, 59},
      {"path", 60, 10, 10},       {"loops", 30, 2000, 2000},    {"loops", 1, 5, 5},
  };
  for (const auto& request : requests) {
    for (const char* seed : {"1", "2", "3"}) {
      std::vector<std::string> arguments{"bisplit", request.family, "--n", std::to_string(request.n), "--seed", seed};
      if (request.m >= 0) arguments.insert(arguments.end(), {"--m", std::to_string(request.m)});
      SCOPED_TRACE(::testing::PrintToString(arguments));
      const std::string text = gen(arguments);
      const auto instance = parse_bisplit(text);
      ASSERT_EQ(instance.n, request.n);
      ASSERT_EQ(instance.edges.size(), request.edges);

      std::size_t loops = 0;
      std::vector<int> degree(static_cast<std::size_t>(request.n) + 1, 0);
      for (const auto& [u, v] : instance.edges) {
        ASSERT_TRUE(u >= 1 && u <= request.n && v >= 1 && v <= request.n) << u << " " << v;
        loops += u == v;
        // A loop raises the degree of its vertex twice. That does not disturb the check that uses
        // the degrees, which is for paths, where loops have already been ruled out.
        ++degree[static_cast<std::size_t>(u)];
        ++degree[static_cast<std::size_t>(v)];
      }
      if (request.family == "loops") {
        EXPECT_GT(loops, 0U);
        // With a single vertex every edge has to be a loop, so the upper bound on their share
        // applies from n = 2 on. For 2000 edges it asks for fewer than 400 loops, while at least
        // one is required in either case.
        if (request.n > 1) {
          EXPECT_LT(loops, instance.edges.size() / 5);
        }
      } else {
        EXPECT_EQ(loops, 0U);
      }

      const auto blocks = certified::bisplit::model_answer("bisplit_dsu", instance);
      if (request.family == "bipartite") {
        EXPECT_EQ(blocks, 1);
      }
      // The blocks expected grow by one for every two edges after the first, in whole numbers: m =
      // 301 gives 1 + 300 / 2 = 151 and m = 7 gives 1 + 6 / 2 = 4.
      if (request.family == "triangles") {
        EXPECT_EQ(blocks, 1 + (static_cast<long long>(request.m) - 1) / 2);
      }
      // Here the graph has n - 1 edges, so being connected makes it a tree, and a tree in which no
      // vertex has more than two neighbours is one path through all vertices. A capped path is
      // left out because it does not reach every vertex: 10 edges cannot connect 60.
      if (request.family == "path" && request.m < 0) {
        Components components(request.n);
        for (const auto& [u, v] : instance.edges) components.join(u, v);
        for (int x = 1; x <= request.n; ++x) {
          EXPECT_LE(degree[static_cast<std::size_t>(x)], 2) << "vertex " << x;
          EXPECT_EQ(components.find(x), components.find(1)) << "vertex " << x;
        }
      }

      // The reference reader accepts it and answers as the model does.
      const auto solved = tooling::run(solver_path("bisplit_dsu"), {}, text);
      EXPECT_TRUE(solved.exited(0)) << describe(solved);
      EXPECT_EQ(solved.out, std::to_string(blocks) + "\n");
    }
  }
}

// Parses gen's sum chain layout strictly: "n L R", then the n values on one line.
certified::sumchain::Instance parse_sumchain(const std::string& text) {
  // Reading stops at the first word that is not a 64-bit number, so a damaged or oversized value
  // shows up as a count that differs from n. Writing the instance again with tooling::to_text and
  // comparing the whole text then catches spacing and line ends that >> would forgive.
  const auto lines = lines_of(text);
  EXPECT_EQ(lines.size(), 2U);
  certified::sumchain::Instance instance;
  std::size_t n = 0;
  std::istringstream(lines.at(0)) >> n >> instance.L >> instance.R;
  EXPECT_EQ(lines[0], std::to_string(n) + " " + std::to_string(instance.L) + " " + std::to_string(instance.R));
  std::istringstream values(lines.at(1));
  for (std::int64_t a; values >> a;) instance.values.push_back(a);
  EXPECT_EQ(instance.values.size(), n);
  EXPECT_EQ(tooling::to_text(instance), text) << "gen writes the layout of tooling::to_text";
  return instance;
}

TEST(Gen, SumchainFamiliesAreInsideTheFormatWithTheirShape) {
  // The checks below subtract a value from a bound, which can leave the 64-bit range when both are
  // near its ends, and signed overflow is undefined in C++. A 128-bit type holds each such
  // difference. __extension__ keeps pedantic builds from warning about the nonstandard type.
  __extension__ using Wide = __int128;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  struct Request {
    std::vector<std::string> arguments;
    std::int64_t min_value, max_value;  // where the family promises a range
  };
  // Each row starts with the family, "--n" and its value in that order, because the loop below
  // picks them out by position. The full-width random row starts at -9223372036854775807 rather
  // than one lower: with L = 0 the lowest 64-bit number would give a difference of 2^63, one more
  // than fits.
  const std::vector<Request> requests{
      {{"random", "--n", "300"}, -1'000'000'000, 1'000'000'000},
      {{"random", "--n", "300", "--min", "-3", "--max", "3", "--L", "-1", "--R", "2"}, -3, 3},
      {{"random", "--n", "50", "--min", "-9223372036854775807", "--max", "9223372036854775807", "--L", "0", "--R",
        "0"},
       -highest, highest},
      {{"equal", "--n", "40"}, -1'000'000'000, 1'000'000'000},
      {{"equal", "--n", "40", "--min", "7", "--max", "7", "--L", "20", "--R", "30"}, 7, 7},
      {{"far-pair", "--n", "1000"}, -5, 1'000'000'000},
      {{"far-pair", "--n", "2500"}, -5, 1'000'000'000},
      {{"extreme", "--n", "200"}, lowest, highest},
      {{"extreme", "--n", "200", "--L", "-9223372036854775808", "--R", "-9223372036854775808"}, lowest, highest},
      {{"random", "--n", "0"}, 0, 0},
  };
  const auto given = [](const std::vector<std::string>& arguments, const char* option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
  };
  // Collected over all extreme runs and checked once after the loops, since a single seed need not
  // draw a value of such size.
  bool extreme_reached_the_edge = false;
  for (const auto& request : requests) {
    for (const char* seed : {"1", "2", "3", "4"}) {
      auto arguments = request.arguments;
      // With the problem put in front, the family is arguments[1] and the value of --n is
      // arguments[3]. The seed goes to the end so that these positions do not move.
      arguments.insert(arguments.begin(), "sumchain");
      arguments.insert(arguments.end(), {"--seed", seed});
      SCOPED_TRACE(::testing::PrintToString(arguments));
      const std::string text = gen(arguments);
      const auto instance = parse_sumchain(text);
      const std::string& family = arguments[1];
      EXPECT_EQ(instance.values.size(), std::stoul(arguments[3]));
      for (const std::int64_t a : instance.values) {
        EXPECT_TRUE(a >= request.min_value && a <= request.max_value) << a;
        // Both bound - a differences must fit in 64 bits for each value of the instance. When the
        // extreme family is given L = R = -9223372036854775808 this leaves room for no positive
        // value, since even a = 1 would take the difference below the lowest number.
        for (const std::int64_t bound : {instance.L, instance.R})
          ASSERT_TRUE(Wide{bound} - a >= lowest && Wide{bound} - a <= highest) << "bound " << bound << ", a " << a;
        if (family == "extreme" && (a <= lowest / 2 || a >= highest / 2)) extreme_reached_the_edge = true;
      }
      // Bounds that are not given default to plus and minus 100,000,000 for this family; the rows
      // that pass --L also pass --R, so testing for one option is enough.
      if (family == "random" && !given(arguments, "--L")) {
        EXPECT_EQ(instance.L, -100'000'000);
        EXPECT_EQ(instance.R, 100'000'000);
      }
      if (family == "equal") {
        for (const std::int64_t a : instance.values) EXPECT_EQ(a, instance.values[0]);
        // Without bounds every pair qualifies; with L = 20 > 2v = 14, none.
        EXPECT_EQ(certified::sumchain::model_answer("sumchain_segtree", instance), given(arguments, "--L") ? 1 : 40);
      }
      // The two models must disagree on this family: the segment tree's finds a chain of 2 and the
      // window's a chain of 1. That gap is what the compare tests rely on to obtain a difference
      // with a stated reason.
      if (family == "far-pair") {
        EXPECT_EQ(instance.L, 0);
        EXPECT_EQ(instance.R, 0);
        EXPECT_EQ(instance.values.back(), -5);
        EXPECT_EQ(certified::sumchain::model_answer("sumchain_segtree", instance), 2);
        EXPECT_EQ(certified::sumchain::model_answer("sumchain_window", instance), 1);
      }
      if (family == "extreme" && given(arguments, "--L")) {
        EXPECT_EQ(instance.L, lowest);
        EXPECT_EQ(instance.R, lowest);
      }

      const auto solved = tooling::run(solver_path("sumchain_segtree"), {}, text);
      EXPECT_TRUE(solved.exited(0)) << describe(solved);
      EXPECT_EQ(solved.out, certified::sumchain::model_output("sumchain_segtree", instance));
    }
  }
  EXPECT_TRUE(extreme_reached_the_edge) << "no extreme value within 2^62 of the 64-bit edge";
}

// The default seed, like the others, gives what the family's name promises:
// extreme bounds in order with chains longer than 1, loops at least one loop.
TEST(Gen, EverySeedGivesWhatTheFamilyPromises) {
  // The empty string stands for leaving --seed out, so the first round runs on the default seed
  // and the others on the one named. Only the options differ between rounds; the promises checked
  // are the same.
  for (const char* seed : {"", "2", "3", "4", "5"}) {
    SCOPED_TRACE(std::string("seed ") + (*seed ? seed : "by default"));
    const auto with_seed = [&](std::vector<std::string> arguments) {
      if (*seed) arguments.insert(arguments.end(), {"--seed", seed});
      return arguments;
    };
    const auto extreme = parse_sumchain(gen(with_seed({"sumchain", "extreme", "--n", "20"})));
    EXPECT_LE(extreme.L, extreme.R);
    EXPECT_GT(certified::sumchain::model_answer("sumchain_segtree", extreme), 1);
    // Three edges on twenty vertices are few enough that independent chance alone could produce no
    // loop, so this size shows whether the family makes certain of one.
    const auto loops = parse_bisplit(gen(with_seed({"bisplit", "loops", "--n", "20", "--m", "3"})));
    EXPECT_TRUE(std::any_of(loops.edges.begin(), loops.edges.end(), [](const auto& e) { return e.first == e.second; }))
        << tooling::to_text(loops);
  }
}

TEST(Gen, WritesAMillionEdges) {
  // One header line and a million edge lines make 1,000,001 newlines. The text is only counted,
  // not parsed, so this covers the size of the output and leaves the shape to the tests above.
  const auto text = gen({"bisplit", "random", "--n", "1000000", "--m", "1000000", "--seed", "5"});
  EXPECT_EQ(text.substr(0, text.find('\n')), "1000000 1000000");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1'000'001);
}

// ---------------------------------------------------------------------------
// gen: written as it is made

// 64-bit FNV-1a, enough to tell instances apart.
std::uint64_t fingerprint(const std::string& text) {
  // The cast keeps the result the same whether char is signed or not; a signed byte above 127
  // would otherwise be widened with ones in its upper bits before the XOR. The multiplication is
  // meant to wrap, which unsigned arithmetic defines as keeping the low 64 bits.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return hash;
}

// Splits on white space with no regard for quotes, so a request written as one string cannot carry
// an argument that is empty or contains a space.
std::vector<std::string> words_of(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// The length and fingerprint of what gen wrote for each request while it
// still built the whole instance in memory before writing it: every family,
// pieces of every size the writers cut, a path capped far below n (the
// short way through its shuffle), loops short enough to need their
// drawn loop.
TEST(Gen, WritesTheBytesItWroteWhenItHeldTheWholeInstance) {
  struct Case {
    std::string request;  // the problem, then gen's arguments
    std::size_t length;
    std::uint64_t fingerprint;
  };
  // These are recorded results, so any change to the order of draws, to a family or to the layout
  // shows here even if the new instance is just as valid. The lengths can be checked by hand for
  // small cases: "loops --n 1 --m 5" is "1 5" and five times "1 1", six lines of four bytes, 24 in
  // all. The chain capped at 77 has 9 bytes of header, then 8 lines of 4, one of 5 and 68 of 6,
  // together 454.
  const std::vector<Case> cases{
      {"bisplit random --n 1000 --m 20000 --seed 7", 155721, 0x5c80cedaab48a1f5ULL},
      {"bisplit bipartite --n 999 --m 20000 --seed 8", 155623, 0x964ee6d0f830d90dULL},
      {"bisplit triangles --n 50 --m 10000 --seed 9", 53342, 0xa09dad8fe94adbe8ULL},
      {"bisplit chain --n 10001", 97812, 0x8dd10ca5c52888cdULL},
      {"bisplit chain --n 10001 --m 77", 454, 0xcdff3201dd606ef5ULL},
      {"bisplit path --n 100000 --seed 3", 1177791, 0x8dc727d560164660ULL},
      {"bisplit path --n 100000 --m 5000 --seed 3", 58867, 0x8acef2416b1a9688ULL},
      {"bisplit path --n 1000000 --m 3000 --seed 5", 41361, 0x6dba93a223481fbaULL},
      {"bisplit path --n 2000000 --m 2 --seed 11", 38, 0x041afdb8c8acf865ULL},
      {"bisplit loops --n 300 --m 20000 --seed 4", 145595, 0xd73f74222fcb6e45ULL},
      {"bisplit loops --n 30 --m 4 --seed 6", 29, 0xf4c193b2c0fe0447ULL},
      {"bisplit loops --n 1 --m 5", 24, 0xad24804f0506f2c1ULL},
      {"sumchain random --n 20000 --seed 5", 207722, 0x749bb2ac3380923fULL},
      {"sumchain random --n 20000 --min -9 --max 9 --L -3 --R 3 --seed 6", 49490, 0x6912f56641d5ca3aULL},
      {"sumchain equal --n 20000 --seed 2", 220030, 0x91c87324276768b3ULL},
      {"sumchain far-pair --n 30000 --seed 12", 329993, 0xf6d34e9a744dc7f3ULL},
      {"sumchain extreme --n 20000 --seed 13", 403872, 0x95cd3cfcd311776aULL},
      {"sumchain extreme --n 16384 --seed 14", 267858, 0x87cc19a1171cf670ULL},
      {"sumchain extreme --n 300 --L 5 --R -7 --seed 15", 6148, 0x0a0d6c4824260a9cULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const std::string text = gen(words_of(c.request));
    EXPECT_EQ(text.size(), c.length);
    EXPECT_EQ(fingerprint(text), c.fingerprint);
  }
}

// The library's two forms of a family, written as made and held in memory,
// give the same instance and leave the Rng at the same draw, which stress
// relies on for its next case; a path capped short of n, found without
// shuffling all of 1..n, is the start of the whole path.
TEST(Gen, EveryFamilyHeldInMemoryIsWhatItWritesAndCappedPathsStartTheWholeOne) {
  // A fresh Rng is made for every instance, because gen also starts from the seed each time; one
  // carried over from the previous family would be at a later draw and give another instance.
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const auto& family : certified::bisplit::families()) {
      certified::Rng rng(seed);
      const auto instance = certified::bisplit::make_instance(family, 40, 300, rng);
      EXPECT_EQ(tooling::to_text(instance),
                gen({"bisplit", family, "--n", "40", "--m", "300", "--seed", std::to_string(seed)}))
          << family;
    }
    for (const auto& family : certified::sumchain::families()) {
      certified::Rng rng(seed);
      // The empty braces leave the optional settings unset, matching a gen call without those
      // options. The size has to be at least 1000 for far-pair, which refuses 999.
      const auto instance = certified::sumchain::make_instance(family, {1200, {}, {}, {}, {}}, rng);
      EXPECT_EQ(tooling::to_text(instance), gen({"sumchain", family, "--n", "1200", "--seed", std::to_string(seed)}))
          << family;
    }
    for (const int n : {2, 3, 16, 17, 100, 4099, 40000}) {
      certified::Rng whole_rng(seed);
      const auto whole = certified::bisplit::make_instance("path", n, std::nullopt, whole_rng);
      // One draw is taken after the whole path to record where its Rng stands. A capped path must
      // leave its own Rng at the same place, although it yields fewer edges.
      const std::uint64_t draw_after_whole = whole_rng.next();
      // The caps sit on both sides of n / 256 as well as at the small end and just short of the
      // whole path. For n = 40000 that means 154, 155 and 156 besides 0, 1, 2, 5 and 39998. For
      // short paths n / 256 is 0, which makes some entries negative, and those are skipped.
      for (const std::int64_t cap : {0, 1, 2, 5, n / 256 - 2, n / 256 - 1, n / 256, n - 2}) {
        if (cap < 0) continue;
        SCOPED_TRACE("path of " + std::to_string(n) + " capped at " + std::to_string(cap));
        certified::Rng rng(seed);
        const auto capped = certified::bisplit::make_instance("path", n, cap, rng);
        // A cap beyond the path has no effect, so n = 2 with cap 5 still has one edge. This must
        // be an ASSERT: std::equal below walks the whole path for as many edges as the capped one
        // has, and a capped path that was too long would make it read past the end.
        ASSERT_EQ(capped.edges.size(), static_cast<std::size_t>(std::min<std::int64_t>(cap, n - 1)));
        EXPECT_TRUE(std::equal(capped.edges.begin(), capped.edges.end(), whole.edges.begin()));
        EXPECT_EQ(rng.next(), draw_after_whole);
      }
    }
  }
}

// What the capped path leans on: every draw met again, last first, and the
// Rng back where it started.
TEST(Gen, TheDrawsOfTheRngCanBeMetAgainLastFirst) {
  // 0 and ~0 are the two ends of the seed range, where stepping the state back and forth is most
  // likely to wrap around.
  for (const std::uint64_t seed : {0ULL, 1ULL, 0x9e3779b97f4a7c15ULL, ~0ULL}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    certified::Rng rng(seed);
    // The copy is made before the first draw and keeps the starting state. After 5000 steps
    // forward and 5000 back, one draw from each shows that the two agree again, without needing
    // access to the state itself.
    certified::Rng start = rng;
    std::vector<std::uint64_t> draws(5000);
    for (auto& draw : draws) draw = rng.next();
    for (auto draw = draws.rbegin(); draw != draws.rend(); ++draw) ASSERT_EQ(rng.previous(), *draw);
    EXPECT_EQ(rng.next(), start.next());
  }
}

// gen's exit statuses beyond a usage error: an instance that cannot be
// written, at its first piece or its last, and memory that runs out for the
// families that hold their instance, end with one line and status 1, and the
// latter before any byte of the instance.
TEST(Gen, AnUnwritableOutputAndExhaustedMemoryAreStatus1WithOneLine) {
  struct Case {
    std::string request;
    bool full_output;  // standard output is /dev/full; otherwise under a 256 MiB address-space limit
    std::string err;
  };
  // The two small requests fail only when their last piece is written, while those with
  // 2,000,000,000 edges or values have to stop at the first failed write, or they would go on
  // making output for a very long time. The path and extreme rows ask for 2147483647 elements,
  // which cannot be held within 256 MiB even at one byte each.
  const std::vector<Case> cases{
      {"bisplit random --n 5 --m 3", true, "bisplit gen: cannot write standard output\n"},
      {"bisplit random --n 1000 --m 2000000000", true, "bisplit gen: cannot write standard output\n"},
      {"sumchain equal --n 1", true, "sumchain gen: cannot write standard output\n"},
      {"sumchain random --n 2000000000", true, "sumchain gen: cannot write standard output\n"},
      {"bisplit path --n 2147483647", false, "bisplit gen: out of memory\n"},
      {"sumchain extreme --n 2147483647", false, "sumchain gen: out of memory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
#ifdef SOLVERS_UNDER_ASAN
    // AddressSanitizer reserves far more address space than this limit leaves, so the memory cases
    // cannot run under it. The cases with a full output do not depend on the limit and still run.
    if (!c.full_output) continue;
#endif
    auto words = words_of(c.request);
    const std::string program = solver_path(words[0]);
    // words[0] first names the problem, from which the program's path is taken, and is then
    // overwritten with the subcommand; the order of these two steps matters.
    words[0] = "gen";
    tooling::Limits limits;
    limits.timeout_seconds = 120;
    tooling::Outcome outcome;
    if (c.full_output) {
      // Writes to /dev/full fail with "no space left on device", which gives a dependable write
      // error without filling a real disk.
      const std::string full = "/dev/full";
      outcome = tooling::run_with_descriptor(program, words, -1, limits, &full);
    } else {
      // The limit is in bytes: 256 << 20 is 268,435,456. Writing 256 as rlim_t makes the shift
      // happen in that type.
      limits.address_space = rlim_t{256} << 20;
      outcome = tooling::run(program, words, "", limits);
      EXPECT_EQ(outcome.out, "");
    }
    EXPECT_TRUE(outcome.exited(1)) << describe(outcome);
    EXPECT_EQ(outcome.err, c.err);
  }
}

// ---------------------------------------------------------------------------
// Usage errors

TEST(Tools, ArgumentsThatCannotBeFollowedGiveUsageAndExit2) {
  struct Case {
    std::string command;
    std::vector<std::string> arguments;  // the subcommand first
  };
  // Nearly all rows are complete commands with one thing wrong, so that the rejection can be
  // traced to that argument. Several sit just past a limit: 2147483648 is one more than a 32-bit
  // int holds, 999 one less than far-pair needs. Others are numbers that are fine alone but not
  // together, as --L -9223372036854775808 is with the default values, since subtracting a positive
  // value from it leaves the 64-bit range.
  const std::vector<Case> cases{
      {"bisplit", {}},
      {"bisplit", {"knapsack", "random", "--n", "3"}},
      {"bisplit", {"gen"}},
      {"bisplit", {"gen", "grid", "--n", "3", "--m", "2"}},
      {"bisplit", {"gen", "random", "--m", "2"}},
      {"bisplit", {"gen", "random", "--n", "5"}},
      {"bisplit", {"gen", "random", "--n", "x", "--m", "2"}},
      {"bisplit", {"gen", "random", "--n", "5", "--m", "2x"}},
      {"bisplit", {"gen", "random", "--n", "0", "--m", "1"}},
      {"bisplit", {"gen", "random", "--n", "5", "--m", "-1"}},
      {"bisplit", {"gen", "random", "--n", "2147483648", "--m", "1"}},
      {"bisplit", {"gen", "random", "--n", "1", "--m", "1"}},
      {"bisplit", {"gen", "bipartite", "--n", "1", "--m", "1"}},
      {"bisplit", {"gen", "triangles", "--n", "2", "--m", "3"}},
      {"bisplit", {"gen", "random", "--n", "5", "--m", "2", "--L", "3"}},
      {"bisplit", {"gen", "random", "--n", "5", "--m"}},
      {"bisplit", {"gen", "random", "--n", "5", "--m", "2", "--seed", "-1"}},
      {"sumchain", {"gen", "random", "--n", "-1"}},
      {"sumchain", {"gen", "random", "--n", "3", "--m", "3"}},
      {"sumchain", {"gen", "random", "--n", "3", "--min", "5", "--max", "4"}},
      {"sumchain", {"gen", "random", "--n", "3", "--L", "-9223372036854775808"}},
      {"sumchain", {"gen", "random", "--n", "3", "--R", "9223372036854775808"}},
      {"sumchain", {"gen", "equal", "--n", "3", "--min", "9223372036854775807", "--max", "9223372036854775807"}},
      {"sumchain", {"gen", "far-pair", "--n", "999"}},
      {"sumchain", {"gen", "far-pair", "--n", "1000", "--L", "0"}},
      {"sumchain", {"gen", "extreme", "--n", "3", "--min", "0"}},
      {"bisplit", {"compare"}},
      {"sumchain", {"compare", "values.txt", "--timeout=-1"}},
      {"bisplit", {"comapre", "instance.txt"}},
      {"bisplit", {"compare", "--timeout", "0", "instance.txt"}},
      {"bisplit", {"compare", "--timeout", "soon", "instance.txt"}},
      {"bisplit", {"compare", "--solver", "bisplit_fast=/bin/true", "instance.txt"}},
      {"bisplit", {"compare", "--solver", "sumchain_window=/bin/true", "instance.txt"}},
      {"bisplit", {"compare", "--solver", "bisplit_dsu", "instance.txt"}},
      {"bisplit", {"compare", "--verbose", "instance.txt"}},
      {"bisplit", {"compare", "--solvers", "bisplit_dsuu", "instance.txt"}},
      {"bisplit", {"compare", "--skip", "", "instance.txt"}},
      {"bisplit", {"compare", "--memory-limit", "lots", "instance.txt"}},
      {"bisplit", {"compare", "--format", "xml", "instance.txt"}},
      {"bisplit", {"compare", "--jobs", "many", "instance.txt"}},
      {"bisplit", {"stress", "--jobs", "0"}},
      {"sumchain", {}},
      {"bisplit", {"stress", "graph"}},
      {"bisplit", {"stress", "--cases", "0"}},
      {"bisplit", {"stress", "--cases", "many"}},
      {"sumchain", {"stress", "--max-n", "0"}},
      {"sumchain", {"stress", "--seed"}},
      {"sumchain", {"stress", "--solver", "bisplit_dsu=/bin/true"}},
      {"sumchain", {"stress", "--quick"}},
  };
  const std::vector<std::string> subcommands{"gen", "compare", "stress", "explain", "check"};
  for (const auto& [command, arguments] : cases) {
    SCOPED_TRACE(command + " " + ::testing::PrintToString(arguments));
    const auto outcome = run_program(command, arguments);
    // The prefix of the message depends on how far the command line was understood. With a known
    // subcommand both lines name it, as in "bisplit gen: " and "usage: bisplit gen "; with
    // "comapre" or no argument they name the program alone. explain and check are in the list
    // because they are subcommands too.
    const bool known = !arguments.empty() &&
                       std::find(subcommands.begin(), subcommands.end(), arguments[0]) != subcommands.end();
    const std::string program = known ? command + " " + arguments[0] : command;
    EXPECT_TRUE(outcome.exited(2)) << describe(outcome);
    EXPECT_EQ(outcome.out, "");
    // rfind with position 0 can only match at the very start, so this tests for a prefix without
    // searching the rest of the line.
    EXPECT_EQ(outcome.first_err_line().rfind(program + ": ", 0), 0U) << outcome.err;
    EXPECT_NE(outcome.err.find("\nusage: " + program + " "), std::string::npos) << outcome.err;
  }
}

// ---------------------------------------------------------------------------
// stress

// A block split solver that is wrong on purpose: bisplit_dsu's answer plus 1
// whenever m >= 3.
std::string off_by_one_from_three_edges(const ScratchDirectory& scratch) {
  // The shell strips the trailing newline in $(cat), so printf puts one back before the real
  // solver reads the instance. The unquoted `set -- $input` splits the text into words, which
  // makes $2 the edge count m. A failure of the real solver is passed on as status 1 instead of
  // being turned into a number. The triangle "3 3" has the right answer 2, and the script prints
  // 3.
  return scratch.file("off_by_one.sh",
                      "#!/bin/sh\n"
                      "input=$(cat)\n"
                      "answer=$(printf '%s\\n' \"$input\" | '" + solver_path("bisplit_dsu") + "') || exit 1\n"
                      "set -- $input\n"
                      "if [ \"$2\" -ge 3 ]; then answer=$((answer + 1)); fi\n"
                      "echo \"$answer\"\n",
                      true);
}

// The answer is part of the file name, so scripts with different answers can live in one scratch
// directory. It is put into the script unquoted, which suits the plain numbers used here.
std::string always_prints(const ScratchDirectory& scratch, const std::string& answer) {
  return scratch.file("prints_" + answer + ".sh", "#!/bin/sh\necho " + answer + "\n", true);
}

// The report's parts: the headline, the minimal instance, the two outputs.
struct StressReport {
  std::string headline, instance, expected, actual;
};

// Walks the report from top to bottom: the headline, an optional "minimal instance" line that is
// skipped, instance lines up to "expected output: ", then the two outputs. Each step first checks
// that a line is left, so a short or unexpected report gives empty parts rather than a crash. The
// instance gets its newlines back, ready for parse_bisplit. Lines after the actual output are not
// kept.
StressReport parse_report(const std::string& out) {
  StressReport report;
  const auto lines = lines_of(out);
  std::size_t i = 0;
  if (i < lines.size()) report.headline = lines[i++];
  if (i < lines.size() && lines[i].rfind("minimal instance", 0) == 0) ++i;
  for (; i < lines.size() && lines[i].rfind("expected output: ", 0) != 0; ++i) report.instance += lines[i] + "\n";
  if (i < lines.size()) report.expected = lines[i++];
  if (i < lines.size()) report.actual = lines[i++];
  return report;
}

TEST(Stress, CatchesAndShrinksASolverThatIsWrongFromThreeEdges) {
  const ScratchDirectory scratch;
  const std::string broken = off_by_one_from_three_edges(scratch);
  const std::vector<std::string> arguments{"bisplit", "--cases", "200", "--seed", "7",
                                           "--solver", "bisplit_dsu=" + broken};
  const auto outcome = run_tool("stress", arguments);
  ASSERT_TRUE(outcome.exited(1)) << describe(outcome);
  const auto report = parse_report(outcome.out);
  EXPECT_EQ(report.headline.rfind("bisplit stress: bisplit_dsu fails on case ", 0), 0U) << outcome.out;
  EXPECT_NE(report.headline.find(" of seed 7"), std::string::npos) << outcome.out;

  // Exactly three edges are left, since with one fewer the script is right,
  // and n is lowered to the vertices they use, numbered from 1.
  const auto minimal = parse_bisplit(report.instance);
  EXPECT_EQ(minimal.edges.size(), 3U) << outcome.out;
  // The instance comes from the output under test, so a negative n is raised to 0 before it is
  // used as a size; converted to size_t it would ask for an enormous vector.
  std::vector<bool> used(static_cast<std::size_t>(std::max(minimal.n, 0)) + 1, false);
  for (const auto& [u, v] : minimal.edges) {
    ASSERT_TRUE(u >= 1 && u <= minimal.n && v >= 1 && v <= minimal.n) << report.instance;
    used[static_cast<std::size_t>(u)] = used[static_cast<std::size_t>(v)] = true;
  }
  // Counting starts behind slot 0, which belongs to no vertex. The count equals n only if every
  // vertex from 1 to n is an end of some edge, that is, if no unused vertex was left in and the
  // numbering has no gaps.
  EXPECT_EQ(std::count(used.begin() + 1, used.end(), true), minimal.n) << report.instance;
  const auto right = certified::bisplit::model_answer("bisplit_dsu", minimal);
  EXPECT_EQ(report.expected, "expected output: \"" + std::to_string(right) + "\\n\", exit 0");
  EXPECT_EQ(report.actual, "actual output:   \"" + std::to_string(right + 1) + "\\n\", exit 0");

  // The parallel runs do not change what is reported.
  EXPECT_EQ(run_tool("stress", arguments).out, outcome.out);
}

TEST(Stress, ShrinksASumchainSolverThatAlwaysPrintsOneDownToNoValues) {
  const ScratchDirectory scratch;
  // Printing 1 is wrong for the empty sequence, whose answer is 0, so shrinking can remove every
  // value and the solver still fails. The minimal instance is then a header starting with "0 " and
  // an empty line; its bounds are left unchecked.
  const auto outcome =
      run_tool("stress", {"sumchain", "--cases", "100", "--seed", "3", "--solver",
                          "sumchain_bounds=" + always_prints(scratch, "1")});
  ASSERT_TRUE(outcome.exited(1)) << describe(outcome);
  const auto report = parse_report(outcome.out);
  EXPECT_EQ(report.headline.rfind("sumchain stress: sumchain_bounds fails on case ", 0), 0U) << outcome.out;
  EXPECT_EQ(report.instance.rfind("0 ", 0), 0U) << outcome.out;
  EXPECT_EQ(report.expected, "expected output: \"0\\n\", exit 0");
  EXPECT_EQ(report.actual, "actual output:   \"1\\n\", exit 0");
}

TEST(Stress, ARightAnswerWithAnythingOnStandardErrorFails) {
  const ScratchDirectory scratch;
  // The script writes its warning and then becomes the real solver through exec, so standard
  // output and exit status are both right and standard error is the only thing to object to. As
  // that happens on any instance, the first case fails and shrinks down to one vertex without
  // edges.
  const std::string noisy = scratch.file(
      "noisy.sh", "#!/bin/sh\necho warning >&2\nexec '" + solver_path("bisplit_recheck") + "'\n", true);
  const auto outcome = run_tool("stress", {"bisplit", "--cases", "20", "--solver", "bisplit_recheck=" + noisy});
  ASSERT_TRUE(outcome.exited(1)) << describe(outcome);
  const auto report = parse_report(outcome.out);
  EXPECT_EQ(report.headline, "bisplit stress: bisplit_recheck fails on case 1 of seed 1");
  EXPECT_EQ(report.instance, "1 0\n");
  EXPECT_EQ(report.expected, "expected output: \"1\\n\", exit 0");
  EXPECT_EQ(report.actual, "actual output:   \"1\\n\", exit 0");
  EXPECT_NE(outcome.out.find("\nstandard error:  \"warning\"\n"), std::string::npos) << outcome.out;
}

TEST(Stress, TheRealSolversMatchTheirModels) {
  const std::vector<std::pair<std::string, std::string>> runs{{"bisplit", "150"}, {"sumchain", "400"}};
  for (const auto& [problem, cases] : runs) {
    // The counterpart of the tests with broken solvers: without it, a stress that rejected
    // everything would pass them. The message must name all four solvers and the exact number of
    // cases asked for, so a run that stopped early does not count.
    const auto outcome = run_tool("stress", {problem, "--cases", cases, "--seed", "11"});
    EXPECT_TRUE(outcome.exited(0)) << describe(outcome);
    EXPECT_EQ(outcome.out, std::string(problem).append(" stress: ").append(cases).append(
                               " cases from seed 11, all 4 solvers match their models\n"));
    EXPECT_EQ(outcome.err, "");
  }
}

// Under an address-space limit that leaves no room for a thread's stack and
// allocator arena for every job, the cases run on the threads there is room
// for (stress ended with "terminate called without an active exception").
TEST(Stress, UnderAMemoryLimitTheCasesRunOnTheThreadsThereIsRoomFor) {
#ifdef SOLVERS_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit these tests set";
#endif
  tooling::Limits limits;
  limits.timeout_seconds = 120;
  for (const std::string problem : {"bisplit", "sumchain"}) {
    // The path given after the script becomes $0, which saves quoting it inside the script. ulimit
    // -v counts in KiB, so 262144 is 256 MiB, and && keeps the tool from running without the limit
    // if it cannot be set. With stacks of 8 MiB, a common default, 64 threads would ask for 512
    // MiB.
    const auto outcome = tooling::run(
        "/bin/sh", {"-c", "ulimit -v 262144 && exec \"$0\" stress --cases 40 --jobs 64", solver_path(problem)}, "",
        limits);
    EXPECT_TRUE(outcome.exited(0)) << describe(outcome);
    EXPECT_EQ(outcome.out, problem + " stress: 40 cases from seed 1, all 4 solvers match their models\n");
    EXPECT_EQ(outcome.err, "");
  }
}

// A fake solver that appends "PID PARENT" to `record` and then sleeps as that
// same process, for the runs a budget or a signal must end.
std::string sleeper(const ScratchDirectory& scratch, const std::string& record) {
  // exec replaces the shell without changing its process id, so the number recorded through $$ is
  // that of the sleep itself. The line is appended, since several runs may start at once and share
  // the record.
  return scratch.file("sleeper.sh", "#!/bin/sh\necho $$ $PPID >> '" + record + "'\nexec sleep 300\n", true);
}

// Whether `out` is `expected` with "{count}", if it holds one, a positive
// decimal number.
bool matches_with_count(const std::string& out, const std::string& expected) {
  // Without the placeholder the two texts must be equal. With it, the text before and after must
  // match and what lies between is the number: for "ran {count} cases" and "ran 12 cases" the
  // prefix has 4 characters and the suffix 6, which leaves 2 of the 12, "12".
  const std::string mark = "{count}";
  const auto at = expected.find(mark);
  if (at == std::string::npos) return out == expected;
  const std::string after = expected.substr(at + mark.size());
  // The length is tested first. It makes sure that prefix and suffix do not overlap in a short
  // text and that at least one character is left between them, which count[0] below relies on.
  if (out.size() < at + after.size() + 1 || out.compare(0, at, expected, 0, at) != 0 ||
      out.compare(out.size() - after.size(), after.size(), after) != 0)
    return false;
  const std::string count = out.substr(at, out.size() - after.size() - at);
  // Ruling out a leading 0 rejects the number 0 as well as padded ones, so a report of "0 cases"
  // does not pass.
  return count[0] != '0' && count.find_first_not_of("0123456789") == std::string::npos;
}

TEST(Stress, TheBudgetEndsTheRunsAndTheCapsSkipWhatIsTooLargeToCheckQuickly) {
  const ScratchDirectory scratch;
  const std::string slow = sleeper(scratch, scratch.path("pids"));
  const std::string all_match = ", all 4 solvers match their models\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
    int status = 0;
  };
  // The skip counts belong to the cases that these seeds produce under these caps, so a change to
  // how stress draws its cases or to a cap moves them. Runs with a time budget cannot promise a
  // number and use the placeholder instead; a budget that ends before any case is judged must give
  // status 1, not an empty success.
  const std::vector<Case> cases{
      // Long enough for a first case on a loaded machine under the sanitizers.
      {"only a budget", {"bisplit", "--time", "3"},
       "bisplit stress: {count} cases from seed 1 in the 3 s budget" + all_match},
      // A budget that ends before one case is judged passes nothing.
      {"a budget that ends the runs", {"bisplit", "--cases", "50", "--time", "0.5", "--solver", "bisplit_recheck=" + slow},
       "bisplit stress: no case was judged in the 0.5 s budget, so none passed\n"
       "bisplit_recheck on case 1 was still running when it ended\n", 1},
      {"a budget over before the first case", {"sumchain", "--time", "1e-9"},
       "sumchain stress: no case was judged in the 1e-09 s budget, so none passed\n", 1},
      {"caps", {"bisplit", "--cases", "20", "--max-n", "3000"},
       "bisplit stress: 20 cases from seed 1" + all_match +
           "all 4 solvers skipped 15 cases with m (n + m) above 2,000,000, the models' cost O(m (n + m))\n"
           "bisplit_interval skipped 2 cases with m^2 (n + m) above 100,000,000, its cost O(m^2 (n + m))\n"},
      {"the sum chain's cap", {"sumchain", "--cases", "30", "--max-n", "20000", "--seed", "2"},
       "sumchain stress: 30 cases from seed 2" + all_match +
           "all 4 solvers skipped 20 cases with n above 5000, the models' cost O(n^2)\n"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string mark = new_mark();
    const auto outcome = run_marked(mark, "stress", each.arguments);
    EXPECT_TRUE(outcome.exited(each.status)) << describe(outcome);
    EXPECT_TRUE(matches_with_count(outcome.out, each.out)) << outcome.out;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(left_behind(mark), std::vector<pid_t>{}) << "runs the budget ended outlived stress";
  }
}

// A run is one of a case: every process it starts ends with it, a run killed
// at a limit fails its case with that limit said, and the runs at once are
// as many as the CPUs stress may use unless --jobs says otherwise.
TEST(Stress, OwnsEveryProcessOfARunAndFailsARunKilledAtALimit) {
  const ScratchDirectory scratch;
  const std::string all_match = ", all 4 solvers match their models\n";
  // Counts the runs at once in a directory of its own, then answers.
  const std::string counted = scratch.file(
      "counted.sh",
      "#!/bin/sh\nmkdir \"$RUNS/$$\"\nls \"$RUNS\" | wc -l >> \"$RUNS.seen\"\nsleep 0.05\nrmdir \"$RUNS/$$\"\n"
      "exec \"$SOLVER\"\n",
      true);
  // The script's mkdir makes only the last level, so the directory above it must exist before the
  // first run.
  std::filesystem::create_directory(scratch.path("runs"));
  struct Case {
    const char* name;
    std::vector<std::string> command;  // before the problem's command, e.g. taskset
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int status;
    std::vector<std::string> lines;  // of standard output; "{any}" matches any line
  };
  // The flood's last line holds a byte count that varies from run to run, hence "{any}" there and
  // the separate checks further down. That solver is wrong on any instance, so its 21 edges shrink
  // to none. all_match ends in a newline, which is cut off because these lines are compared
  // without one.
  const std::vector<Case> cases{
      {"a solver that leaves processes behind", {}, {"bisplit", "--cases", "20", "--solver",
       "bisplit_dsu=" + fixture("leaves_processes.sh")}, {"SOLVER=" + solver_path("bisplit_dsu")}, 0,
       {"bisplit stress: 20 cases from seed 1" + all_match.substr(0, all_match.size() - 1)}},
      {"a flood of output", {}, {"bisplit", "--cases", "5", "--solver", "bisplit_dsu=" + fixture("flood.sh")}, {}, 1,
       {"bisplit stress: bisplit_dsu fails on case 1 of seed 1", "minimal instance (0 edges, shrunk from 21):", "1 0",
        "expected output: \"1\\n\", exit 0", "{any}"}},
      {"one CPU, one run at a time", {"/usr/bin/taskset", "-c", "0"}, {"sumchain", "--cases", "12", "--solver",
       "sumchain_bounds=" + counted}, {"SOLVER=" + solver_path("sumchain_bounds"), "RUNS=" + scratch.path("runs")},
       0, {"sumchain stress: 12 cases from seed 1" + all_match.substr(0, all_match.size() - 1)}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string mark = new_mark();
    auto environment = each.environment;
    std::vector<std::string> arguments = each.arguments;
    if (!each.command.empty()) {
      // The command runs the tool: env -> taskset -> PROBLEM stress ...
      environment.insert(environment.end(), each.command.begin(), each.command.end());
    }
    const auto outcome = run_marked(mark, "stress", arguments, environment);
    EXPECT_TRUE(outcome.exited(each.status)) << describe(outcome);
    EXPECT_EQ(outcome.err, "");
    const auto lines = lines_of(outcome.out);
    EXPECT_EQ(lines.size(), each.lines.size()) << outcome.out;
    // The size check above does not stop the test, so the loop goes no further than the shorter of
    // the two lists.
    for (std::size_t i = 0; i < std::min(lines.size(), each.lines.size()); ++i)
      if (each.lines[i] != "{any}") {
        EXPECT_EQ(lines[i], each.lines[i]);
      }
    EXPECT_EQ(left_behind(mark), std::vector<pid_t>{}) << "processes of the run outlived it";
    if (std::string(each.name) == "a flood of output" && !lines.empty()) {
      EXPECT_EQ(lines.back().rfind("actual output:   \"3\\n3\\n", 0), 0U) << outcome.out;
      EXPECT_NE(lines.back().find("\"... ("), std::string::npos) << outcome.out;
      EXPECT_NE(lines.back().find(" bytes), output limit, killed past 64 MiB of output"), std::string::npos)
          << outcome.out;
    }
  }
  // One line per run was appended, so `runs` counts them: 12 cases, each with one run of the
  // replaced solver. Checking that number matters because `most` would also be small if the script
  // had hardly been used.
  std::ifstream seen(scratch.path("runs.seen"));
  std::size_t most = 0, runs = 0;
  for (std::size_t count = 0; seen >> count; ++runs) most = std::max(most, count);
  EXPECT_EQ(runs, 12U);
  EXPECT_EQ(most, 1U) << "runs at once on one CPU";
}

// ---------------------------------------------------------------------------
// compare

// One instance of compare's text table: the mark on its line, each row's
// cells by the header's columns (right-aligned under the solvers' names), and
// the lines that follow the rows ("SOLVER said ...").
struct Block {
  bool found = false;
  std::string mark;
  std::map<std::string, std::vector<std::string>> cells;  // "answer" -> one per solver
  std::vector<std::string> notes;

  std::vector<std::string> row(const std::string& label) const {
    const auto at = cells.find(label);
    return at == cells.end() ? std::vector<std::string>{} : at->second;
  }
};

// Reads one instance's part of the text table back into cells. A column is known by where its
// solver's name ends in the header, because the cells are right-aligned under the names. If the
// file has no line of its own the block comes back with `found` false.
Block block_of(const std::string& out, const std::string& file) {
  Block block;
  const auto lines = lines_of(out);
  if (lines.empty()) return block;
  std::vector<std::size_t> ends;  // where each column ends in the header
  // The search starts behind the 8 letters of "instance". In "instance      bisplit_dsu
  // bisplit_dsu_full" the first name ends at 25 and the second at 43. The last name has no space
  // after it, so the end of the line is used instead.
  for (std::size_t at = lines[0].find_first_not_of(' ', 8); at != std::string::npos && at < lines[0].size();) {
    const std::size_t end = std::min(lines[0].find(' ', at), lines[0].size());
    ends.push_back(end);
    at = lines[0].find_first_not_of(' ', end);
  }
  std::size_t i = 1;
  while (i < lines.size() && lines[i] != file && lines[i].rfind(file + "   ", 0) != 0) ++i;
  if (i == lines.size()) return block;
  block.found = true;
  // A mark stands three spaces behind the file name, which is also how the line was recognised, so
  // a longer name that merely begins with this one is not taken for it.
  if (lines[i] != file) block.mark = lines[i].substr(file.size() + 3);
  for (++i; i < lines.size() && lines[i].rfind("  ", 0) == 0; ++i) {
    // The label ends at the first double space, not at the first space, because labels such as
    // "wall s" contain a single one. When there is no double space the rest of the line is taken;
    // it then matches no label and becomes a note.
    const std::string label = lines[i].substr(2, lines[i].find("  ", 2) - 2);
    if (label != "answer" && label != "verdict" && label != "wall s" && label != "cpu s" && label != "peak MiB") {
      block.notes.push_back(lines[i].substr(2));
      continue;
    }
    // Cells begin at column 10: two spaces of indent and 8 characters for the widest label, "peak
    // MiB". Each later cell begins where the one before it ended, so a cell may be wider than its
    // own text. A line that ends too early gives empty cells.
    std::size_t start = 10;
    for (const std::size_t end : ends) {
      std::string cell = end <= lines[i].size() ? lines[i].substr(start, end - start) : "";
      cell.erase(0, cell.find_first_not_of(' '));
      block.cells[label].push_back(cell);
      start = end;
    }
  }
  return block;
}

std::string joined(const std::vector<std::string>& cells) {
  std::string text;
  for (const auto& cell : cells) text += (text.empty() ? "" : "|") + cell;
  return text;
}

// The last two lines: the verdicts counted, the instances summed up.
std::pair<std::string, std::string> summary_of(const std::string& out) {
  const auto lines = lines_of(out);
  if (lines.size() < 2) return {"", ""};
  return {lines[lines.size() - 2], lines.back()};
}

TEST(Compare, MarksEachDifferenceAsStatedOrNot) {
  const ScratchDirectory scratch;
  const std::string off_by_one = off_by_one_from_three_edges(scratch);
  const std::string real_dsu = solver_path("bisplit_dsu");
  const std::vector<std::string> others_as_dsu{"--solver", "bisplit_dsu_full=" + real_dsu, "--solver",
                                               "bisplit_recheck=" + real_dsu, "--solver",
                                               "bisplit_interval=" + real_dsu};
  struct Case {
    const char* name;
    std::string problem, instance;
    std::vector<std::string> solvers;  // --solver arguments
    std::string mark;                  // on the instance's line; "" for none
    int status;
    std::string verdicts;              // by the header's columns
  };
  // Verdicts are listed in column order. The wrong solvers are chosen so that a reason is present
  // but does not fit: m = 0 explains bisplit_interval and not a broken bisplit_dsu, and a far pair
  // explains a sumchain_window that prints less than 2 but not one that prints 3. The equal
  // instance with n = 999 and the far pair with n = 1000 lie on the two sides of the window limit.
  const std::vector<Case> cases{
      {"all agree", "bisplit", "3 6\n1 2\n2 3\n3 1\n1 2\n2 3\n3 1\n", {}, "", 0, "agrees|agrees|agrees|agrees"},
      {"loop", "bisplit", "3 3\n1 2\n2 2\n2 3\n", {}, "stated: a loop in the instance", 0,
       "stated|agrees|agrees|stated"},
      {"m = 0", "bisplit", "5 0\n", {}, "stated: m = 0", 0, "agrees|agrees|agrees|stated"},
      {"vertex 0 is outside the format", "bisplit", "3 1\n0 1\n", {},
       "stated: outside the format: edge 1 has a vertex outside 1..n", 0, "stated|agrees|stated|stated"},
      {"far pair", "sumchain", gen({"sumchain", "far-pair", "--n", "1000"}), {},
       "stated: n >= 1000, beyond sumchain_window's windows", 0, "agrees|agrees|agrees|stated"},
      {"n = 999 is inside the windows", "sumchain", gen({"sumchain", "equal", "--n", "999"}), {}, "", 0,
       "agrees|agrees|agrees|agrees"},
      // Wrong on purpose: each below breaks only what no reason covers.
      {"off by one", "bisplit", "3 6\n1 2\n2 3\n3 1\n1 2\n2 3\n3 1\n",
       {"--solver", "bisplit_dsu=" + off_by_one}, "UNSTATED", 1, "differs|agrees|agrees|agrees"},
      {"m = 0 excuses bisplit_interval only", "bisplit", "5 0\n",
       {"--solver", "bisplit_dsu=" + always_prints(scratch, "0")}, "UNSTATED", 1, "differs|agrees|agrees|stated"},
      {"sumchain_window may only print less", "sumchain", gen({"sumchain", "far-pair", "--n", "1000"}),
       {"--solver", "sumchain_window=" + always_prints(scratch, "3")}, "UNSTATED", 1, "agrees|agrees|agrees|differs"},
      {"n < 1000 excuses no window", "sumchain", "3 10 10\n4 100 6\n",
       {"--solver", "sumchain_window=" + always_prints(scratch, "1")}, "UNSTATED", 1, "agrees|agrees|agrees|differs"},
      // Runs that all reject the instance alike agree: no reason needed.
      {"rejected alike", "bisplit", "3 x\n", {}, "", 0, "agrees|agrees|agrees|agrees"},
      {"an error", "sumchain", "3 10 10\n4 100 6\n",
       {"--solver", "sumchain_hashed=" + scratch.file("fails.sh", "#!/bin/sh\nexit 1\n", true)}, "UNSTATED", 1,
       "agrees|failed|agrees|agrees"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // Every case writes the same file name again, so the instance on disk is the current one and a
    // case must be finished with it before the next begins.
    const std::string file = scratch.file("instance.txt", each.instance);
    std::vector<std::string> arguments{each.problem};
    arguments.insert(arguments.end(), each.solvers.begin(), each.solvers.end());
    arguments.push_back(file);
    const auto outcome = run_tool("compare", arguments);
    EXPECT_TRUE(outcome.exited(each.status)) << describe(outcome);
    EXPECT_EQ(outcome.err, "");
    const Block block = block_of(outcome.out, file);
    ASSERT_TRUE(block.found) << outcome.out;
    EXPECT_EQ(block.mark, each.mark) << outcome.out;
    EXPECT_EQ(joined(block.row("verdict")), each.verdicts) << outcome.out;
    // The two flags exclude each other and are printed through std::to_string as 0 or 1, which
    // gives the expected counts for a report on a single instance.
    const bool stated = each.mark.rfind("stated", 0) == 0, unstated = each.mark == "UNSTATED";
    EXPECT_EQ(summary_of(outcome.out).second, "1 instance: " + std::to_string(stated) + " with a stated difference, " +
                                                  std::to_string(unstated) + " with an unstated one");
  }
  // Off by one with the other three solvers all bisplit_dsu: the one
  // difference is the broken one's.
  const std::string file = scratch.file("six_edges.txt", "3 6\n1 2\n2 3\n3 1\n1 2\n2 3\n3 1\n");
  std::vector<std::string> arguments{"bisplit", "--solver", "bisplit_dsu=" + off_by_one};
  arguments.insert(arguments.end(), others_as_dsu.begin(), others_as_dsu.end());
  arguments.push_back(file);
  const auto outcome = run_tool("compare", arguments);
  EXPECT_TRUE(outcome.exited(1)) << describe(outcome);
  const Block block = block_of(outcome.out, file);
  // Six edges are enough for the script to add one to the right answer 3, and the other three
  // columns, now all the same program, show 3.
  EXPECT_EQ(joined(block.row("answer")), "4|3|3|3") << outcome.out;
  EXPECT_EQ(joined(block.row("verdict")), "differs|agrees|agrees|agrees") << outcome.out;
  EXPECT_EQ(block.mark, "UNSTATED") << outcome.out;
  EXPECT_EQ(summary_of(outcome.out).first, "runs: agrees 3, differs 1");
}

TEST(Compare, PrintsOneBlockPerFileAndLeavesRunsOverTheTimeLimitOut) {
  const ScratchDirectory scratch;
  // The sleep must outlast the limit of 3 seconds by a wide margin, so that the run is ended by
  // compare and not by itself.
  const std::string slow = scratch.file("slow.sh", "#!/bin/sh\nexec sleep 30\n", true);
  const std::string triangle = scratch.file("triangle.txt", "3 3\n1 2\n2 3\n3 1\n");
  const std::string loop = scratch.file("loop.txt", "1 1\n1 1\n");
  for (const char* option : {"--time-limit", "--timeout"}) {
    SCOPED_TRACE(option);
    const auto outcome =
        // Long enough for the real solvers under the sanitizers on a loaded machine.
        run_tool("compare", {"bisplit", option, "3", "--solver", "bisplit_recheck=" + slow, triangle, loop});
    EXPECT_TRUE(outcome.exited(1)) << describe(outcome);
    const auto lines = lines_of(outcome.out);
    // One header line, two blocks of six lines (the file and its five rows) and two summary lines
    // make 15. The same sum gives 9 for one instance, the number used in the tests further down.
    ASSERT_EQ(lines.size(), 15U) << outcome.out;
    EXPECT_EQ(lines[0], "instance      bisplit_dsu  bisplit_dsu_full  bisplit_recheck  bisplit_interval");
    for (const auto& line : lines) EXPECT_LE(line.size(), 80U) << line;
    const Block triangle_block = block_of(outcome.out, triangle);
    EXPECT_EQ(triangle_block.mark, "");
    EXPECT_EQ(joined(triangle_block.row("answer")), "2|2|killed|2") << outcome.out;
    EXPECT_EQ(joined(triangle_block.row("verdict")), "agrees|agrees|time limit|agrees") << outcome.out;
    for (const char* label : {"wall s", "cpu s", "peak MiB"}) {
      ASSERT_EQ(triangle_block.row(label).size(), 4U) << label;
      for (const auto& cell : triangle_block.row(label))
        EXPECT_TRUE(!cell.empty() && cell.find_first_not_of("0123456789.") == std::string::npos) << label << cell;
    }
    EXPECT_GE(std::stod(triangle_block.row("wall s")[2]), 3.0) << outcome.out;
    const Block loop_block = block_of(outcome.out, loop);
    EXPECT_EQ(loop_block.mark, "stated: a loop in the instance") << outcome.out;
    // The two files and four solvers make eight runs: each file loses one to the time limit, the
    // loop makes one more stated, and five agree. A run over the limit adds to neither difference
    // count, yet the exit status is still 1.
    EXPECT_EQ(summary_of(outcome.out), std::make_pair(std::string("runs: agrees 5, stated 1, time limit 2"),
                                                      std::string("2 instances: 1 with a stated difference, 0 with an "
                                                                  "unstated one")));
  }
}

// compare on every kind of file and on runs that fail, hang or use too much
// memory: the status, standard error, the block's answers, verdicts and
// notes, and the summary.
TEST(Compare, ReadsEveryKindOfFileOnceAndShowsEveryFailure) {
  const ScratchDirectory scratch;
  // Every process of every row carries the mark, so that none may be left.
  const std::string mark = new_mark();
  const std::string compare = "RUN_MARK=" + mark + " '" + solver_path("bisplit") + "' compare ";
  const std::string triangle = "printf '3 3\n1 2\n2 3\n3 1\n'";
  const std::string file = scratch.file("triangle.txt", "3 3\n1 2\n2 3\n3 1\n");
  const std::string slow = scratch.file("slow.sh", "#!/bin/sh\nexec sleep 30\n", true);
  // The message has 8 bytes up to and including the tab and then 120 letters, 128 in all, as the
  // note must say. Shown, the tab takes two characters as \t, so the cut after 40 characters
  // leaves room for 9 and 31 letters. The second line of the message must not appear.
  const std::string long_message = "broken:\t" + std::string(120, 'x');
  const std::string broken = scratch.file(
      "broken.sh", "#!/bin/sh\nprintf '" + long_message + "\\nthe second line\\n' >&2\nexit 3\n", true);
  // 50 MiB written, so touched, by dd (another process than the script),
  // then an answer.
  const std::string greedy = scratch.file(
      "greedy.sh", "#!/bin/sh\ndd if=/dev/zero of=/dev/null bs=50M count=1 status=none || exit 1\necho 2\n", true);
  const std::string agree = "1 instance: 0 with a stated difference, 0 with an unstated one";
  struct Case {
    const char* name;
    // bash and not sh, because process substitution, <( ... ), is not part of the plain shell
    // language.
    std::string command;  // for /bin/bash -c
    int status;
    std::string err;
    std::string answers, verdicts, note, runs;  // all "" when nothing goes to standard output
    std::string summary;
  };
  const std::vector<Case> cases{
      {"process substitution", compare + "<(" + triangle + ")", 0, "", "2|2|2|2", "agrees|agrees|agrees|agrees", "",
       "runs: agrees 4", agree},
      {"a pipe as -", triangle + " | " + compare + "-", 0, "", "2|2|2|2", "agrees|agrees|agrees|agrees", "",
       "runs: agrees 4", agree},
      {"a pipe as /dev/stdin", triangle + " | " + compare + "/dev/stdin", 0, "", "2|2|2|2",
       "agrees|agrees|agrees|agrees", "", "runs: agrees 4", agree},
      {"a regular file as -", compare + "- < '" + file + "'", 0, "", "2|2|2|2", "agrees|agrees|agrees|agrees", "",
       "runs: agrees 4", agree},
      {"a directory", compare + "'" + scratch.path("") + "'", 2,
       "bisplit compare: cannot read " + scratch.path("") + ": Is a directory\n", "", "", "", "", ""},
      {"a missing file", compare + "/nonexistent/instance.txt", 2,
       "bisplit compare: cannot read /nonexistent/instance.txt: No such file or directory\n", "", "", "", "", ""},
      {"over the time limit", compare + "--time-limit 2 --solver bisplit_recheck=" + slow + " '" + file + "'", 1, "",
       "2|2|killed|2", "agrees|agrees|time limit|agrees", "", "runs: agrees 3, time limit 1", agree},
      {"a failing solver", compare + "--solver bisplit_recheck=" + broken + " '" + file + "'", 1, "",
       "2|2|error: exit 3|2", "agrees|agrees|failed|agrees",
       "bisplit_recheck said \"broken:\\t" + std::string(31, 'x') + "\"... (128 bytes)",
       "runs: agrees 3, failed 1", "1 instance: 0 with a stated difference, 1 with an unstated one"},
      // Well above 20 MiB when unlimited; killed past the limit, whoever in
      // the run holds the memory. Alone, since the real solvers' own peaks
      // vary with the build.
      {"a memory limit", compare + "--memory-limit 20 --solvers bisplit_dsu --solver bisplit_dsu=" + greedy + " '" +
       file + "'", 1, "", "killed", "memory limit", "", "runs: memory limit 1", agree},
      {"within a memory limit", compare + "--memory-limit 100 --solvers bisplit_dsu --solver bisplit_dsu=" + greedy +
       " '" + file + "'", 0, "", "2", "agrees", "", "runs: agrees 1", agree},
      // Ended at 64 MiB of output, with compare's memory and the next run's
      // peak untouched by it.
      {"a flood of output", compare + "--solvers bisplit_dsu,bisplit_dsu_full --solver bisplit_dsu=" +
       fixture("flood.sh") + " '" + file + "'", 1, "", "killed|2", "output limit|agrees", "",
       "runs: agrees 1, output limit 1", agree},
      // Its answer counts; the processes it leaves are ended with the run.
      {"a solver that leaves processes behind", compare + "--solvers bisplit_dsu --solver bisplit_dsu=" +
       fixture("leaves_processes.sh") + " '" + file + "'", 0, "", "2", "agrees", "", "runs: agrees 1", agree},
      {"a directory as a solver", compare + "--solver bisplit_dsu=/tmp '" + file + "'", 2,
       "bisplit compare: no executable bisplit_dsu at /tmp\n", "", "", "", "", ""},
      {"no temporary directory for a pipe", triangle + " | TMPDIR=/nonexistent " + compare + "-", 1,
       "bisplit compare: cannot copy standard input to a temporary file: No such file or directory\n", "", "", "",
       "", ""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    tooling::Limits limits;
    limits.timeout_seconds = 120;
    limits.end_descendants = false;  // what compare leaves stays to be seen
    const auto outcome = tooling::run("/bin/bash", {"-c", each.command}, "", limits);
    EXPECT_TRUE(outcome.exited(each.status)) << describe(outcome);
    EXPECT_EQ(outcome.err, each.err);
    EXPECT_EQ(left_behind(mark), std::vector<pid_t>{}) << "processes of the run outlived it";
    if (each.summary.empty()) {
      EXPECT_EQ(outcome.out, "");
      continue;
    }
    const auto lines = lines_of(outcome.out);
    // Nine lines hold one instance: the header, the file's line, five rows and the two summary
    // lines. A note adds a tenth.
    ASSERT_EQ(lines.size(), each.note.empty() ? 9U : 10U) << outcome.out;
    // The name is read from the report because the test cannot know it for process substitution,
    // where the shell makes it up. Cutting at three spaces drops a mark that follows; without one
    // the whole line is the name.
    const Block block = block_of(outcome.out, lines[1].substr(0, lines[1].find("   ")));
    EXPECT_EQ(joined(block.row("answer")), each.answers) << outcome.out;
    EXPECT_EQ(joined(block.row("verdict")), each.verdicts) << outcome.out;
    EXPECT_EQ(joined(block.notes), each.note) << outcome.out;
    EXPECT_EQ(summary_of(outcome.out), std::make_pair(each.runs, each.summary));
    if (std::string(each.name) == "a memory limit") {
      // Shown to a tenth of a MiB: a run killed a few KiB past 20 MiB shows
      // 20.0.
      const double peak = std::stod(block.row("peak MiB")[0]);
      EXPECT_TRUE(peak >= 20 && peak < 50) << "killed past the limit, before it all: " << outcome.out;
    }
    if (std::string(each.name) == "within a memory limit") {
      // The counterpart of the killed run: the peak must show the whole buffer, which proves that
      // the child's memory was counted and that the limit row failed for the right reason.
      EXPECT_GE(std::stod(block.row("peak MiB")[0]), 50.0) << outcome.out;
    }
    if (std::string(each.name) == "a flood of output") {
      EXPECT_LT(std::stod(block.row("peak MiB")[1]), 16.0) << "bisplit_dsu_full's own peak, a few MiB: " << outcome.out;
    }
  }
}

// The peak of a run is its own, as /usr/bin/time gives it, not the size of
// compare holding the instance: a script that only reads a 45 MB instance
// stays far below that, however many instances came before.
TEST(Compare, APeakIsTheSolversOwn) {
  const ScratchDirectory scratch;
  const std::string reader = scratch.file("reader.sh", "#!/bin/sh\ncat > /dev/null\necho 3\n", true);
  const std::string large = scratch.file("large.txt", gen({"bisplit", "random", "--n", "3000000", "--m", "3000000"}));
  const std::string small = scratch.file("small.txt", "3 3\n1 2\n2 3\n3 1\n");
  const std::string from_pipe = "<(cat '" + large + "')";
  tooling::Limits limits;
  limits.timeout_seconds = 120;
  // The large instance comes first as a file, then through a pipe, and the small one last. If
  // compare's own size leaked into a measurement, or an earlier peak into a later one, one of the
  // three rows would show it.
  const auto outcome = tooling::run(
      "/bin/bash",
      {"-c", "'" + solver_path("bisplit") + "' compare --format csv --solvers bisplit_dsu --solver bisplit_dsu=" +
                 reader + " '" + large + "' " + from_pipe + " '" + small + "'"},
      "", limits);
  EXPECT_TRUE(outcome.exited(0)) << describe(outcome);
  const auto lines = lines_of(outcome.out);
  ASSERT_EQ(lines.size(), 4U) << outcome.out;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::istringstream row(lines[i]);
    // Splitting at commas is enough here because no field is quoted. getline gives no field for an
    // empty one at the end of the line, so a row without a difference has fewer than ten, and the
    // check asks just for the seven that reach the peak.
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    ASSERT_GE(fields.size(), 7U) << lines[i];
    EXPECT_LT(std::stol(fields[6]), 16L * 1024) << "a peak in KiB near compare's own size: " << lines[i];
  }
}

// The machine-readable tables hold the same facts: a run per CSV record, an
// instance per JSON array element, each on a line of its own; times and
// peaks vary, so they are replaced by T and P here.
TEST(Compare, WritesCsvAndJsonWithTheSameFacts) {
  const ScratchDirectory scratch;
  const std::string file = scratch.file("triangle.txt", "3 3\n1 2\n2 3\n3 1\n");
  const std::string broken =
      scratch.file("broken.sh", "#!/bin/sh\necho 'no answer, \"today\"' >&2\nexit 3\n", true);
  // Replaces measured values so that the rest can be compared exactly, in two passes: first the
  // JSON values behind their keys, then the CSV fields by position. Each pass leaves the other
  // format alone, so one function serves both outputs.
  const auto masked = [](std::string text) {
    for (const char* key : {"\"wall_seconds\": ", "\"cpu_seconds\": ", "\"peak_kib\": "})
      for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t from = at + std::strlen(key), to = text.find_first_of(",}", from);
        // Picks the letter for the key: the key starts with a quote, so only for peak_kib is the
        // first p at index 1. In cpu_seconds it is at index 2, and wall_seconds has none, for
        // which strchr returns null.
        text.replace(from, to - from, std::strchr(key, 'p') == key + 1 ? "P" : "T");
      }
    std::string csv;
    for (const auto& line : lines_of(text)) {
      // JSON lines begin with a brace or a closing bracket and pass through unchanged; without
      // this test their commas would send them through the CSV splitting.
      if (line.rfind("{", 0) == 0 || line.rfind("]", 0) == 0 || line.find(',') == std::string::npos) {
        csv += line + "\n";
        continue;
      }
      std::vector<std::string> fields;
      std::string field;
      bool quoted = false;
      for (const char c : line) {
        // Quotes switch the state and stay in the field, so the record can be put together again
        // exactly. A doubled quote inside a quoted field switches twice and so has no effect, and
        // the comma in "no answer, ""today""" does not split it.
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
          fields.push_back(field);
          field.clear();
        } else {
          field += c;
        }
      }
      fields.push_back(field);
      // Only a full record of ten fields is masked, and the header is recognised by its own name
      // in field 4. Fields 4 and 5 are the two times, field 6 the peak.
      if (fields.size() == 10 && fields[4] != "wall_seconds") fields[4] = fields[5] = "T", fields[6] = "P";
      std::string record;
      for (const auto& each : fields) record += (record.empty() ? "" : ",") + each;
      csv += record + "\n";
    }
    return csv;
  };
  const std::vector<std::string> common{"bisplit", "--skip", "bisplit_interval", "--solver",
                                        "bisplit_recheck=" + broken, file};
  auto csv_arguments = common, json_arguments = common;
  // The options go in right behind the problem, which must stay first for run_tool. The two calls
  // also cover both spellings, with the value as the next word and after an equals sign.
  csv_arguments.insert(csv_arguments.begin() + 1, {"--format", "csv"});
  json_arguments.insert(json_arguments.begin() + 1, {"--format=json"});
  const auto csv = run_tool("compare", csv_arguments);
  EXPECT_TRUE(csv.exited(1)) << describe(csv);
  EXPECT_EQ(masked(csv.out),
            "instance,solver,answer,verdict,wall_seconds,cpu_seconds,peak_kib,status,message,difference\n" + file +
                ",bisplit_dsu,2,agrees,T,T,P,exit 0,,UNSTATED\n" + file +
                ",bisplit_dsu_full,2,agrees,T,T,P,exit 0,,UNSTATED\n" + file +
                ",bisplit_recheck,,failed,T,T,P,exit 3,\"no answer, \"\"today\"\"\",UNSTATED\n");
  const auto json = run_tool("compare", json_arguments);
  EXPECT_TRUE(json.exited(1)) << describe(json);
  const std::string run_facts = "\"wall_seconds\": T, \"cpu_seconds\": T, \"peak_kib\": P";
  EXPECT_EQ(masked(json.out),
            "{\"problem\": \"bisplit\", \"instances\": [\n"
            "{\"instance\": \"" + file + "\", \"difference\": \"UNSTATED\", \"runs\": ["
            "{\"solver\": \"bisplit_dsu\", \"answer\": \"2\", \"verdict\": \"agrees\", " + run_facts +
            ", \"status\": \"exit 0\", \"message\": null}, "
            "{\"solver\": \"bisplit_dsu_full\", \"answer\": \"2\", \"verdict\": \"agrees\", " + run_facts +
            ", \"status\": \"exit 0\", \"message\": null}, "
            "{\"solver\": \"bisplit_recheck\", \"answer\": null, \"verdict\": \"failed\", " + run_facts +
            ", \"status\": \"exit 3\", \"message\": \"no answer, \\\"today\\\"\"}]}\n"
            "], \"summary\": {\"instances\": 1, \"stated\": 0, \"unstated\": 1, \"verdicts\": {\"agrees\": 2, "
            "\"stated\": 0, \"differs\": 0, \"time limit\": 0, \"memory limit\": 0, \"output limit\": 0, "
            "\"failed\": 1}, "
            "\"interrupted\": null}}\n");
}

// An answer cell holds one line whatever the solver wrote, its bytes escaped
// as C writes them and cut with its length said; outputs beyond what compare
// keeps of them are told apart to their last byte.
TEST(Compare, AnAnswerCellIsOneEscapedLineAndLongOutputsAreToldApart) {
  const ScratchDirectory scratch;
  const std::string file = scratch.file("triangle.txt", "3 3\n1 2\n2 3\n3 1\n");
  const std::string last_two =
      scratch.file("long_2.sh", "#!/bin/sh\nLAST=2 exec '" + fixture("long_output.sh") + "'\n", true);
  // 21 digits, the quotes and "... (10001 bytes)" come to 40 characters. All three cells look the
  // same although the third output ends differently, so the verdict row is the one place where the
  // difference can be seen.
  const std::string long_cell = "\"" + std::string(21, '1') + "\"... (10001 bytes)";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int status;
    std::string mark, answer_line, verdicts;
  };
  const std::vector<Case> cases{
      {"escapes and two lines", {"--solvers", "bisplit_dsu", "--solver", "bisplit_dsu=" + fixture("escapes.sh")}, 0,
       "", "  answer    \"\\x1b[2J\\x1b[31m3\\n4\"", "agrees"},
      {"10001 bytes, the last one different",
       {"--solvers", "bisplit_dsu,bisplit_dsu_full,bisplit_recheck", "--solver",
        "bisplit_dsu=" + fixture("long_output.sh"), "--solver", "bisplit_dsu_full=" + fixture("long_output.sh"),
        "--solver", "bisplit_recheck=" + last_two},
       1, "UNSTATED", "  answer    " + long_cell + "  " + long_cell + "  " + long_cell, "agrees|agrees|differs"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string mark = new_mark();
    std::vector<std::string> arguments{"bisplit"};
    arguments.insert(arguments.end(), each.options.begin(), each.options.end());
    arguments.push_back(file);
    const auto outcome = run_marked(mark, "compare", arguments);
    EXPECT_TRUE(outcome.exited(each.status)) << describe(outcome);
    const auto lines = lines_of(outcome.out);
    ASSERT_EQ(lines.size(), 9U) << outcome.out;
    EXPECT_EQ(lines[2], each.answer_line);
    const Block block = block_of(outcome.out, file);
    EXPECT_EQ(block.mark, each.mark) << outcome.out;
    EXPECT_EQ(joined(block.row("verdict")), each.verdicts) << outcome.out;
    EXPECT_EQ(left_behind(mark), std::vector<pid_t>{});
  }
}

// --solvers and --skip choose the columns, in the problem's order; a name
// that is no solver is a usage error that names the closest one.
TEST(Compare, RunsTheSolversChosenAndNamesTheClosestToAnUnknownOne) {
  const ScratchDirectory scratch;
  const std::string file = scratch.file("values.txt", "5 3 4\n1 2 3 1 2\n");
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string first_line;  // of standard output, or of standard error for status 2
  };
  // The first row names the solvers in reverse and still expects the problem's order. --skip is
  // applied to what --solvers chose, and may be repeated or take a list. The hint appears for a
  // near miss such as sumchain_hashd, but not for bisplit_dsu, which is close to none of this
  // problem's names. Skipping all four is an error rather than an empty table.
  const std::vector<Case> cases{
      {{"--solvers", "sumchain_window,sumchain_bounds"}, 0, "instance    sumchain_bounds  sumchain_window"},
      {{"--skip", "sumchain_window", "--skip", "sumchain_segtree"}, 0,
       "instance    sumchain_hashed  sumchain_bounds"},
      {{"--solvers", "sumchain_hashed,sumchain_bounds", "--skip", "sumchain_bounds"}, 0,
       "instance    sumchain_hashed"},
      {{"--solvers", "sumchain_hashd"}, 2,
       "sumchain compare: --solvers: \"sumchain_hashd\" is not a solver of this problem (did you mean "
       "\"sumchain_hashed\"?)"},
      {{"--skip", "sumchain_window,bisplit_dsu"}, 2,
       "sumchain compare: --skip: \"bisplit_dsu\" is not a solver of this problem"},
      {{"--skip", "sumchain_segtree,sumchain_hashed,sumchain_bounds,sumchain_window"}, 2,
       "sumchain compare: no solver is left to run"},
      {{"--format", "jsn"}, 2, "sumchain compare: --format: \"jsn\" is not text, csv or json (did you mean \"json\"?)"},
      {{"--memory-limit", "0"}, 2, "sumchain compare: --memory-limit: 0 is outside 1..4294967296"},
      {{"--time-limit", "soon"}, 2, "sumchain compare: --time-limit: \"soon\" is not a positive number of seconds"},
      {{"--jobs", "1", "--solvers", "sumchain_window,sumchain_bounds"}, 0, "instance    sumchain_bounds  sumchain_window"},
      {{"--jobs", "0"}, 2, "sumchain compare: --jobs: 0 is outside 1..1024"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(::testing::PrintToString(each.options));
    std::vector<std::string> arguments{"sumchain"};
    arguments.insert(arguments.end(), each.options.begin(), each.options.end());
    arguments.push_back(file);
    const auto outcome = run_tool("compare", arguments);
    EXPECT_TRUE(outcome.exited(each.status)) << describe(outcome);
    // A usage error writes its message to standard error and leaves standard output empty, so the
    // expected first line is looked up in the stream that belongs to the status.
    const auto lines = lines_of(each.status == 2 ? outcome.err : outcome.out);
    EXPECT_EQ(lines.empty() ? "" : lines[0], each.first_line) << outcome.out << outcome.err;
    if (each.status == 2) {
      EXPECT_EQ(outcome.out, "");
      EXPECT_NE(outcome.err.find("\nusage: sumchain compare "), std::string::npos) << outcome.err;
    }
  }
}

// A report that cannot be written is no success: compare and stress of both
// problems say so and end with status 1, as every other tool does.
TEST(Tools, AFullStandardOutputEndsCompareAndStressWithStatus1) {
  const ScratchDirectory scratch;
  const std::string instance = scratch.file("triangle.txt", "3 3\n1 2\n2 3\n3 1\n");
  for (const char* problem : {"bisplit", "sumchain"}) {
    for (const std::string& tool : {"compare '" + instance + "'", std::string("stress --cases 5")}) {
      SCOPED_TRACE(std::string(problem) + " " + tool);
      // The redirection is done by the shell, so the tool simply finds its standard output full.
      // Status 1 alone could also come from a difference or a failed run, which is why the exact
      // message on standard error is compared as well.
      const auto outcome =
          tooling::run("/bin/bash", {"-c", "'" + solver_path(problem) + "' " + tool + " > /dev/full"}, "");
      EXPECT_TRUE(outcome.exited(1)) << describe(outcome);
      EXPECT_EQ(outcome.err, std::string(problem) + " " + tool.substr(0, tool.find(' ')) +
                                 ": cannot write standard output\n");
    }
  }
}

// ---------------------------------------------------------------------------
// Signals

// The parent of `pid`, from /proc/PID/stat; 0 when it is gone.
pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The file reads "PID (NAME) STATE PARENT ...", and the name may itself contain spaces and
  // parentheses. Searching for the last ")" finds where it really ends; behind it come the state
  // letter and then the parent. A process that is gone gives no text and therefore 0.
  const auto after_name = text.rfind(')');
  if (after_name == std::string::npos) return 0;
  std::istringstream fields(text.substr(after_name + 1));
  std::string state;
  long parent = 0;
  fields >> state >> parent;
  return static_cast<pid_t>(parent);
}

// SIGTERM to stress or compare ends the runs they started (a fake solver that
// sleeps), prints what was done so far and ends the tool by that signal.
// SIGKILL leaves the tool no say, and still no process of its runs is left,
// the sleep that the fake solver waits for included.
TEST(Tools, SigtermEndsTheToolAndEveryRunItStarted) {
  struct Case {
    std::string tool;
    std::vector<std::string> arguments;  // the problem first; the sleeper is added
    int signal;
    std::string last_line;  // of standard output; "" for SIGKILL, which ends it anywhere
  };
  // The sleeping solver keeps the first case from finishing, so the reports must say 0 of 1000
  // cases and 0 of 1 instance; 1000 is what stress runs when --cases is not given. The rows for
  // SIGKILL expect no last line.
  const std::vector<Case> cases{
      {"stress", {"bisplit"}, SIGTERM,
       "bisplit stress: interrupted by SIGTERM after 0 of 1000 cases from seed 1, all 4 solvers match their "
       "models so far"},
      {"compare", {"bisplit", "--timeout", "100"}, SIGTERM,
       "interrupted by SIGTERM after 0 of 1 instance: 0 with a stated difference, 0 with an unstated one"},
      {"stress", {"bisplit", "--cases", "50"}, SIGKILL, ""},
      {"compare", {"bisplit", "--timeout", "100"}, SIGKILL, ""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.tool + " " + ::strsignal(each.signal));
    const ScratchDirectory scratch;
    const std::string record = scratch.path("pids");
    const std::string mark = new_mark();
    auto arguments = each.arguments;
    const std::string sleeping = each.signal == SIGKILL ? fixture("sleeps_below.sh") : sleeper(scratch, record);
    arguments.insert(arguments.end(), {"--solver", "bisplit_recheck=" + sleeping});
    if (each.tool == "compare") arguments.push_back(scratch.file("triangle.txt", "3 3\n1 2\n2 3\n3 1\n"));
    tooling::Outcome outcome;
    // The tool runs in a second thread because run_marked returns only when it has ended, and this
    // thread has to send the signal in the meantime. `outcome` is written there and read here
    // after join, so the two never touch it at once.
    std::thread tool([&] { outcome = run_marked(mark, each.tool, arguments, {"RECORD=" + record}); });

    // The first sleeper names its parent, the keeper of its run, whose parent
    // is the tool.
    const auto recorded = [&] {
      std::vector<std::pair<pid_t, pid_t>> pids;
      std::ifstream file(record);
      for (long pid = 0, parent = 0; file >> pid >> parent;) pids.emplace_back(pid, parent);
      return pids;
    };
    // The signal must not be sent before a run has started, so this waits for the first line of
    // the record, but no longer than 60 seconds.
    const auto waited_until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (recorded().empty() && std::chrono::steady_clock::now() < waited_until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto started = recorded();
    // Goes from the recorded solver's parent, the keeper, one step further up to the tool, so that
    // the tool alone gets the signal and ending the runs is left to it. env has replaced itself
    // with the tool, so no extra process lies between.
    if (!started.empty()) ::kill(parent_of(started.front().second), each.signal);
    // join has to come before the ASSERT: a failed ASSERT returns from the test, and destroying a
    // thread that was not joined ends the whole program.
    tool.join();
    ASSERT_FALSE(started.empty()) << describe(outcome);

    // The tool must die by the signal itself. An ordinary exit, even with a status like 143, does
    // not set `signalled` and would not tell a calling shell the same thing.
    EXPECT_TRUE(outcome.signalled && outcome.signal == each.signal) << describe(outcome);
    EXPECT_EQ(outcome.err, "");
    const auto lines = lines_of(outcome.out);
    if (!each.last_line.empty()) {
      EXPECT_EQ(lines.empty() ? "" : lines.back(), each.last_line) << outcome.out;
    }
    // The record is read again instead of using `started`, so that solvers which began after the
    // first one was seen are checked too.
    for (const auto& [pid, parent] : recorded()) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      // Signal 0 delivers nothing and only asks whether the process exists. A killed process
      // remains visible until its parent has collected it, so it is given up to 5 seconds to
      // vanish.
      while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // kill returns -1 also for a process that exists but may not be signalled. Only ESRCH means
      // that there is none, and clearing errno first makes sure the value seen comes from this
      // call.
      errno = 0;
      EXPECT_TRUE(::kill(pid, 0) == -1 && errno == ESRCH) << "solver " << pid << " outlived " << parent;
    }
    EXPECT_EQ(left_behind(mark), std::vector<pid_t>{}) << "processes of the runs outlived the tool";
  }
}

}  // namespace
