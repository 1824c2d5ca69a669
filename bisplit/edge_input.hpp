// The instance format of the bipartite block split: a vertex count n and an
// edge count m, then m edges, each a pair of vertex numbers. Every solver
// reads it through these functions; what differs between them (number width,
// the lowest vertex number, reading ahead or edge by edge, the answer to
// negative counts) stays at the call.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform.hpp"

namespace bisplit {

template <class Int>
struct Counts {
  Int n;
  Int m;
};

// n, then m, in the solver's width.
template <class Int>
Counts<Int> read_counts(platform::TokenReader& in) {
  const Int n = in.read_scalar<Int>("n");
  const Int m = in.read_scalar<Int>("m");
  return {n, m};
}

// For the solvers that define nothing for a negative count.
template <class Int>
void reject_negative_counts(const Counts<Int>& counts) {
  if (counts.n < 0) platform::fail("n is negative (%lld)", static_cast<long long>(counts.n));
  if (counts.m < 0) platform::fail("m is negative (%lld)", static_cast<long long>(counts.m));
}

// Edge `index` (from 0) of `count`, both ends checked against lowest..highest
// as each is read, before it can reach any table.
template <class Int>
std::pair<Int, Int> read_edge(platform::TokenBatch<Int>& tokens, std::int64_t index, std::int64_t count,
                              Int lowest, Int highest) {
  const std::int64_t tokens_left = 2 * (count - index);
  const Int first = tokens.next_within(tokens_left, "edge", index, count, "vertex", lowest, highest);
  const Int second = tokens.next_within(tokens_left - 1, "edge", index, count, "vertex", lowest, highest);
  return {first, second};
}

using Edge = std::pair<std::int32_t, std::int32_t>;

// All m edges of vertices 1..n, lowered to 0..n-1, in input order. The table
// grows with the edges actually read, so a count beyond the data ends in the
// "input ended" rejection rather than in a huge allocation.
inline std::vector<Edge> read_edges_lowered(platform::TokenReader& in, const Counts<std::int32_t>& counts) {
  platform::TokenBatch<std::int32_t> tokens(in);
  return platform::collect<Edge>(in, counts.m, 0, 2, [&](std::int64_t i) {
    const auto [first, second] = read_edge<std::int32_t>(tokens, i, counts.m, 1, counts.n);
    return Edge{first - 1, second - 1};
  });
}

}  // namespace bisplit
