// bisplit_dsu: cuts an edge sequence into the fewest runs whose graphs are
// bipartite, greedily, with a parity union-find that is cleared between blocks
// in time proportional to what the finished block changed.
//
// Input: n m, then m edges u v with 1 <= u, v <= n (32-bit). Output: the block
// count and "\n". Time O(n + m log n) whatever the number of blocks; memory 8
// bytes per edge, 12 per vertex, plus `touched`.

#include <cstdint>
#include <iostream>
#include <limits>
#include <utility>
#include <vector>

#include "edge_input.hpp"
#include "platform.hpp"

namespace {

// Parity union-find over vertices 0 .. n-1 with a partial reset.
//
// Each entry knows its parent (`up`, -1 at a root), a rank counter `rk` and
// `parity`, its colour XOR its parent's colour. Joins compare the counters of
// the two end vertices (not of their roots) and hang the losing root directly
// under the other end vertex; the tie goes to the first end. Every entry hung
// while it was a root is listed once in `touched`, so `reset` restores just
// those, in O(entries hung since the last reset); counters of entries that
// stayed roots survive a reset and only steer later joins.
//
// get: amortised O(log n) with full path compression, iterative, since a path
// can be about n/2 entries long in some edge orders.
struct DSU {
  struct Node {
    std::int32_t up = -1;
    std::int32_t rk = 0;
    std::int32_t parity = 0;
  };

  std::vector<Node> vertex;
  std::vector<std::int32_t> touched;

  explicit DSU(std::int32_t n) : vertex(static_cast<std::size_t>(n)) {}

  // (root of v, colour of v relative to it); afterwards every entry on v's
  // path hangs directly under the root with its colour relative to it. Walks
  // the path twice, up to the root and then again to rewrite it, rather than
  // recursing: a path can be about n/2 entries long in some edge orders.
  std::pair<std::int32_t, std::int32_t> get(std::int32_t v) {
    std::int32_t root = v;
    std::int32_t colour = 0;
    while (at(root).up != -1) {
      colour ^= at(root).parity;
      root = at(root).up;
    }
    std::int32_t x = v;
    std::int32_t colour_of_x = colour;
    while (at(x).up != -1) {
      Node& node = at(x);
      const std::int32_t parent = node.up;
      const std::int32_t colour_of_parent = colour_of_x ^ node.parity;
      node.up = root;
      node.parity = colour_of_x;
      x = parent;
      colour_of_x = colour_of_parent;
    }
    return {root, colour};
  }

  // True when the edge (u, v) would close an odd cycle; the structure is then
  // unchanged apart from path compression. Otherwise takes the edge in.
  bool join(std::int32_t u, std::int32_t v) {
    const auto [ru, pu] = get(u);
    const auto [rv, pv] = get(v);
    if (ru == rv) return pu == pv;
    Node& end_u = at(u);
    Node& end_v = at(v);
    if (end_u.rk < end_v.rk) {
      hang(ru, v, pu ^ 1);
    } else {
      if (end_u.rk == end_v.rk) ++end_u.rk;
      hang(rv, u, pv ^ 1);
    }
    return false;
  }

  void reset() {
    for (const std::int32_t x : touched) at(x) = Node{};
    touched.clear();
  }

 private:
  Node& at(std::int32_t x) { return vertex[static_cast<std::size_t>(x)]; }

  void hang(std::int32_t root, std::int32_t under, std::int32_t parity) {
    at(root).up = under;
    at(root).parity = parity;
    touched.push_back(root);
  }
};

// Reads the whole instance, then splits greedily: the first edge that closes an
// odd cycle opens the next block. A loop always does, and constrains nothing
// after it, since joining it into the cleared structure changes nothing.
void solve() {
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  std::cout.tie(nullptr);

  platform::TokenReader in;
  const auto counts = bisplit::read_counts<std::int32_t>(in);
  bisplit::reject_negative_counts(counts);
  const std::int32_t n = counts.n;

  const auto edge_list = bisplit::read_edges_lowered(in, counts);

  DSU dsu(n);
  std::int32_t blocks = 1;
  // On large graphs the finds wait on memory. Asking early for the entries of
  // the edge `far` steps ahead, and then, once those have arrived, for their
  // parents `near` steps ahead, hides most of that wait.
  constexpr std::size_t far = 16, near = 8;
  const auto prefetch = [&dsu](std::int32_t x) { __builtin_prefetch(&dsu.vertex[static_cast<std::size_t>(x)]); };
  const auto prefetch_parent = [&](std::int32_t x) {
    const std::int32_t up = dsu.vertex[static_cast<std::size_t>(x)].up;
    if (up != -1) prefetch(up);
  };
  for (std::size_t i = 0; i < edge_list.size(); ++i) {
    if (i + far < edge_list.size()) {
      prefetch(edge_list[i + far].first);
      prefetch(edge_list[i + far].second);
    }
    if (i + near < edge_list.size()) {
      prefetch_parent(edge_list[i + near].first);
      prefetch_parent(edge_list[i + near].second);
    }
    const auto [u, v] = edge_list[i];
    if (!dsu.join(u, v)) continue;
    // m + 1 blocks, one past the 32-bit range, take m = 2^31 - 1 loops.
    if (blocks == std::numeric_limits<std::int32_t>::max())
      platform::fail("the block count exceeds the 32-bit range");
    dsu.reset();
    dsu.join(u, v);
    ++blocks;
  }
  std::cout << blocks << "\n";
}

}  // namespace

constexpr const char* usage =
    "usage: bisplit_dsu [--help | --version] < INSTANCE\n"
    "Cuts a sequence of edges into the fewest runs (blocks) whose graphs are\n"
    "bipartite, greedily, with a parity union-find that clears only what the\n"
    "finished block changed. O(n + m log n); no fixed capacity.\n"
    "\n"
    "Reads n m, then m edges u v (1 <= u, v <= n), 32-bit decimal integers.\n"
    "Writes the block count and a line feed: 1 for m = 0; a loop (u = u) ends\n"
    "its block and constrains nothing after it, so 1 2, 2 2, 2 3 gives 2.\n"
    "\n"
    "Example:\n"
    "  printf '3 3  1 2  2 3  3 1' | bisplit_dsu    # prints 2\n";

int main(int argc, char** argv) {
  return platform::run_solver(argc, argv, "bisplit_dsu", usage, solve, platform::Recursion::shallow);
}
