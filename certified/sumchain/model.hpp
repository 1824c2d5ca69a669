// Brute-force models of what each sum chain solver prints, written straight
// from the problem statement and each solver's stated behaviour at the edges
// of the definition (n = 0, sumchain_window's two windows). Small and slow on
// purpose: model_answer is O(n^2). The test suite and `stress` both check the
// solvers against these, and nothing else. Nothing here throws but
// std::bad_alloc; any 64-bit L, R and values are taken, L > R included.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace certified {
namespace sumchain {

struct Instance {
  std::int64_t L = 0;
  std::int64_t R = 0;
  std::vector<std::int64_t> values;
};

// The four solvers, in the order the tools list them.
inline const std::vector<std::string>& solvers() {
  static const std::vector<std::string> names{"sumchain_segtree", "sumchain_hashed", "sumchain_bounds",
                                              "sumchain_window"};
  return names;
}

// L <= a + b <= R, exactly, for any two 64-bit values.
inline bool sum_within(std::int64_t a, std::int64_t b, std::int64_t L, std::int64_t R) {
  __extension__ using Wide = __int128;
  const Wide sum = Wide{a} + b;
  return Wide{L} <= sum && sum <= Wide{R};
}

// The number `solver` prints: the longest chain by the quadratic programme
// over all earlier elements, or for sumchain_window over its two windows of
// earlier positions (1-based: below min(i, 500), and above max(0, i - 500)).
inline long long model_answer(const std::string& solver, const Instance& instance) {
  const auto& a = instance.values;
  const bool windowed = solver == "sumchain_window";
  std::vector<long long> chain(a.size(), 1);
  long long best = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t position = i + 1;
    for (std::size_t j = 0; j < i; ++j) {
      const std::size_t earlier = j + 1;
      const bool seen = !windowed || earlier < std::min<std::size_t>(position, 500) ||
                        earlier + 500 > position;
      if (seen && sum_within(a[i], a[j], instance.L, instance.R)) chain[i] = std::max(chain[i], chain[j] + 1);
    }
    best = std::max(best, chain[i]);
  }
  return best;
}

// All that `solver` writes to standard output for `instance`: sumchain_hashed
// ends its answer with no line end.
inline std::string model_output(const std::string& solver, const Instance& instance) {
  return std::to_string(model_answer(solver, instance)) + (solver == "sumchain_hashed" ? "" : "\n");
}

}  // namespace sumchain
}  // namespace certified
