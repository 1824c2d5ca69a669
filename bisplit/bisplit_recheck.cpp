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

#include "platform.hpp"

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

  platform::TokenReader in(std::cin);
  const std::int32_t n = in.read_scalar<std::int32_t>("n");
  const std::int32_t m = in.read_scalar<std::int32_t>("m");
  if (n < 0) platform::fail("n is negative (%d)", n);
  if (m < 0) platform::fail("m is negative (%d)", m);

  const auto edge_list = platform::collect<std::pair<std::int32_t, std::int32_t>>(
      m, 0, [&](std::int64_t i) {
        const std::int32_t first = in.read_item_within<std::int32_t>("edge", i, m, "vertex", 1, n);
        const std::int32_t second = in.read_item_within<std::int32_t>("edge", i, m, "vertex", 1, n);
        return std::pair{first - 1, second - 1};
      });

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

int main() { return platform::run_solver("bisplit_recheck", solve); }
