// sumchain_bounds: the longest subsequence whose neighbouring elements sum to
// within [L, R]. One sorted key list holds every value a and its bound
// partners R - a and L - a, so each element's value window [L - a, R - a] is
// an exact closed range of slots of a maximum segment tree.
//
// Input: n (32-bit), L, R, then n values (64-bit), with L - a and R - a in the
// signed 64-bit range for every value a. Output: the greatest chain length
// (0 when n = 0) and '\n'. Time O(n log n); memory at most 80 bytes per value.

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "bisection.hpp"
#include "solver_run.hpp"
#include "token_reader.hpp"
#include "value_input.hpp"

namespace {

// Range maximum over slots 0 .. leaf_count-1 with point assignment, heap
// numbered from node 1, every node's closed range [tl, tr] passed down rather
// than stored. Values are never negative, so 0 is the answer for an empty
// range. `update1` assigns, so it lowers a slot given a smaller value.
// Requires 1 <= leaf_count <= max_leaves (node numbers stay below
// 4 * leaf_count, within 32 bits). query and update1 O(log leaf_count), build
// O(leaf_count); memory 16 bytes per slot.
class segment_tree {
 public:
  static constexpr std::int32_t max_leaves = INT32_MAX / 4;

  explicit segment_tree(std::int32_t slots)
      : nodes(4 * static_cast<std::size_t>(slots)), leaf_count(slots) {
    build(1, 0, leaf_count - 1);
  }

  void build(std::int32_t v, std::int32_t tl, std::int32_t tr) {
    if (tl == tr) {
      nodes[v] = 0;
      return;
    }
    const std::int32_t tm = (tl + tr) >> 1;
    const std::int32_t left = 2 * v;
    build(left, tl, tm);
    build(left + 1, tm + 1, tr);
    nodes[v] = std::max(nodes[left], nodes[left + 1]);
  }

  // The largest value over slots l .. r (closed), where [l, r] lies within
  // node v's [tl, tr]; 0 when l > r.
  std::int32_t query(std::int32_t v, std::int32_t tl, std::int32_t tr, std::int32_t l, std::int32_t r) const {
    if (l > r) return 0;
    if (l == tl && r == tr) return nodes[v];
    const std::int32_t tm = (tl + tr) >> 1;
    const std::int32_t left_child = 2 * v;
    if (l <= tm && r > tm)
      return std::max(query_from(left_child, tl, tm, l, 0), query_to(left_child + 1, tm + 1, tr, r, 0));
    // A range within one child goes down that side alone.
    const bool right = l > tm;
    return query(left_child + right, right ? tm + 1 : tl, right ? tr : tm, l, r);
  }

  void update1(std::int32_t v, std::int32_t tl, std::int32_t tr, std::int32_t pos, std::int32_t val) {
    if (tl == tr) {
      nodes[v] = val;
      return;
    }
    const std::int32_t tm = (tl + tr) >> 1;
    const std::int32_t left = 2 * v;
    // One call with chosen arguments rather than a branch to one of two:
    // nothing to mispredict, so the levels below need not wait for this one.
    const bool right = pos > tm;
    update1(left + right, right ? tm + 1 : tl, right ? tr : tm, pos, val);
    nodes[v] = std::max(nodes[left], nodes[left + 1]);
  }

  // Asks the memory for the nodes that query and update1 read on the way to
  // slot pos, below the levels that stay cached anyway; a hint only, which
  // changes no node.
  void prefetch_path(std::int32_t pos) const {
    std::size_t v = 1;
    std::int32_t tl = 0, tr = leaf_count - 1;
    for (int depth = 0; tl < tr; ++depth) {
      const std::int32_t tm = (tl + tr) >> 1;
      const bool right = pos > tm;
      v = 2 * v + right;
      tl = right ? tm + 1 : tl;
      tr = right ? tr : tm;
      if (depth >= cached_depth) __builtin_prefetch(&nodes[v]);
    }
  }

 private:
  // Past the node where a query's range crosses the middle, the range reaches
  // one end of every node it enters, and each side is one path down: at each
  // node either the inner child is covered, its value counts and the outer
  // one goes on, or the range lies in the outer child alone. The child and
  // the value are chosen, not branched on, so nothing waits for a
  // misprediction, and the best value so far rides down with the call, which
  // makes it the last thing the function does.

  // The largest value over slots l .. tr of node v's [tl, tr], tl <= l <= tr,
  // or best.
  std::int32_t query_from(std::int32_t v, std::int32_t tl, std::int32_t tr, std::int32_t l, std::int32_t best) const {
    if (l == tl) return std::max(best, nodes[v]);
    const std::int32_t tm = (tl + tr) >> 1;
    const bool left_too = l <= tm;
    const std::int32_t left_child = 2 * v;
    const std::int32_t covered = left_too ? nodes[left_child + 1] : 0;
    return query_from(left_child + !left_too, left_too ? tl : tm + 1, left_too ? tm : tr, l, std::max(best, covered));
  }

