// Memory behaviour of the real binaries under an address-space limit: an
// instance whose data or n needs more memory than there is ends in the
// out-of-memory message, and an announced count far beyond the data never
// costs memory for the count.
//
// Each solver's limit is measured, not assumed: the smallest address space
// in which it answers a tiny instance (its own 256 MiB stack, its fixed
// tables, the C++ runtime), plus a small headroom that every instance below
// exceeds several times over. The tests are skipped under AddressSanitizer,
// which reserves terabytes of address space for its shadow memory and reports
// a failed allocation instead of letting it throw.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "process.hpp"
#include "sanitizers.hpp"
#include "solver_paths.hpp"


namespace {

constexpr rlim_t mib = rlim_t{1} << 20;
constexpr rlim_t headroom = 16 * mib;
// Far above any solver's needs for a tiny instance, far below what the
// out-of-memory cases ask for.
constexpr rlim_t roomy = 4096 * mib;

std::string describe(const tooling::Outcome& outcome) {
  return outcome.status_text() + ", stdout \"" + outcome.out + "\", stderr \"" + outcome.first_err_line() + "\"";
}

std::string repeated(const std::string& head, const std::string& item, int count) {
  std::string text = head;
  text.reserve(head.size() + item.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) text += item;
  return text;
}

bool answers(const std::string& solver, const std::string& input, const std::string& answer, rlim_t space) {
  tooling::Limits limits;
  limits.address_space = space;
  const auto outcome = tooling::run(solver_path(solver), {}, input, limits);
  return outcome.exited(0) && outcome.out == answer;
}

// The smallest address space, to a MiB, in which `solver` answers a tiny
// instance of its problem; measured once per solver by bisection.
rlim_t baseline(const std::string& solver) {
  static std::map<std::string, rlim_t> measured;
  if (const auto known = measured.find(solver); known != measured.end()) return known->second;

  const bool bisplit = solver.rfind("bisplit_", 0) == 0;
  const std::string input = bisplit ? "3 3\n1 2\n2 3\n3 1\n" : "5 3 4\n1 2 3 1 2\n";
  const std::string answer = std::string(bisplit ? "2" : "4") + (solver == "sumchain_hashed" ? "" : "\n");
  EXPECT_TRUE(answers(solver, input, answer, roomy)) << solver << " does not answer the tiny instance";
  rlim_t fails = 0, passes = roomy / mib;
  while (passes - fails > 1) {
    const rlim_t middle = (fails + passes) / 2;
    if (answers(solver, input, answer, middle * mib)) passes = middle;
    else fails = middle;
  }
  return measured[solver] = passes * mib;
}

class MemoryLimits : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef SOLVERS_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit these tests set";
#endif
  }

  static tooling::Outcome run_tight(const std::string& solver, const std::string& input) {
    tooling::Limits limits;
    limits.address_space = baseline(solver) + headroom;
    return tooling::run(solver_path(solver), {}, input, limits);
  }
};

struct MemoryCase {
  const char* name;
  std::vector<std::string> solvers;
  std::string input;
};

// Six million values are 48 MB as 64-bit integers and six million edges 48 MB
// as pairs, three times the headroom, before any copy or tree.
const std::string many_values = repeated("6000000 0 0\n", "7\n", 6000000);
const std::string many_edges = repeated("2 6000000\n", "1 2\n", 6000000);

std::string distinct_values_for_hashed() {
  // Values 0, 4, 8, ... with L = 0, R = 1: the partners -4i and 1 - 4i are new
  // too, 1.5 million set and map entries in all.
  std::string text = "500009 0 1\n";
  for (int i = 0; i < 500009; ++i) text += std::to_string(4 * i) + "\n";
  return text;
}

TEST_F(MemoryLimits, InstancesBeyondTheMemoryEndInTheOutOfMemoryMessage) {
  const std::vector<MemoryCase> cases{
      // The union-find and the adjacency lists have n entries.
      {"n = 2000000000 with two edges", {"bisplit_dsu", "bisplit_recheck"}, "2000000000 2\n1 2\n2 3\n"},
      {"six million edges", {"bisplit_interval"}, many_edges},
      {"six million values", {"sumchain_segtree", "sumchain_bounds", "sumchain_window"}, many_values},
      {"500009 distinct values and their partners", {"sumchain_hashed"}, distinct_values_for_hashed()},
  };
  for (const auto& c : cases) {
    for (const auto& solver : c.solvers) {
      const auto outcome = run_tight(solver, c.input);
      EXPECT_TRUE(outcome.exited(1) && outcome.out.empty() && outcome.err == solver + ": out of memory\n")
          << solver << ", " << c.name << ": " << describe(outcome);
    }
  }
}

