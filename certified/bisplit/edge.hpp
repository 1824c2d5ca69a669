// The block split's instance as the certified cores take it: the edges in
// input order, each a pair of 0-based vertex numbers. The cores that compute
// an answer and the one that verifies it share this and nothing else.
#pragma once

#include <cstdint>
#include <utility>

namespace certified {
namespace bisplit {

// (u, v), both in 0 .. n-1; u == v is a loop. The same type as the edges of
// the solvers' instance reader (bisplit/edge_input.hpp), so its table is
// passed as it is.
using Edge = std::pair<std::int32_t, std::int32_t>;

}  // namespace bisplit
}  // namespace certified