  // The largest value over slots tl .. r of node v's [tl, tr], tl <= r <= tr,
  // or best.
  std::int32_t query_to(std::int32_t v, std::int32_t tl, std::int32_t tr, std::int32_t r, std::int32_t best) const {
    if (r == tr) return std::max(best, nodes[v]);
    const std::int32_t tm = (tl + tr) >> 1;
    const bool right_too = r > tm;
    const std::int32_t left_child = 2 * v;
    const std::int32_t covered = right_too ? nodes[left_child] : 0;
    return query_to(left_child + right_too, right_too ? tm + 1 : tl, right_too ? tr : tm, r, std::max(best, covered));
  }

  // The top levels, 2^cached_depth nodes, are read by every operation.
  static constexpr int cached_depth = 12;
  std::vector<std::int32_t> nodes;
  std::int32_t leaf_count;
};

// Each element, in input order, takes 1 + the best length stored over the
// slots of [L - a, R - a] and assigns it to its own value's slot. A later
// element of the same value asks for the same slots while no slot has
// decreased, so the assignment never lowers a slot and acts as a maximum.
void solve() {
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);

  platform::TokenReader in;
  const auto header = sumchain::read_header<std::int32_t>(in);
  const std::int32_t n = header.n;
  const std::int64_t L = header.L, R = header.R;
  if (n < 0) platform::fail("n is negative (%d)", n);
  // A tree needs a slot; with no values there is no chain.
  if (n == 0) {
    std::cout << 0 << '\n';
    return;
  }

  const auto values = sumchain::read_values(in, header, 0);

  // The key list is the sorted union of the distinct values d, of R - d and
  // of L - d. Both partner lists ascend as d descends, so one sort of the
  // values and a three-way merge that drops repeats build it.
  std::vector<std::int64_t> keys;
  {
    std::vector<std::int64_t> d = values;
    std::sort(d.begin(), d.end());
    d.erase(std::unique(d.begin(), d.end()), d.end());
    const std::size_t m = d.size();
    keys.reserve(3 * m);
    std::size_t own = 0, upper = 0, lower = 0;
    while (own < m || upper < m || lower < m) {
      std::int64_t next = INT64_MAX;
      if (own < m) next = d[own];
      if (upper < m) next = std::min(next, R - d[m - 1 - upper]);
      if (lower < m) next = std::min(next, L - d[m - 1 - lower]);
      own += own < m && d[own] == next;
      upper += upper < m && R - d[m - 1 - upper] == next;
      lower += lower < m && L - d[m - 1 - lower] == next;
      keys.push_back(next);
    }
  }
  if (keys.size() > static_cast<std::size_t>(segment_tree::max_leaves))
    platform::fail("%zu distinct keys exceed the capacity of %d", keys.size(), segment_tree::max_leaves);
  const auto k = static_cast<std::int32_t>(keys.size());

  // Slots are bisections of the key list, pure functions of the value, so
  // they are found a batch of elements ahead of the tree's work on them.
  constexpr std::size_t ahead = 64;
  std::int64_t batch_keys[3 * ahead];
  std::int32_t batch_slots[3 * ahead];
  segment_tree tree(k);
  for (std::size_t start = 0; start < values.size(); start += ahead) {
    const std::size_t count = std::min(ahead, values.size() - start);
    for (std::size_t g = 0; g < count; ++g) {
      const std::int64_t a = values[start + g];
      batch_keys[3 * g] = L - a;
      batch_keys[3 * g + 1] = R - a;
      batch_keys[3 * g + 2] = a;
    }
    sumchain::bisect_batch<false>(keys.data(), k, batch_keys, batch_slots, 3 * count);
    // The tree paths of an element a few ahead are fetched while this one
    // waits for its own.
    constexpr std::size_t lead = 8;
    for (std::size_t g = 0; g < count; ++g) {
      if (g + lead < count)
        for (std::size_t key = 3 * (g + lead); key < 3 * (g + lead + 1); ++key) tree.prefetch_path(batch_slots[key]);
      const std::int32_t length = tree.query(1, 0, k - 1, batch_slots[3 * g], batch_slots[3 * g + 1]) + 1;
      tree.update1(1, 0, k - 1, batch_slots[3 * g + 2], length);
    }
  }
  std::cout << tree.query(1, 0, k - 1, 0, k - 1) << '\n';
}

}  // namespace

constexpr const char* usage =
    "usage: sumchain_bounds [-h | --help | --version] < INSTANCE\n"
    "Finds the longest subsequence whose neighbouring elements sum to within\n"
    "[L, R]: one sorted key list holds every value and its bound partners, so\n"
    "each value window is an exact range of slots of a segment tree.\n"
    "O(n log n); at most 80 bytes per value.\n"
    "\n"
    "Reads n (32-bit), L, R, then n values (64-bit), decimal integers; L - a and\n"
    "R - a must fit in 64 bits for every value a. Writes the greatest chain\n"
    "length and a line feed; 0 for n = 0.\n"
    "\n"
    "Example:\n"
    "  printf '5 3 4  1 2 3 1 2' | sumchain_bounds    # prints 4\n";

int main(int argc, char** argv) {
  return platform::run_solver(argc, argv, "sumchain_bounds", usage, solve, platform::Recursion::shallow);
}
