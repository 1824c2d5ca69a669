// sumchain_hashed: the longest subsequence whose neighbouring elements sum to
// within [L, R]. Every value and its bound partners L - a and R - a are ranked
// through an ordered set and a hash map, and a 64-bit maximum segment tree over
// the ranks holds the best chain per value.
//
// Input: n (64-bit, at most 500,009), L, R, then n values (64-bit), with L - a
// and R - a in the signed 64-bit range for every value a. Output: the greatest
// chain length, 0 when n <= 0, with no line end. Time O(n log n); memory the
// fixed 48 MB `tr` and 4 MB `arr`, plus up to 3n set and map entries.

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory_resource>
#include <set>
#include <unordered_map>

#include "solver_run.hpp"
#include "token_reader.hpp"
#include "value_input.hpp"

namespace {

// Range maximum over ranks 1 .. K, heap numbered from node 1, with every
// node's closed range passed down rather than stored. Four entries per leaf
// hold K up to 1,500,027, three ranks for each of 500,009 values. `update`
// assigns the leaf (it may lower it); the caller only ever raises. Both
// operations are recursive and O(log K).
std::int64_t tr[6000108];

// Sets rank p to v and recomputes the maxima above it.
void update(std::int64_t node, std::int64_t l, std::int64_t r, std::int64_t p, std::int64_t v) {
  if (p < l || p > r) return;
  if (l == r) {
    tr[node] = v;
    return;
  }
  const std::int64_t mid = (l + r) >> 1;
  // Only the child holding p changes. One call with chosen arguments rather
  // than a branch leaves nothing to mispredict, so the loads of the levels
  // below need not wait for this one.
  const bool right = p > mid;
  update(2 * node + right, right ? mid + 1 : l, right ? r : mid, p, v);
  tr[node] = std::max(tr[2 * node], tr[2 * node + 1]);
}

// Past the node where a query's range crosses the middle, the range reaches
// one end of every node it enters, and each side is one path down: at each
// node either the inner child is covered, its entry counts and the outer one
// goes on, or the range lies in the outer child alone. The child and the
// entry are chosen, not branched on, so nothing waits for a misprediction,
// and the best entry so far rides down with the call, which makes it the
// last thing the function does.

// The largest entry over ranks ql .. r of node [l, r] with l <= ql <= r, or best.
std::int64_t GET_from(std::int64_t node, std::int64_t l, std::int64_t r, std::int64_t ql, std::int64_t best) {
  if (ql <= l) return std::max(best, tr[node]);
  const std::int64_t mid = (l + r) >> 1;
  const bool left_too = ql <= mid;
  const std::int64_t covered = left_too ? tr[2 * node + 1] : 0;
  return GET_from(2 * node + !left_too, left_too ? l : mid + 1, left_too ? mid : r, ql, std::max(best, covered));
}

// The largest entry over ranks l .. qr of node [l, r] with l <= qr <= r, or best.
std::int64_t GET_to(std::int64_t node, std::int64_t l, std::int64_t r, std::int64_t qr, std::int64_t best) {
  if (qr >= r) return std::max(best, tr[node]);
  const std::int64_t mid = (l + r) >> 1;
  const bool right_too = qr > mid;
  const std::int64_t covered = right_too ? tr[2 * node] : 0;
  return GET_to(2 * node + right_too, right_too ? mid + 1 : l, right_too ? r : mid, qr, std::max(best, covered));
}

// The largest entry over ranks ql .. qr (closed) within l .. r; 0 when they do
// not meet, which includes every query with ql > qr.
std::int64_t GET(std::int64_t node, std::int64_t l, std::int64_t r, std::int64_t ql, std::int64_t qr) {
  if (qr < l || ql > r) return 0;
  if (ql <= l && r <= qr) return tr[node];
  const std::int64_t mid = (l + r) >> 1;
  if (ql <= mid && qr > mid)
    return std::max(GET_from(2 * node, l, mid, ql, 0), GET_to(2 * node + 1, mid + 1, r, qr, 0));
  // A range within one child goes down that side alone.
  const bool right = ql > mid;
  return GET(2 * node + right, right ? mid + 1 : l, right ? r : mid, ql, qr);
}

constexpr std::int64_t value_capacity = 500009;
std::int64_t arr[value_capacity];

// Reads the instance into `arr`, ranks every value that a pair test can name,
// then lets each element, in input order, extend the best chain among earlier
// elements in its rank window [rank(L - x), rank(R - x)] before recording its
// own length. Both window ends are set members, so the rank window holds
// exactly the values v with L - x <= v <= R - x.
void solve() {
  platform::TokenReader in;
  const auto header = sumchain::read_header<std::int64_t>(in);
  const std::int64_t n = header.n, L = header.L, R = header.R;
  if (n > value_capacity)
    platform::fail("n = %lld exceeds the capacity of %lld values", static_cast<long long>(n),
                   static_cast<long long>(value_capacity));

  // Into the fixed table, whose capacity n was checked against; n <= 0 reads
  // no value.
  sumchain::read_values_into(in, header, arr);

  // Set and map nodes come from two arenas rather than one allocation each;
  // the reservations are address space, and only the pages that the nodes
  // fill become resident. The set is gone once the ranks are in the map.
  const auto entries = static_cast<std::size_t>(std::max<std::int64_t>(n, 0)) * 3;
  std::pmr::monotonic_buffer_resource map_arena(entries * 32 + 4096);
  std::pmr::unordered_map<std::int64_t, std::int64_t> rank(&map_arena);
  std::int64_t K = 0;
  {
    std::pmr::monotonic_buffer_resource set_arena(entries * 48 + 4096);
    std::pmr::set<std::int64_t> partners(&set_arena);
    for (std::int64_t i = 0; i < n; ++i) {
      partners.insert(arr[i]);
      partners.insert(L - arr[i]);
      partners.insert(R - arr[i]);
    }
    rank.reserve(partners.size());
    for (const std::int64_t member : partners) rank[member] = ++K;
  }

  // Ranks are pure functions of the value, so a batch of elements is ranked
  // ahead of the tree's work: lookups with no tree step between them overlap
  // in memory.
  constexpr std::int64_t ahead = 64;
  std::int64_t low_rank[ahead], high_rank[ahead], own_rank[ahead];
  std::int64_t best = 0;
  for (std::int64_t start = 0; start < n; start += ahead) {
    const std::int64_t count = std::min(ahead, n - start);
    for (std::int64_t g = 0; g < count; ++g) {
      const std::int64_t x = arr[start + g];
      low_rank[g] = rank[L - x];
      high_rank[g] = rank[R - x];
      own_rank[g] = rank[x];
    }
    for (std::int64_t g = 0; g < count; ++g) {
      const std::int64_t cur = GET(1, 1, K, low_rank[g], high_rank[g]) + 1;
      best = std::max(best, cur);
      update(1, 1, K, own_rank[g], cur);
    }
  }
  std::cout << best;
}

void set_up_streams_and_solve() {
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  std::cout.tie(nullptr);
  solve();
}

}  // namespace

constexpr const char* usage =
    "usage: sumchain_hashed [-h | --help | --version] < INSTANCE\n"
    "Finds the longest subsequence whose neighbouring elements sum to within\n"
    "[L, R]: every value and its bound partners L - a and R - a are ranked\n"
    "through an ordered set and a hash map, and a 64-bit maximum segment tree\n"
    "over the ranks holds the best chain per value. O(n log n); n <= 500009.\n"
    "\n"
    "Reads n, L, R, then n values, 64-bit decimal integers; L - a and R - a must\n"
    "fit in 64 bits for every value a. Writes the greatest chain length with no\n"
    "line end; 0 for n <= 0.\n"
    "\n"
    "Example:\n"
    "  printf '5 3 4  1 2 3 1 2' | sumchain_hashed    # prints 4 (no line end)\n";

int main(int argc, char** argv) {
  return platform::run_solver(argc, argv, "sumchain_hashed", usage, set_up_streams_and_solve, platform::Recursion::shallow);
}
