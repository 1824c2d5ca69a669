// bisplit_interval: cuts an edge sequence into the fewest runs whose graphs are
// bipartite by a dynamic programme over block starts: each start grows its
// block edge by edge, re-colours the block's whole graph after every edge, and
// stops at the first failed test.
//
// Input: n m, then m edges u v with 1 <= u, v <= n <= 1000011 (32-bit).
// Output: the least block count and a line feed; 0 for m = 0, and 1000111222
// (no admissible cut) when any edge is a loop. Time O(m^2 * (n + m)) at worst,
// when the whole sequence is bipartite; memory the fixed tables (about 36 MB)
// plus O(n + m). Tests allocate nothing.

#include <cstdint>
#include <iostream>
#include <utility>
#include <vector>

#include "edge_input.hpp"
#include "solver_run.hpp"
#include "token_reader.hpp"

namespace {

constexpr std::int32_t max_vertices = 1000011;
// Stands for "no cut of this prefix found"; above every real count.
constexpr std::int32_t no_split = 1000111222;

// The graph of the current block and the colouring marks, one entry per 0-based
// vertex.
//
// edge[x] lists x's neighbours in the order the edges were added, duplicates
// and loops included. A vertex counts as visited in the current test exactly
// when used[x] equals `timer`, and only then is color[x] meaningful: raising
// `timer` before each test clears all marks at once. The stamp is 64-bit so
// that it cannot wrap, however many tests a run makes; 0 is never a test's.
std::int64_t used[max_vertices];
std::int32_t color[max_vertices];
std::vector<std::int32_t> edge[max_vertices];
std::int64_t timer;

// Colours v, not yet visited in this test, with `colour`, and everything it
// reaches with alternating colours, depth first in list order. False at the
// first neighbour whose colour equals v's, which ends the whole test. The
// recursion is as deep as the largest component, up to n levels, which the
// solver's own deep stack holds.
//
// Nearly all of the run is spent here, and how fast this short loop runs
// depends on where it falls among the cache lines of the code; so that a
// change elsewhere in the binary cannot move it, it begins at a line of its
// own (by its place alone, its speed moved by about a fifth).
__attribute__((aligned(64))) bool dfs(std::int32_t v, std::int32_t colour) {
  used[v] = timer;
  color[v] = colour;
  for (const std::int32_t w : edge[v]) {
    if (used[w] != timer && !dfs(w, colour ^ 1)) return false;
    if (color[w] != (colour ^ 1)) return false;
  }
  return true;
}

// Reads the whole instance, then, for every block start s in turn, extends the
// block s..i while its graph stays bipartite and lowers min_blocks[i + 1],
// the fewest blocks covering exactly the first i + 1 edges, to
// min_blocks[s] + 1. A block grown past its first failure keeps failing, so
// stopping there loses nothing.
void solve() {
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);

  platform::TokenReader in;
  const auto counts = bisplit::read_counts<std::int32_t>(in);
  bisplit::reject_negative_counts(counts);
  const std::int32_t n = counts.n;
  if (n > max_vertices)
    platform::fail("n = %d exceeds the capacity of %d vertices", n, max_vertices);

  const auto edge_list = bisplit::read_edges_lowered(in, counts);
  std::vector<std::int32_t> min_blocks(edge_list.size() + 1, no_split);
  min_blocks[0] = 0;

  // Each component is coloured from its lowest vertex, which gets colour 0.
  const auto block_is_bipartite = [n] {
    ++timer;
    for (std::int32_t v = 0; v < n; ++v)
      if (used[v] != timer && !dfs(v, 0)) return false;
    return true;
  };

  for (std::size_t s = 0; s < edge_list.size(); ++s) {
    for (std::size_t i = s; i < edge_list.size(); ++i) {
      const auto [a, b] = edge_list[i];
      edge[a].push_back(b);
      edge[b].push_back(a);
      if (!block_is_bipartite()) break;
      if (min_blocks[s] + 1 < min_blocks[i + 1]) min_blocks[i + 1] = min_blocks[s] + 1;
    }
    for (std::int32_t x = 0; x < n; ++x) edge[x].clear();
  }
  std::cout << min_blocks[edge_list.size()] << '\n';
}

}  // namespace

constexpr const char* usage =
    "usage: bisplit_interval [-h | --help | --version] < INSTANCE\n"
    "Finds the fewest runs (blocks) of a sequence of edges whose graphs are\n"
    "bipartite by a dynamic programme over block starts, with time-stamped\n"
    "re-colouring. O(m^2 (n + m)) at worst; n <= 1000011.\n"
    "\n"
    "Reads n m, then m edges u v (1 <= u, v <= n), 32-bit decimal integers.\n"
    "Writes the least block count and a line feed: 0 for m = 0, and 1000111222\n"
    "(no admissible cut) when any edge is a loop (u = u).\n"
    "\n"
    "Example:\n"
    "  printf '3 3  1 2  2 3  3 1' | bisplit_interval    # prints 2\n";

int main(int argc, char** argv) { return platform::run_solver(argc, argv, "bisplit_interval", usage, solve); }
