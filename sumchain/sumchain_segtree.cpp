// sumchain_segtree: the longest subsequence whose neighbouring elements sum to
// within [L, R], by a maximum segment tree over the sorted distinct values.
//
// Input: n (32-bit), L, R, then n values (64-bit), with L - a and R - a in the
// signed 64-bit range for every value a, and at most 500,010 distinct values.
// Output: the greatest chain length (0 when n = 0) and "\n".
// Time O(n log n); memory 16 bytes per value plus the fixed 8 MB `tree`.

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "bisection.hpp"
#include "solver_run.hpp"
#include "token_reader.hpp"
#include "value_input.hpp"

namespace {

// Range maximum over the positions 0 .. m-1 of the distinct list, heap
// numbered from node 1, with every node's closed range passed down rather than
// stored. Four entries per leaf hold any m up to 500,010. Entries only rise
// (Tset raises, never assigns), so a leaf keeps the best length of any element
// of its value. Both operations are recursive and O(log m).
constexpr std::size_t tree_capacity_leaves = 500010;
std::int32_t tree[4 * tree_capacity_leaves];

// Raises position p, and every node above it, to at least v.
void Tset(std::int32_t node, std::int32_t l, std::int32_t r, std::int32_t p, std::int32_t v) {
  if (p < l || p > r) return;
  tree[node] = std::max(tree[node], v);
  if (l == r) return;
  const std::int32_t mid = (l + r) / 2;
  // Only the child holding p changes. Choosing its arguments rather than
  // branching to one of two calls leaves nothing to mispredict, so the loads
  // of the levels below need not wait for this one.
  const bool right = p > mid;
  Tset(2 * node + right, right ? mid + 1 : l, right ? r : mid, p, v);
}

// Past the node where a query's range crosses the middle, the range reaches
// one end of every node it enters, and each side is one path down: at each
// node either the inner child is covered, its entry counts and the outer one
// goes on, or the range lies in the outer child alone. The child and the
// entry are chosen, not branched on, so nothing waits for a misprediction,
// and the best entry so far rides down with the call, which makes it the
// last thing the function does.

// The largest entry over ql .. r of node [l, r] with l <= ql <= r, or best.
std::int32_t get_from(std::int32_t node, std::int32_t l, std::int32_t r, std::int32_t ql, std::int32_t best) {
  if (ql <= l) return std::max(best, tree[node]);
  const std::int32_t mid = (l + r) / 2;
  const bool left_too = ql <= mid;
  const std::int32_t left_child = 2 * node;
  const std::int32_t covered = left_too ? tree[left_child + 1] : 0;
  return get_from(left_child + !left_too, left_too ? l : mid + 1, left_too ? mid : r, ql, std::max(best, covered));
}

// The largest entry over l .. qr of node [l, r] with l <= qr <= r, or best.
std::int32_t get_to(std::int32_t node, std::int32_t l, std::int32_t r, std::int32_t qr, std::int32_t best) {
  if (qr >= r) return std::max(best, tree[node]);
  const std::int32_t mid = (l + r) / 2;
  const bool right_too = qr > mid;
  const std::int32_t left_child = 2 * node;
  const std::int32_t covered = right_too ? tree[left_child] : 0;
  return get_to(left_child + right_too, right_too ? mid + 1 : l, right_too ? r : mid, qr, std::max(best, covered));
}

// The largest entry over positions ql .. qr (closed) within l .. r; 0 when
// they do not meet, which includes every query with ql > qr.
std::int32_t get(std::int32_t node, std::int32_t l, std::int32_t r, std::int32_t ql, std::int32_t qr) {
  if (qr < l || ql > r) return 0;
  if (ql <= l && r <= qr) return tree[node];
  const std::int32_t mid = (l + r) / 2;
  if (ql <= mid && qr > mid)
    return std::max(get_from(2 * node, l, mid, ql, 0), get_to(2 * node + 1, mid + 1, r, qr, 0));
  // A range within one child goes down that side alone.
  const bool right = ql > mid;
  return get(2 * node + right, right ? mid + 1 : l, right ? r : mid, ql, qr);
}

// Each element, in input order, asks the tree for the best chain among earlier
// elements whose value lies in [L - x, R - x], extends it by one and raises its
// own value's leaf; querying before recording keeps it from pairing with
// itself while earlier equal values still count.
void solve() {
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  std::cout.tie(nullptr);

  platform::TokenReader in;
  const auto header = sumchain::read_header<std::int32_t>(in);
  const std::int32_t n = header.n;
  const std::int64_t L = header.L, R = header.R;
  if (n < 0) platform::fail("n is negative (%d)", n);

  const auto values = sumchain::read_values(in, header, 0);

  std::vector<std::int64_t> distinct = values;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  if (distinct.size() > tree_capacity_leaves)
    platform::fail("%zu distinct values exceed the capacity of %zu", distinct.size(), tree_capacity_leaves);
  const auto last = static_cast<std::int32_t>(distinct.size()) - 1;

  // Positions in the distinct list, by bisection: pure functions of the
  // value, so they are found a batch of elements ahead of the tree's work.
  constexpr std::size_t ahead = 64;
  std::int64_t above_keys[ahead], from_keys[2 * ahead];
  std::int32_t first_above[ahead], first_not_below[2 * ahead];
  std::int32_t best = 0;
  for (std::size_t start = 0; start < values.size(); start += ahead) {
    const std::size_t count = std::min(ahead, values.size() - start);
    for (std::size_t g = 0; g < count; ++g) {
      const std::int64_t x = values[start + g];
      above_keys[g] = R - x;
      from_keys[2 * g] = L - x;
      from_keys[2 * g + 1] = x;
    }
    sumchain::bisect_batch<true>(distinct.data(), last + 1, above_keys, first_above, count);
    sumchain::bisect_batch<false>(distinct.data(), last + 1, from_keys, first_not_below, 2 * count);
    for (std::size_t g = 0; g < count; ++g) {
      const std::int32_t hi = first_above[g] - 1;
      const std::int32_t lo = first_not_below[2 * g];
      const std::int32_t cur = get(1, 0, last, lo, hi) + 1;
      Tset(1, 0, last, first_not_below[2 * g + 1], cur);
      best = std::max(best, cur);
    }
  }
  std::cout << best << "\n";
}

}  // namespace

constexpr const char* usage =
    "usage: sumchain_segtree [-h | --help | --version] < INSTANCE\n"
    "Finds the longest subsequence whose neighbouring elements sum to within\n"
    "[L, R], with a maximum segment tree over the sorted distinct values.\n"
    "O(n log n); at most 500010 distinct values.\n"
    "\n"
    "Reads n (32-bit), L, R, then n values (64-bit), decimal integers; L - a and\n"
    "R - a must fit in 64 bits for every value a. Writes the greatest chain\n"
    "length and a line feed; 0 for n = 0.\n"
    "\n"
    "Example:\n"
    "  printf '5 3 4  1 2 3 1 2' | sumchain_segtree    # prints 4\n";

int main(int argc, char** argv) {
  return platform::run_solver(argc, argv, "sumchain_segtree", usage, solve, platform::Recursion::shallow);
}
