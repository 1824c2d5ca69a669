// What bisplit.cpp gives the other glue of the block split (stream.cpp):
// the edges of a call read and judged as `split` reads and judges them.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "certified/bisplit/edge.hpp"

namespace glue {

// The edges of `edges` (an (m, 2) integer array of any dtype and layout, or
// any iterable of pairs of integers) read from the caller's memory once,
// into `out`, and judged there: each end a 32-bit integer within
// base..base+n-1, n being `given_n` or the highest end less base plus one,
// which is returned. Messages count the edges from `before` + 1, as the
// command counts them in a file ("edge 7: vertex 9 is outside 1..5"):
// ValueError, OverflowError, TypeError. Takes the GIL held; lets it go
// while it reads an array.
std::int32_t read_edge_piece(const pybind11::object& edges, std::optional<std::int64_t> given_n, int base,
                             std::int64_t before, std::vector<certified::bisplit::Edge>& out);

}  // namespace glue
