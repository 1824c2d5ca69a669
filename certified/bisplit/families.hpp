// Named families of instances for both problems, built from a seeded Rng, and
// a fast writer of instances in the solvers' input layout. Shared by `gen`
// (one instance per call, possibly millions of edges) and `stress` (many small
// ones).
//
// Every instance a family builds is inside every solver's format: n >= 1 and
// vertices within 1..n for the block split (loops only in `loops`), and for
// the sum chain n >= 0 with L - a and R - a inside signed 64 bits for every
// value a. A request that no instance of the family can satisfy throws
// std::invalid_argument with a message naming what is wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "models.hpp"
#include "rng.hpp"

namespace tooling {

// ---------------------------------------------------------------------------
// Bipartite block split
//
//   random     m edges with uniform ends, u != v
//   bipartite  m edges between the halves 1..n/2 and n/2+1..n, either end
//              first: the whole sequence is one block
//   triangles  one triangle on three random vertices, repeated edge after
//              edge: from the third edge on, every second edge opens a block
//   chain      the path 1, 2, ..., n in the order (1,2), (3,2), (3,4), (5,4),
//              ..., which hangs bisplit_dsu's roots into a chain of about n/2
//              levels, then (1, n), whose find walks that chain (n >= 3);
//              about n edges, the seed is not used
//   path       the simple path over a random permutation of 1..n, n - 1 edges
//   loops      like random, but one edge in 20 is a loop (every edge when n = 1),
//              and at least one when m >= 1
//
// `chain` and `path` have a length of their own; `edges`, when given, only
// caps it. The other families need `edges`.
const std::vector<std::string>& bisplit_families();

models::BisplitInstance make_bisplit(const std::string& family, std::int64_t vertices,
                                     std::optional<std::int64_t> edges, Rng& rng);

// ---------------------------------------------------------------------------
// Sum chain
//
//   random    values uniform in [min, max] (default [-10^9, 10^9]), bounds
//             L, R (default -10^8, 10^8)
//   equal     n copies of one value v drawn from [min, max]; L and R default
//             to 2v, so every pair of them qualifies
//   far-pair  n >= 1000, L = R = 0, every value 10^9 except -5 last and 5 at a
//             random position 500 or more places before it: the only pair
//             lies outside both of sumchain_window's windows of the last
//             element, so that solver prints 1 where the others print 2
//   extreme   bounds from the 64-bit edges with L <= R (given ones are kept)
//             and values at the ends of the range that keeps L - a and R - a
//             inside 64 bits, or partners of earlier values whose sums meet
//             the bounds
struct SumchainRequest {
  std::int64_t count = 0;
  std::optional<std::int64_t> lower_bound, upper_bound;  // L, R
  std::optional<std::int64_t> min_value, max_value;
};

const std::vector<std::string>& sumchain_families();

models::SumchainInstance make_sumchain(const std::string& family, const SumchainRequest& request, Rng& rng);

// True when L - a and R - a stay inside signed 64 bits for every value a.
bool within_sumchain_format(const models::SumchainInstance& instance);

// ---------------------------------------------------------------------------
// Output, in the layout of models::to_text: the counts on the first line, then
// one edge per line, or all values on one line. Returns false on a write error.
bool write_instance(std::FILE* out, const models::BisplitInstance& instance);
bool write_instance(std::FILE* out, const models::SumchainInstance& instance);

}  // namespace tooling
