// Black-box tests of the four bipartite block split solvers: exact output for
// the cases where they agree and where each one has its own answer, input
// layouts, every rejection with its exact message, the deep recursions on the
// solvers' own stack, and a seeded comparison with the brute-force models.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "certified/bisplit/model.hpp"
#include "instance_text.hpp"
#include "process.hpp"
#include "solver_paths.hpp"

namespace {

// The order of the expected answers in BisplitCase.
const std::vector<std::string> all{"bisplit_dsu", "bisplit_dsu_full", "bisplit_recheck", "bisplit_interval"};
const std::vector<std::string> narrow{"bisplit_dsu", "bisplit_recheck", "bisplit_interval"};
const std::vector<std::string> full{"bisplit_dsu_full"};

TEST(BisplitSolverList, MatchesTheModels) { ASSERT_EQ(certified::bisplit::solvers(), all); }

std::string describe(const tooling::Outcome& outcome) {
  return outcome.status_text() + ", stdout \"" + outcome.out + "\", stderr \"" + outcome.err + "\"";
}

struct BisplitCase {
  const char* name;
  std::string input;
  // Standard output of bisplit_dsu, bisplit_dsu_full, bisplit_recheck and
  // bisplit_interval; nullptr where that solver rejects the input (the
  // rejection table has it).
  std::array<const char*, 4> out;
};

// bisplit_interval's answer when no admissible cut exists.
const char* const no_cut = "1000111222\n";

const std::vector<BisplitCase> answer_cases{
    {"single edge", "2 1\n1 2\n", {"1\n", "1\n", "1\n", "1\n"}},
    {"even cycle", "4 4\n1 2\n2 3\n3 4\n4 1\n", {"1\n", "1\n", "1\n", "1\n"}},
    {"edge repeated both ways", "2 3\n1 2\n2 1\n1 2\n", {"1\n", "1\n", "1\n", "1\n"}},
    {"tree with isolated vertices", "7 4\n4 2\n2 6\n4 1\n6 3\n", {"1\n", "1\n", "1\n", "1\n"}},
    {"triangle", "3 3\n1 2\n2 3\n3 1\n", {"2\n", "2\n", "2\n", "2\n"}},
    {"triangle reversed", "3 3\n2 1\n3 2\n1 3\n", {"2\n", "2\n", "2\n", "2\n"}},
    {"two triangles in a row", "3 6\n1 2\n2 3\n3 1\n1 2\n2 3\n3 1\n", {"3\n", "3\n", "3\n", "3\n"}},
    // Greedy and the programme agree: the odd 5-cycle forces one cut, the
    // triangle after it another.
    {"pentagon then triangle", "5 8\n1 2\n2 3\n3 4\n4 5\n5 1\n1 3\n3 5\n5 1\n",
     {"3\n", "3\n", "3\n", "3\n"}},
    {"m = 0", "5 0\n", {"1\n", "1\n", "1\n", "0\n"}},
    {"n = 1, m = 0", "1 0\n", {"1\n", "1\n", "1\n", "0\n"}},
    {"n = 0, m = 0", "0 0\n", {"1\n", "1\n", "1\n", "0\n"}},
    // Loops: each solver's own answer.
    {"single loop", "1 1\n1 1\n", {"2\n", "2\n", "2\n", no_cut}},
    {"three loops on n = 1", "1 3\n1 1\n1 1\n1 1\n", {"4\n", "4\n", "4\n", no_cut}},
    {"loop then an edge at it", "2 2\n1 1\n1 2\n", {"2\n", "3\n", "3\n", no_cut}},
    {"loop then an edge away from it", "3 2\n1 1\n2 3\n", {"2\n", "2\n", "3\n", no_cut}},
    {"edge then a loop", "2 2\n1 2\n2 2\n", {"2\n", "2\n", "2\n", no_cut}},
    {"loop between two edges", "3 3\n1 2\n2 2\n2 3\n", {"2\n", "3\n", "3\n", no_cut}},
    {"loop first, then an edge at it", "2 2\n2 2\n1 2\n", {"2\n", "3\n", "3\n", no_cut}},
    // The triangle's rebuild wipes the loop's lingering flag in bisplit_dsu_full.
    {"loop, triangle, then an edge at the loop", "4 5\n1 1\n2 3\n3 4\n4 2\n1 2\n",
     {"3\n", "3\n", "4\n", no_cut}},
    {"loop last", "3 3\n1 2\n2 3\n3 3\n", {"2\n", "2\n", "2\n", no_cut}},
    // Layouts of the triangle.
    {"one line", "3 3 1 2 2 3 3 1", {"2\n", "2\n", "2\n", "2\n"}},
    {"tabs and blank lines", "3\t3\n\n1\t2\t2 3\n\t3\t1\t\n", {"2\n", "2\n", "2\n", "2\n"}},
    {"CRLF line ends", "3 3\r\n1 2\r\n2 3\r\n3 1\r\n", {"2\n", "2\n", "2\n", "2\n"}},
    {"no final line end", "3 3\n1 2\n2 3\n3 1", {"2\n", "2\n", "2\n", "2\n"}},
    {"leading plus signs", "+3 +3\n+1 +2\n+2 +3\n+3 +1\n", {"2\n", "2\n", "2\n", "2\n"}},
    {"text after the last edge", "3 3\n1 2\n2 3\n3 1\nnot read: 1.5 x -\n", {"2\n", "2\n", "2\n", "2\n"}},
    {"an edge after the last one is not read", "3 2\n1 2\n2 3\n3 1\n", {"1\n", "1\n", "1\n", "1\n"}},
    // Solver-specific ranges and capacities.
    {"vertex 0 is a slot of bisplit_dsu_full", "2 3\n0 1\n1 2\n2 0\n", {nullptr, "2\n", nullptr, nullptr}},
    {"loop at slot 0 with n = 0", "0 1\n0 0\n", {nullptr, "2\n", nullptr, nullptr}},
    {"negative m", "3 -1\n", {nullptr, "1\n", nullptr, nullptr}},
    {"most negative 64-bit m", "3 -9223372036854775808\n", {nullptr, "1\n", nullptr, nullptr}},
    // A negative n sets up no slot and, with no edge to read, leaves the count at 1.
    {"negative n, m = 0", "-1 0\n", {nullptr, "1\n", nullptr, nullptr}},
    {"most negative n, negative m", "-9223372036854775808 -4\n", {nullptr, "1\n", nullptr, nullptr}},
    {"n = 1000008", "1000008 2\n1000008 1\n1 1000007\n", {"1\n", "1\n", "1\n", "1\n"}},
    {"n = 1000011", "1000011 2\n1000011 1\n1 1000010\n", {"1\n", nullptr, "1\n", "1\n"}},
    // The largest n with few edges: the tables sized by n cost what the
    // edges touch, so these are answered, not refused for lack of memory.
    {"n = 2^31 - 1, m = 0", "2147483647 0\n", {"1\n", nullptr, "1\n", nullptr}},
    {"n = 2^31 - 1, a loop then an edge to the last vertex", "2147483647 2\n1 1\n1 2147483647\n",
     {"2\n", nullptr, "3\n", nullptr}},
};

TEST(BisplitAnswers, EveryCaseOnEverySolver) {
  for (const auto& c : answer_cases) {
    for (std::size_t s = 0; s < all.size(); ++s) {
      if (c.out[s] == nullptr) continue;
      const auto outcome = tooling::run(solver_path(all[s]), {}, c.input);
      EXPECT_TRUE(outcome.exited(0) && outcome.out == c.out[s] && outcome.err.empty())
          << all[s] << ", " << c.name << ": expected \"" << c.out[s] << "\", got " << describe(outcome);
    }
  }
}

struct Rejection {
  std::string input;
  std::vector<std::string> solvers;
  std::string message;  // after "PROGRAM: "
};

const std::vector<Rejection> rejections{
    // Truncated input and announced counts beyond the data.
    {"", all, "input ended before n"},
    {" \n\t\r\n", all, "input ended before n"},
    {"3", all, "input ended before m"},
    {"3 2\n1 2\n", all, "input ended after 1 of 2 edges"},
    {"3 2\n1 2\n2", all, "input ended after 1 of 2 edges"},
    {"3 2000000000\n1 2\n2 3\n", all, "input ended after 2 of 2000000000 edges"},
    {"3 9223372036854775807\n1 2\n", full, "input ended after 1 of 9223372036854775807 edges"},
    // Tokens that are not integers of the width read.
    {"x 0", narrow, "n: \"x\" is not a 32-bit integer"},
    {"x 0", full, "n: \"x\" is not a 64-bit integer"},
    {"3 two\n", narrow, "m: \"two\" is not a 32-bit integer"},
    {"3 1\n1 1.5\n", narrow, "edge 1: \"1.5\" is not a 32-bit integer"},
    {"3 1\n1 1.5\n", full, "edge 1: \"1.5\" is not a 64-bit integer"},
    {"3 2\n1 2\n2 3x\n", narrow, "edge 2: \"3x\" is not a 32-bit integer"},
    {"3 1\n- 2\n", full, "edge 1: \"-\" is not a 64-bit integer"},
    {"2147483648 0", narrow, "n: \"2147483648\" is not a 32-bit integer"},
    {"3 1\n1 -2147483649\n", narrow, "edge 1: \"-2147483649\" is not a 32-bit integer"},
    {"3 1\n1 4294967298\n", narrow, "edge 1: \"4294967298\" is not a 32-bit integer"},
    {"9223372036854775808 0", full, "n: \"9223372036854775808\" is not a 64-bit integer"},
    {"3 -9223372036854775809", full, "m: \"-9223372036854775809\" is not a 64-bit integer"},
    // Negative counts.
    {"-1 0\n", narrow, "n is negative (-1)"},
    {"-1 1\n1 1\n", full, "n is negative (-1), so edge 1 cannot name a vertex"},
    {"-9223372036854775808 3\n", full, "n is negative (-9223372036854775808), so edge 1 cannot name a vertex"},
    {"3 -1\n", narrow, "m is negative (-1)"},
    {"3 -2147483648\n", narrow, "m is negative (-2147483648)"},
    // Vertex numbers outside the range, also after edges already processed.
    {"3 1\n0 1\n", narrow, "edge 1: vertex 0 is outside 1..3"},
    {"2 3\n0 1\n1 2\n2 0\n", narrow, "edge 1: vertex 0 is outside 1..2"},
    {"3 2\n1 2\n3 4\n", narrow, "edge 2: vertex 4 is outside 1..3"},
    {"3 1\n-1 2\n", narrow, "edge 1: vertex -1 is outside 1..3"},
    {"0 1\n1 1\n", narrow, "edge 1: vertex 1 is outside 1..0"},
    {"0 1\n0 0\n", narrow, "edge 1: vertex 0 is outside 1..0"},
    {"3 3\n1 2\n2 3\n4 1\n", full, "edge 3: vertex 4 is outside 0..3"},
    {"3 1\n-1 2\n", full, "edge 1: vertex -1 is outside 0..3"},
    {"0 1\n1 0\n", full, "edge 1: vertex 1 is outside 0..0"},
    {"3 1\n1 4294967298\n", full, "edge 1: vertex 4294967298 is outside 0..3"},
    {"3 1\n1 9223372036854775807\n", full, "edge 1: vertex 9223372036854775807 is outside 0..3"},
    // Fixed capacities.
    {"1000009 0\n", full, "n = 1000009 exceeds the capacity of 1000008 vertices"},
    {"2147483648 0\n", full, "n = 2147483648 exceeds the capacity of 1000008 vertices"},
    {"1000012 0\n", {"bisplit_interval"}, "n = 1000012 exceeds the capacity of 1000011 vertices"},
    {"2147483647 1\n1 2\n", {"bisplit_interval"},
     "n = 2147483647 exceeds the capacity of 1000011 vertices"},
    {"2147483647 0\n", full, "n = 2147483647 exceeds the capacity of 1000008 vertices"},
    {"2147483647 0\n", {"bisplit_interval"}, "n = 2147483647 exceeds the capacity of 1000011 vertices"},
};

TEST(BisplitRejections, OneLineOnStderrStatusOneNothingOnStdout) {
  for (const auto& r : rejections) {
    for (const auto& solver : r.solvers) {
      const auto outcome = tooling::run(solver_path(solver), {}, r.input);
      const std::string expected = solver + ": " + r.message;
      EXPECT_TRUE(outcome.exited(1) && outcome.out.empty() && outcome.err == expected + "\n")
          << solver << " on \"" << r.input << "\": expected \"" << expected << "\", got " << describe(outcome);
    }
  }
}

// The generous timeout is for the sanitizer build; in Release these runs take a
// second or two.
constexpr double deep_run_timeout = 300.0;

// The order (w1, l1), (w2, l1), (w2, l2), ... hangs each w under the next, so
// bisplit_dsu builds a chain of n/2 entries; the closing edge (w1, w_last) walks
// it in one find and closes an odd cycle. The recursion is far deeper than an
// 8 MiB stack holds.
TEST(BisplitDeepRecursion, DsuChainUnderDefaultStackLimit) {
  constexpr int pairs = 500000;
  std::string input = std::to_string(2 * pairs) + " " + std::to_string(2 * pairs) + "\n";
  for (int k = 1; k <= pairs; ++k) {
    const std::string w = std::to_string(2 * k - 1);
    if (k > 1) input += w + " " + std::to_string(2 * k - 2) + "\n";
    input += w + " " + std::to_string(2 * k) + "\n";
  }
  input += "1 " + std::to_string(2 * pairs - 1) + "\n";

  tooling::Limits limits;
  limits.stack_soft = rlim_t{8} << 20;
  limits.timeout_seconds = deep_run_timeout;
  const auto outcome = tooling::run(solver_path("bisplit_dsu"), {}, input, limits);
  EXPECT_TRUE(outcome.exited(0) && outcome.out == "2\n" && outcome.err.empty()) << describe(outcome);
}

// A path through all vertices, then the edge that closes an odd cycle over all
// but the last: the colouring that fails recurses through the whole path,
// whatever the caller's hard stack limit is.
TEST(BisplitDeepRecursion, RecheckPathUnderHardStackLimit) {
  constexpr int n = 20000;
  std::string input = std::to_string(n) + " " + std::to_string(n) + "\n";
  for (int v = 1; v < n; ++v) input += std::to_string(v) + " " + std::to_string(v + 1) + "\n";
  input += "1 " + std::to_string(n - 1) + "\n";

  tooling::Limits limits;
  limits.stack_soft = rlim_t{256} << 10;
  limits.stack_hard = rlim_t{256} << 10;
  limits.timeout_seconds = deep_run_timeout;
  const auto outcome = tooling::run(solver_path("bisplit_recheck"), {}, input, limits);
  EXPECT_TRUE(outcome.exited(0) && outcome.out == "2\n" && outcome.err.empty()) << describe(outcome);
}

// n in 1..7, m in 0..12. Loop-free instances test the real problem on all four
// solvers; the others mix in loops rarely enough that blocks form around them.
// A quarter of the edges repeat an earlier one, in either direction.
certified::bisplit::Instance random_instance(std::mt19937_64& random) {
  const auto below = [&random](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
  certified::bisplit::Instance instance;
  const bool loops = below(2) == 0;
  instance.n = 1 + below(7);
  const int m = instance.n == 1 && !loops ? 0 : below(13);
  while (static_cast<int>(instance.edges.size()) < m) {
    if (!instance.edges.empty() && below(4) == 0) {
      auto [u, v] = instance.edges[static_cast<std::size_t>(below(static_cast<int>(instance.edges.size())))];
      if (below(2) == 0) std::swap(u, v);
      instance.edges.push_back({u, v});
      continue;
    }
    const int u = 1 + below(instance.n);
    const int v = 1 + below(instance.n);
    if (u == v && (!loops || below(3) != 0)) continue;
    instance.edges.push_back({u, v});
  }
  return instance;
}

TEST(BisplitModels, SeededRandomInstancesMatchTheModels) {
  constexpr std::uint64_t first_seed = 1000;
  constexpr int instances = 300;
  for (std::uint64_t seed = first_seed; seed < first_seed + instances; ++seed) {
    std::mt19937_64 random(seed);
    const auto instance = random_instance(random);
    const std::string input = tooling::to_text(instance);
    for (const auto& solver : all) {
      const std::string expected = certified::bisplit::model_output(solver, instance);
      const auto outcome = tooling::run(solver_path(solver), {}, input);
      ASSERT_TRUE(outcome.exited(0) && outcome.out == expected && outcome.err.empty())
          << solver << ", seed " << seed << ", instance:\n"
          << input << "expected \"" << expected << "\", got " << describe(outcome);
    }
  }
}

// bisplit_dsu takes its edges in batches whose paths it brings in first once
// its table outgrows the caches, i.e. for large n. The same small graphs,
// their vertices spread over n = 3,000,000 (an answer does not depend on the
// names), with runs of edges long enough for several batches and a batch cut
// short at the end, loops and repeated edges among them.
TEST(BisplitModels, DsuOnLargeTablesMatchesTheModel) {
  constexpr int spread_n = 3000000;
  constexpr std::uint64_t first_seed = 5000;
  constexpr int instances = 60;
  for (std::uint64_t seed = first_seed; seed < first_seed + instances; ++seed) {
    std::mt19937_64 random(seed);
    const auto below = [&random](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
    certified::bisplit::Instance compact;
    compact.n = 2 + below(11);
    const int m = below(150);
    while (static_cast<int>(compact.edges.size()) < m) {
      const int u = 1 + below(compact.n);
      const int v = below(20) == 0 ? u : 1 + below(compact.n);
      compact.edges.push_back({u, v});
    }
    std::vector<int> name(static_cast<std::size_t>(compact.n) + 1);
    for (int x = 1; x <= compact.n; ++x) name[static_cast<std::size_t>(x)] = x * 200000 + below(1000);
    certified::bisplit::Instance spread{spread_n, {}};
    for (const auto& [u, v] : compact.edges)
      spread.edges.push_back({name[static_cast<std::size_t>(u)], name[static_cast<std::size_t>(v)]});

    const std::string expected = certified::bisplit::model_output("bisplit_dsu", compact);
    const auto outcome = tooling::run(solver_path("bisplit_dsu"), {}, tooling::to_text(spread));
    ASSERT_TRUE(outcome.exited(0) && outcome.out == expected && outcome.err.empty())
        << "seed " << seed << ", instance:\n"
        << tooling::to_text(compact) << "expected \"" << expected << "\", got " << describe(outcome);
  }
}

// bisplit_dsu keeps an entry in 4 bytes up to n = 2^26 - 1 and in 8 beyond.
// Small graphs over the highest vertices of the last n of the first layout,
// the first n of the second and the largest n, so that entries hang under
// the highest index either layout must tell from a root, compared with the
// model.
TEST(BisplitModels, DsuAtTheEdgeOfItsEntryLayoutsMatchesTheModel) {
  constexpr int last_packed_n = (1 << 26) - 1;
  constexpr std::uint64_t first_seed = 6100;
  for (const int n : {last_packed_n, last_packed_n + 1, std::numeric_limits<int>::max()}) {
    for (std::uint64_t seed = first_seed; seed < first_seed + 3; ++seed) {
      std::mt19937_64 random(seed);
      const auto below = [&random](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
      certified::bisplit::Instance compact;
      compact.n = 4 + below(8);
      const int m = 20 + below(60);
      while (static_cast<int>(compact.edges.size()) < m)
        compact.edges.push_back({1 + below(compact.n), 1 + below(compact.n)});
      certified::bisplit::Instance top{n, {}};
      for (const auto& [u, v] : compact.edges) top.edges.push_back({n - compact.n + u, n - compact.n + v});

      const std::string expected = certified::bisplit::model_output("bisplit_dsu", compact);
      const auto outcome = tooling::run(solver_path("bisplit_dsu"), {}, tooling::to_text(top));
      ASSERT_TRUE(outcome.exited(0) && outcome.out == expected && outcome.err.empty())
          << "n " << n << ", seed " << seed << ", instance:\n"
          << tooling::to_text(compact) << "expected \"" << expected << "\", got " << describe(outcome);
    }
  }
}

// Beyond the second-level cache, bisplit_dsu times its two ways of taking
// edges (batches whose paths it brings in first, or one by one) against each
// other as it goes and takes the faster; a table within it is taken one by
// one throughout. Long runs of edges over k vertices against the same edges
// with the vertices renamed into n = 400,000 (an answer does not depend on
// the names): random edges among k = 60,000 (a few long blocks) and
// k = 1,000 (hundreds), and triangles, each of which ends a block, so that
// an edge taken twice or not at all where the ways change shows in the
// count. Edge counts fall on no piece or batch boundary.
TEST(BisplitModels, DsuSwitchingWaysAgreesWithOneByOne) {
  constexpr int n = 400000;
  constexpr std::uint64_t first_seed = 7100;
  constexpr int triangles = 0;
  const std::array<int, 3> cases{{60000, 1000, triangles}};
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const std::uint64_t seed = first_seed + c;
    std::mt19937_64 random(seed);
    const auto below = [&random](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
    const int k = cases[c] == triangles ? 3000 : cases[c];
    const int m = 150001 + below(5000) * 3;
    std::vector<std::pair<int, int>> edges;
    while (static_cast<int>(edges.size()) < m) {
      const int u = 1 + below(k);
      if (cases[c] == triangles) {
        const int v = u % k + 1, w = v % k + 1;
        for (const auto& edge : {std::pair<int, int>{u, v}, {v, w}, {w, u}}) edges.push_back(edge);
      } else if (const int v = 1 + below(k); v != u) {
        edges.push_back({u, v});
      }
    }
    edges.resize(static_cast<std::size_t>(m));
    // Distinct names in 1..n, from a shuffle.
    std::vector<int> name(static_cast<std::size_t>(n));
    for (int x = 0; x < n; ++x) name[static_cast<std::size_t>(x)] = x + 1;
    std::shuffle(name.begin(), name.end(), random);
    std::string compact = std::to_string(k) + " " + std::to_string(m) + "\n";
    std::string spread = std::to_string(n) + " " + std::to_string(m) + "\n";
    for (const auto& [u, v] : edges) {
      compact += std::to_string(u) + " " + std::to_string(v) + "\n";
      const auto renamed = [&name](int x) { return std::to_string(name[static_cast<std::size_t>(x)]); };
      spread += renamed(u) + " " + renamed(v) + "\n";
    }
    const auto one_by_one = tooling::run(solver_path("bisplit_dsu"), {}, compact);
    const auto switching = tooling::run(solver_path("bisplit_dsu"), {}, spread);
    ASSERT_TRUE(one_by_one.exited(0) && one_by_one.err.empty()) << "seed " << seed << ": " << describe(one_by_one);
    EXPECT_TRUE(switching.exited(0) && switching.out == one_by_one.out && switching.err.empty())
        << "seed " << seed << ": over " << k << " vertices \"" << one_by_one.out << "\", renamed into " << n << " "
        << describe(switching);
  }
}

}  // namespace
