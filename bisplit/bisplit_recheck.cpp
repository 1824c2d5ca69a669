// bisplit_recheck: cuts an edge sequence into the fewest runs whose graphs are
// bipartite by one walk over the edges that re-colours the whole graph of the
// current block after every edge and opens a new block at the edge that fails.
//
// Input: n m, then m edges u v with 1 <= u, v <= n (32-bit). Output: the block
// count and "\n"; that is 1 plus the number of failed tests, so a loop, which
// fails every test while it is in the block, opens a block of its own and makes
// the next edge open another. Time O(m * (n + m)); memory O(n + m), with a
// fresh colour vector per test and fresh adjacency lists per block.

#include <cstdint>
#include <iostream>
#include <limits>
#include <utility>
#include <vector>

#include "edge_input.hpp"
#include "solver_run.hpp"
#include "token_reader.hpp"

namespace {

using AdjacencyLists = std::vector<std::vector<std::int32_t>>;

// Gives v the colour `colour` and everything reachable from it the alternating
// colours, depth first in list order. True when v already had `colour`, or had
// none and the colouring met no conflict; false at the first conflict. The
// recursion is as deep as the largest component, up to n levels, which the
// solver's own deep stack holds.
bool DFS(std::int32_t v, std::vector<std::int32_t>& colours, const AdjacencyLists& lists,
         std::int32_t colour) {
  std::int32_t& own = colours[static_cast<std::size_t>(v)];
  if (own != -1) return own == colour;
  own = colour;
  for (const std::int32_t w : lists[static_cast<std::size_t>(v)])
    if (!DFS(w, colours, lists, colour == 0 ? 1 : 0)) return false;
  return true;
}

// Whether the graph of `lists` is bipartite: each component is coloured from
// its lowest vertex, which gets colour 0. A loop always fails. O(n + entries),
// with a colour vector of n entries allocated for this call alone.
bool check_bipartite(const AdjacencyLists& lists) {
  std::vector<std::int32_t> colours(lists.size(), -1);
  for (std::size_t i = 0; i < lists.size(); ++i)
    if (colours[i] == -1 && !DFS(static_cast<std::int32_t>(i), colours, lists, 0)) return false;
  return true;
}

// Reads the whole instance, then adds the edges one by one, testing the block's
// whole graph after each; a failed test restarts the block with that edge alone,
// untested until the next edge arrives.
void solve() {
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  std::cout.tie(nullptr);

  platform::TokenReader in;
  const auto counts = bisplit::read_counts<std::int32_t>(in);
  bisplit::reject_negative_counts(counts);
  const std::int32_t n = counts.n;

  const auto edge_list = bisplit::read_edges_lowered(in, counts);

  AdjacencyLists adj(static_cast<std::size_t>(n));
  const auto add = [&adj](std::int32_t u, std::int32_t v) {
    adj[static_cast<std::size_t>(u)].push_back(v);
    adj[static_cast<std::size_t>(v)].push_back(u);
  };
  std::int32_t blocks = 1;
  for (const auto& [u, v] : edge_list) {
    add(u, v);
    if (check_bipartite(adj)) continue;
    // m + 1 blocks, one past the 32-bit range, take m = 2^31 - 1 loops.
    if (blocks == std::numeric_limits<std::int32_t>::max())
      platform::fail("the block count exceeds the 32-bit range");
    adj = AdjacencyLists(static_cast<std::size_t>(n));
    add(u, v);
    ++blocks;
  }
  std::cout << blocks << "\n";
}

}  // namespace

constexpr const char* usage =
    "usage: bisplit_recheck [-h | --help | --version] < INSTANCE\n"
    "Cuts a sequence of edges into the fewest runs (blocks) whose graphs are\n"
    "bipartite by re-colouring the whole graph of the current block after every\n"
    "edge. O(m (n + m)); no fixed capacity.\n"
    "\n"
    "Reads n m, then m edges u v (1 <= u, v <= n), 32-bit decimal integers.\n"
    "Writes the block count and a line feed: 1 for m = 0; a loop stays in the\n"
    "block it opens, so the next edge opens another: 1 1, 1 2 gives 3.\n"
    "\n"
    "Example:\n"
    "  printf '3 3  1 2  2 3  3 1' | bisplit_recheck    # prints 2\n";

int main(int argc, char** argv) { return platform::run_solver(argc, argv, "bisplit_recheck", usage, solve); }
