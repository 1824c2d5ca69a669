// What the sum chain's glue for one instance (sumchain.cpp) and for many by
// key (sumchain_groups.cpp) share: the result handed to Python, and the
// judging of the values read, with the messages `sumchain` gives for the
// same instance in a file, so that a grouped instance is refused exactly as
// the same instance alone.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared.hpp"

namespace glue {

struct ChainResult {
  std::int64_t n = 0, L = 0, R = 0;
  std::vector<std::int32_t> chain;
};

// Reads the `rows` values at `data`, one every `stride` bytes, once each
// into `out`, each a 64-bit integer or the command's message for it.
template <class Read>
void read_values(const char* data, py::ssize_t rows, py::ssize_t stride, Read read, std::int64_t* out) {
  for (py::ssize_t i = 0; i < rows; ++i) {
    const Wide w = read(data + i * stride);
    if (w.beyond) too_wide("value " + std::to_string(i + 1), digits(w), 64);
    out[i] = w.value;
  }
}

// The bound partners L - a and R - a of every value inside 64 bits, as the
// command requires of the values it reads.
inline void judge_values(const std::int64_t* values, std::size_t n, std::int64_t L, std::int64_t R) {
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t partner;
    if (__builtin_sub_overflow(L, values[i], &partner))
      throw std::invalid_argument("value " + std::to_string(i + 1) + ": L - value is outside the signed 64-bit range");
    if (__builtin_sub_overflow(R, values[i], &partner))
      throw std::invalid_argument("value " + std::to_string(i + 1) + ": R - value is outside the signed 64-bit range");
  }
}

}  // namespace glue
