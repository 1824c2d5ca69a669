// What the block split's glue for one instance (bisplit.cpp) and for many
// by key (bisplit_groups.cpp) share: the result handed to Python, and the
// judging of the edges read, with the messages `bisplit` gives for the same
// instance in a file, so that a grouped instance is refused exactly as the
// same instance alone.
// It also gives the other glue of the block split (bisplit_stream.cpp) the edges of
// a call read and judged as `split` reads and judges them.
#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "certified/bisplit/edge.hpp"
#include "certified/bisplit/split.hpp"
#include "shared.hpp"

namespace glue {

using certified::bisplit::Edge;

// A split, with its evidence or (asked for the blocks alone) without: then
// `split` holds the loops and the blocks' ranges, no colouring and no walk.
struct SplitResult {
  std::int32_t n = 0;
  std::size_t m = 0;
  int base = 1;
  bool evidence = true;
  certified::bisplit::Split split;
};

// The message for the end `w` of edge k (0-based, after any edges given
// earlier) that is not a 32-bit
// integer or lies outside base..top, as the command gives it for a file.
[[noreturn]] inline void edge_fault(std::int64_t k, const Wide& w, int base, std::int64_t top) {
  const std::string edge = "edge " + std::to_string(k + 1);
  if (w.beyond || w.value > int32_max || w.value < int32_min) too_wide(edge, digits(w), 32);
  throw std::invalid_argument(edge + ": vertex " + std::to_string(w.value) + " is outside " + std::to_string(base) +
                              ".." + std::to_string(top));
}

// What the command says of the instance once every end is read: the first
// end, in input order, that is not a 32-bit integer or lies outside
// base..base+n-1, n being given or the highest end less base plus one; then
// n itself beyond 32 bits. `first_fault` is the first end (2k + side) that
// fails the test on its own, -1 for none; `high` the highest end. Messages
// count the edges from `before` + 1.
inline std::int32_t vertex_total(py::ssize_t rows, std::int64_t high, std::optional<std::int64_t> given_n, int base,
                          py::ssize_t first_fault, const Wide& fault, std::int64_t before = 0) {
  const std::int64_t n = given_n ? *given_n : rows == 0 ? 0 : high - base + 1;
  if (first_fault >= 0) edge_fault(before + first_fault / 2, fault, base, base + n - 1);
  if (n > int32_max) too_wide("n", std::to_string(n), 32);
  return static_cast<std::int32_t>(n);
}

// Reads the ends at `data` (edge k's at data + k * row_stride and one
// column_stride further) once each, judges each value read and lowers it by
// `base` into `out`. Each read goes through memcpy, so any alignment is read
// alike.
template <class Read>
std::int32_t read_edges(const char* data, py::ssize_t rows, py::ssize_t row_stride, py::ssize_t column_stride,
                        Read read, std::optional<std::int64_t> given_n, int base, Edge* out,
                        std::int64_t before = 0) {
  // Without n, only the 32-bit range bounds the ends from above.
  const std::int64_t top = given_n ? base + *given_n - 1 : int32_max;
  std::int64_t high = std::numeric_limits<std::int64_t>::min();
  py::ssize_t first_fault = -1;
  Wide fault{0, false, 0};
  for (py::ssize_t k = 0; k < rows; ++k) {
    std::int32_t ends[2];
    for (int side = 0; side < 2; ++side) {
      const Wide w = read(data + k * row_stride + side * column_stride);
      high = std::max(high, w.value);
      if ((w.beyond || w.value < base || w.value > top) && first_fault < 0) {
        first_fault = 2 * k + side;
        fault = w;
      }
      ends[side] = static_cast<std::int32_t>(static_cast<std::uint32_t>(w.value) - static_cast<std::uint32_t>(base));
    }
    out[k] = {ends[0], ends[1]};
  }
  return vertex_total(rows, high, given_n, base, first_fault, fault, before);
}

// The same for a C-ordered int32 array, the common case: one copy of the
// caller's bytes, then the judging and lowering in the table, where they
// vectorise.
inline std::int32_t read_int32_edges(const char* data, py::ssize_t rows, std::optional<std::int64_t> given_n, int base,
                              Edge* out, std::int64_t before = 0) {
  std::memcpy(static_cast<void*>(out), data, static_cast<std::size_t>(rows) * sizeof(Edge));
  auto* ends = reinterpret_cast<std::int32_t*>(out);
  const py::ssize_t count = 2 * rows;
  const std::int64_t top = given_n ? base + *given_n - 1 : int32_max;
  std::int32_t low = std::numeric_limits<std::int32_t>::max(), high = std::numeric_limits<std::int32_t>::min();
  for (py::ssize_t i = 0; i < count; ++i) {
    low = std::min(low, ends[i]);
    high = std::max(high, ends[i]);
  }
  py::ssize_t first_fault = -1;
  Wide fault{0, false, 0};
  if (rows > 0 && (low < base || high > top))
    for (py::ssize_t i = 0; i < count; ++i)
      if (ends[i] < base || ends[i] > top) {
        first_fault = i;
        fault = {ends[i], false, 0};
        break;
      }
  if (base != 0 && first_fault < 0)
    for (py::ssize_t i = 0; i < count; ++i) ends[i] -= 1;
  return vertex_total(rows, high, given_n, base, first_fault, fault, before);
}

// n as the caller gave it: none, or a count within 32 bits.
inline std::optional<std::int64_t> vertex_count(const py::object& n) {
  if (n.is_none()) return std::nullopt;
  const std::int64_t count = int64_argument(n, {"n"}, 32);
  if (count < 0) throw std::invalid_argument("n is negative (" + std::to_string(count) + ")");
  return count;
}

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
