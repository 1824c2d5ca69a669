// Named families of block split instances, built from a seeded Rng. Shared by
// `gen` (one instance per call, possibly millions of edges) and `stress` (many
// small ones).
//
// Every instance a family builds is inside every solver's format: n >= 1 and
// vertices within 1..n (loops only in `loops`). A request that no instance of
// the family can satisfy throws std::invalid_argument with a message naming
// what is wrong, the one `gen` shows after its name.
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
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "certified/bisplit/model.hpp"
#include "certified/rng.hpp"

namespace certified {
namespace bisplit {

// The names above, in that order.
const std::vector<std::string>& families();

// Where a family puts an instance as it makes it: its counts once, before any
// edge, then the edges in order, a piece at a time. Whatever a sink throws
// ends the family there.
class EdgeSink {
 public:
  virtual ~EdgeSink() = default;
  virtual void counts(int n, std::size_t m) = 0;
  virtual void edges(const std::pair<int, int>* first, std::size_t count) = 0;
};

// One instance of `family` with n = `vertices`, drawn from `rng`, handed to
// `sink` as it is made; every refusal comes before the counts. O(m) time,
// O(n) more for `path`. Memory: O(1) for random, bipartite, triangles and
// chain; `loops` holds the edges before its first loop (about 20, all of them
// in the rare sequence that draws none); `path` holds 1..n in its shuffled
// order (4 bytes a vertex), or, when `edges` caps it to n / 256 edges or
// fewer, at most about 80 bytes a vertex of the capped path (its draws are met twice,
// the second time last first, to find them). Throws std::invalid_argument for n outside
// 1..2147483647, m outside 0..2147483647, an unknown family, a family that
// needs `edges` without them, or an n too small for the family's edges.
void make_instance(const std::string& family, std::int64_t vertices, std::optional<std::int64_t> edges, Rng& rng,
                   EdgeSink& sink);

// The same instance held in memory (8 bytes an edge), leaving `rng` where
// the other form leaves it.
Instance make_instance(const std::string& family, std::int64_t vertices, std::optional<std::int64_t> edges,
                       Rng& rng);

}  // namespace bisplit
}  // namespace certified