// bisplit_dsu_full keeps no edge: its fixed tables are all it needs, whatever m.
TEST_F(MemoryLimits, DsuFullReadsSixMillionEdgesInItsFixedTables) {
  const auto outcome = run_tight("bisplit_dsu_full", many_edges);
  EXPECT_TRUE(outcome.exited(0) && outcome.out == "1\n" && outcome.err.empty()) << describe(outcome);
}

// From a regular file the edge table is taken once at its exact size, so
// 48 MB of edges need little more than themselves, not twice as much.
TEST_F(MemoryLimits, SixMillionEdgesFromAFileNeedLittleMoreThanTheirTable) {
  tooling::Limits limits;
  limits.address_space = baseline("bisplit_dsu") + 64 * mib;
  const auto outcome = tooling::run(solver_path("bisplit_dsu"), {}, many_edges, limits);
  EXPECT_TRUE(outcome.exited(0) && outcome.out == "1\n" && outcome.err.empty()) << describe(outcome);
}

struct CountCase {
  std::string solver;
  std::string input;
  std::string message;  // after "PROGRAM: "
};

// Storage grows with what is read, so the announced count costs nothing: each
// run ends in its message under the tight limit, with a small resident peak.
TEST_F(MemoryLimits, AnnouncedCountsFarBeyondTheDataCostNoMemory) {
  const std::string edges = "5 2000000000\n1 2\n2 3\n";
  const std::string values = "2000000000 0 10\n1 2\n";
  const std::string edges_ended = "input ended after 2 of 2000000000 edges";
  const std::string values_ended = "input ended after 2 of 2000000000 values";
  const std::vector<CountCase> cases{
      {"bisplit_dsu", edges, edges_ended},
      {"bisplit_dsu_full", edges, edges_ended},
      {"bisplit_recheck", edges, edges_ended},
      {"bisplit_interval", edges, edges_ended},
      {"sumchain_segtree", values, values_ended},
      {"sumchain_bounds", values, values_ended},
      {"sumchain_window", values, values_ended},
      // sumchain_hashed holds its values in a fixed table and checks n first;
      // within that capacity it reads no further than the data.
      {"sumchain_hashed", values, "n = 2000000000 exceeds the capacity of 500009 values"},
      {"sumchain_hashed", "500009 0 10\n1 2\n", "input ended after 2 of 500009 values"},
  };
  constexpr long small_peak_kib = 64L * 1024;
  for (const auto& c : cases) {
    const auto outcome = run_tight(c.solver, c.input);
    EXPECT_TRUE(outcome.exited(1) && outcome.out.empty() && outcome.err == c.solver + ": " + c.message + "\n")
        << c.solver << " on \"" << c.input << "\": " << describe(outcome);
    EXPECT_LT(outcome.peak_kib, small_peak_kib) << c.solver << " on \"" << c.input << "\"";
  }
}

// The union-find and the adjacency lists are sized by n, but an entry that no
// edge touches costs nothing: with no limit on the address space, the largest
// n with a few edges, at both ends of the vertex range, is answered with a
// small resident peak. (Under a tight limit the same tables still need their
// address space: the first test above.)
TEST_F(MemoryLimits, TheLargestNWithFewEdgesCostsWhatTheEdgesTouch) {
  const std::vector<CountCase> cases{
      {"bisplit_dsu", "2147483647 0\n", "1"},
      {"bisplit_dsu", "2147483647 1\n1 2\n", "1"},
      {"bisplit_dsu", "2147483647 4\n1 2147483647\n2147483647 2\n2 1\n2147483646 1\n", "2"},
      {"bisplit_dsu", "67108863 3\n1 67108863\n67108863 2\n2 1\n", "2"},
      {"bisplit_dsu", "67108864 3\n1 67108864\n67108864 2\n2 1\n", "2"},
      {"bisplit_recheck", "2147483647 0\n", "1"},
      {"bisplit_recheck", "2147483647 2\n1 1\n1 2147483647\n", "3"},
  };
  constexpr long small_peak_kib = 64L * 1024;
  for (const auto& c : cases) {
    const auto outcome = tooling::run(solver_path(c.solver), {}, c.input);
    EXPECT_TRUE(outcome.exited(0) && outcome.out == c.message + "\n" && outcome.err.empty())
        << c.solver << " on \"" << c.input << "\": " << describe(outcome);
    EXPECT_LT(outcome.peak_kib, small_peak_kib) << c.solver << " on \"" << c.input << "\"";
  }
}

}  // namespace
