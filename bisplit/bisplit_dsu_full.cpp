// bisplit_dsu_full: cuts an edge sequence into the fewest runs whose graphs are
// bipartite, greedily, with a 64-bit parity union-find over fixed tables that
// is set up again in full, slots 0 .. n, at every new block.
//
// Input: n m, then m edges u v with 0 <= u, v <= n <= 1000008 (all 64-bit;
// vertex numbers are table slots as they stand). A negative m reads no edge.
// Output: the block count and a line feed. Each edge is read, processed and
// forgotten, so m is bounded by nothing. Time O(n * blocks + m * alpha(n));
// memory the fixed tables, about 32 MB, whatever the instance.

#include <cstdint>
#include <iostream>
#include <utility>

#include "edge_input.hpp"
#include "solver_run.hpp"
#include "token_reader.hpp"

namespace {

// The largest vertex number the tables hold.
constexpr std::int64_t max_vertex = 1000008;
constexpr std::size_t slots = max_vertex + 1;

// Parity union-find over the slots 0 .. max_vertex, with union by rank, full
// path compression and a per-component odd-cycle flag.
//
// parent[v] = (parent of v, or v at a root; colour of v XOR its parent's
// colour, 0 at a root). ran[v] is v's rank while v is a root. bipartite[v] is 1
// while the component rooted at v has shown no odd cycle, and once cleared only
// make_set sets it again: a conflict is recorded, not reported.
//
// Only slots that make_set has set up are meaningful. Ranks keep every tree
// about log2 of its size deep, so the recursive find stays shallow; every
// operation costs amortised inverse-Ackermann time.
std::pair<std::int64_t, std::int64_t> parent[slots];
std::int64_t ran[slots];
std::int64_t bipartite[slots];

void make_set(std::int64_t v) {
  parent[v] = {v, 0};
  ran[v] = 0;
  bipartite[v] = 1;
}

// (root of v, colour of v relative to it); hangs every entry on v's path
// directly under the root.
std::pair<std::int64_t, std::int64_t> find_set(std::int64_t v) {
  if (parent[v].first == v) return parent[v];
  const std::int64_t parity = parent[v].second;
  parent[v] = find_set(parent[v].first);
  parent[v].second ^= parity;
  return parent[v];
}

// Joins the components of a and b so that a and b get different colours, or,
// when they already share a component with the same colour, clears its flag.
// With equal ranks a's root stays the root.
void add_edge(std::int64_t a, std::int64_t b) {
  auto [ra, x] = find_set(a);
  auto [rb, y] = find_set(b);
  if (ra == rb) {
    if (x == y) bipartite[ra] = 0;
    return;
  }
  if (ran[ra] < ran[rb]) std::swap(ra, rb);
  parent[rb] = {ra, x ^ y ^ 1};
  bipartite[ra] &= bipartite[rb];
  if (ran[ra] == ran[rb]) ++ran[ra];
}

bool is_bipartite(std::int64_t v) { return bipartite[find_set(v).first] != 0; }

// Reads the instance edge by edge and counts the blocks of the greedy cut: an
// edge after which its component's flag is cleared opens the next block, whose
// set-up dissolves every component before the edge is added again. A loop
// re-added this way leaves its vertex flagged, so the next edge at that vertex
// opens yet another block.
void solve_case() {
  platform::TokenReader in;
  const auto counts = bisplit::read_counts<std::int64_t>(in);
  const std::int64_t n = counts.n, m = counts.m;
  // With a negative n no slot is set up, and with m <= 0 no edge is read, so
  // the count stays 1; only an edge would need a vertex that cannot exist.
  if (n < 0 && m > 0)
    platform::fail("n is negative (%lld), so edge 1 cannot name a vertex", static_cast<long long>(n));
  if (n > max_vertex)
    platform::fail("n = %lld exceeds the capacity of %lld vertices", static_cast<long long>(n),
                   static_cast<long long>(max_vertex));

  for (std::int64_t x = 0; x <= n; ++x) make_set(x);
  std::int64_t blocks = 1;
  platform::TokenBatch<std::int64_t> tokens(in);
  for (std::int64_t i = 0; i < m; ++i) {
    // Slot 0 exists, so vertex numbers run from 0.
    const auto [u, v] = bisplit::read_edge<std::int64_t>(tokens, i, m, 0, n);
    add_edge(u, v);
    if (!is_bipartite(u) || !is_bipartite(v)) {
      ++blocks;
      for (std::int64_t x = 0; x <= n; ++x) make_set(x);
      add_edge(u, v);
    }
  }
  std::cout << blocks << '\n';
}

void solve() {
  std::ios::sync_with_stdio(false);
  std::cout.tie(nullptr);
  std::cin.tie(nullptr);
  solve_case();
}

}  // namespace

constexpr const char* usage =
    "usage: bisplit_dsu_full [-h | --help | --version] < INSTANCE\n"
    "Cuts a sequence of edges into the fewest runs (blocks) whose graphs are\n"
    "bipartite, greedily, with a 64-bit parity union-find by rank over fixed\n"
    "tables, set up again in full at every new block. Reads edge by edge, so m is\n"
    "unbounded; n <= 1000008.\n"
    "\n"
    "Reads n m, then m edges u v (0 <= u, v <= n; slot 0 exists), 64-bit decimal\n"
    "integers. Writes the block count and a line feed: 1 for m <= 0 (also for a\n"
    "negative n); a loop leaves its vertex flagged in the block it opens, so\n"
    "1 2, 2 2, 2 3 gives 3.\n"
    "\n"
    "Example:\n"
    "  printf '3 3  1 2  2 3  3 1' | bisplit_dsu_full    # prints 2\n";

int main(int argc, char** argv) {
  return platform::run_solver(argc, argv, "bisplit_dsu_full", usage, solve, platform::Recursion::shallow);
}
