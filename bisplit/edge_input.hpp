// The instance format of the bipartite block split: a vertex count n and an
// edge count m, then m edges, each a pair of vertex numbers. Every solver
// reads it through these functions; what differs between them (number width,
// the lowest vertex number, reading ahead or edge by edge, the answer to
// negative counts) stays at the call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "token_reader.hpp"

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
  // Two tokens an edge, short of overflow for a count near the 64-bit limit:
  // the batch only needs to know whether more than it holds are left.
  const std::int64_t edges_left = count - index;
  const std::int64_t tokens_left =
      edges_left > std::numeric_limits<std::int64_t>::max() / 2 ? std::numeric_limits<std::int64_t>::max() : 2 * edges_left;
  const Int first = tokens.next_within(tokens_left, "edge", index, count, "vertex", lowest, highest);
  const Int second = tokens.next_within(tokens_left - 1, "edge", index, count, "vertex", lowest, highest);
  return {first, second};
}

using Edge = std::pair<std::int32_t, std::int32_t>;

// All m edges of vertices 1..n, lowered to 0..n-1, in input order. The table
// grows with the edges actually read, so a count beyond the data ends in the
// "input ended" rejection rather than in a huge allocation.
inline std::vector<Edge> read_edges_lowered(platform::TokenReader& in, const Counts<std::int32_t>& counts) {
  const std::int64_t m = counts.m;
  const std::int32_t n = counts.n;
  return platform::collect<Edge>(in, m, 0, 2, [&](Edge* out, std::size_t most, std::int64_t first) {
    // As many plain tokens as the buffer holds, checked in order, then the
    // rest of an edge cut short, or one whole edge, token by token: the
    // same values and messages as reading every token by read_item_within.
    std::int32_t ends[2 * 256];
    const std::size_t plain = in.read_plain(ends, std::min<std::size_t>(2 * most, sizeof ends / sizeof ends[0]));
    // All of them at once (a vertex v lies in 1..n when v - 1, taken
    // unsigned, is below n: the largest of those, a loop that vectorises),
    // then, if one is outside, the first.
    const std::uint32_t vertices = n > 0 ? static_cast<std::uint32_t>(n) : 0;
    std::uint32_t highest = 0;
    for (std::size_t k = 0; k < plain; ++k) highest = std::max(highest, static_cast<std::uint32_t>(ends[k]) - 1U);
    if (highest >= vertices)
      for (std::size_t k = 0; k < plain; ++k)
        if (ends[k] < 1 || ends[k] > n)
          platform::TokenReader::fail_outside("edge", first + static_cast<std::int64_t>(k / 2), "vertex", ends[k], 1,
                                              n);
    std::size_t got = plain;
    if (got % 2 == 1 || got == 0) {
      const std::int64_t index = first + static_cast<std::int64_t>(got / 2);
      if (got == 0) ends[got++] = in.read_item_within<std::int32_t>("edge", index, m, "vertex", 1, n);
      ends[got++] = in.read_item_within<std::int32_t>("edge", index, m, "vertex", 1, n);
    }
    for (std::size_t k = 0; k < got / 2; ++k) out[k] = Edge{ends[2 * k] - 1, ends[2 * k + 1] - 1};
    return got / 2;
  });
}

// The m edges of vertices 1..n, lowered to 0..n-1, as they arrive: handed
// in input order to hand(const Edge* edges, std::size_t count, bool waiting)
// in pieces of what the reader holds, up to `piece` edges, and always before
// the reader may wait for more input (`waiting` then), so that what the
// edges so far decide never waits for the edges to come. A vertex outside
// 1..n is rejected after the edges before it were handed over; the values
// and messages are read_edges_lowered's.
template <class Hand>
void read_edges_as_they_come(platform::TokenReader& in, const Counts<std::int32_t>& counts, Hand hand) {
  constexpr std::size_t piece = 4096, run = 256;
  const std::int64_t m = counts.m;
  const std::int32_t n = counts.n;
  const std::uint32_t vertices = n > 0 ? static_cast<std::uint32_t>(n) : 0;
  std::vector<Edge> edges(piece);
  std::size_t held = 0;
  std::int64_t read = 0;
  std::int32_t ends[2 * run];
  while (read < m) {
    const std::size_t most = static_cast<std::size_t>(std::min<std::int64_t>({static_cast<std::int64_t>(run),
                                                                              m - read,
                                                                              static_cast<std::int64_t>(piece - held)}));
    const std::size_t plain = in.read_plain(ends, 2 * most);
    std::uint32_t highest = 0;
    for (std::size_t k = 0; k < plain; ++k) highest = std::max(highest, static_cast<std::uint32_t>(ends[k]) - 1U);
    if (highest >= vertices) {
      std::size_t bad = 0;
      while (ends[bad] >= 1 && ends[bad] <= n) ++bad;
      for (std::size_t k = 0; k < bad / 2; ++k) edges[held++] = Edge{ends[2 * k] - 1, ends[2 * k + 1] - 1};
      hand(edges.data(), held, true);
      platform::TokenReader::fail_outside("edge", read + static_cast<std::int64_t>(bad / 2), "vertex", ends[bad], 1, n);
    }
    for (std::size_t k = 0; k < plain / 2; ++k) edges[held++] = Edge{ends[2 * k] - 1, ends[2 * k + 1] - 1};
    read += static_cast<std::int64_t>(plain / 2);
    if (plain == 2 * most) {
      if (held == piece) {
        hand(edges.data(), held, false);
        held = 0;
      }
      continue;
    }
    // The whole edges buffered have run out: the rest of this one may have
    // to be waited for.
    hand(edges.data(), held, true);
    held = 0;
    const std::int32_t first =
        plain % 2 == 1 ? ends[plain - 1] : in.read_item_within<std::int32_t>("edge", read, m, "vertex", 1, n);
    const std::int32_t second = in.read_item_within<std::int32_t>("edge", read, m, "vertex", 1, n);
    edges[held++] = Edge{first - 1, second - 1};
    ++read;
  }
  hand(edges.data(), held, true);
}

}  // namespace bisplit
