// sumchain_window: a chain length for the sum chain problem by a dynamic
// programme that lets element i extend only chains ending in two windows of
// earlier positions: the leading window 1 .. min(i-1, 499) and the trailing
// window max(1, i-499) .. i-1. Together they cover every earlier position
// while i <= 999, so the answer is the longest chain for n <= 999; beyond
// that a step from the positions 500 .. i-500 is not seen and the answer may
// be shorter.
//
// Input: n (32-bit), L, R, then n values (64-bit), with L - a and R - a in the
// signed 64-bit range for every value a. Output: that chain length (0 when
// n = 0) and "\n". Time O(n * 998) pair tests; memory 12 bytes per value.
// The standard streams are left as they are at start-up.

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "platform.hpp"

namespace {

// Reads value `index` (from 0) of `count`. Its bound partners L - value and
// R - value must be in the 64-bit range for the instance to be in the
// problem's format, and the pair test relies on them.
std::int64_t read_value(platform::TokenReader& in, std::int64_t index, std::int64_t count, std::int64_t L,
                        std::int64_t R) {
  const auto value = in.read_item<std::int64_t>("value", index, count);
  std::int64_t partner;
  if (__builtin_sub_overflow(L, value, &partner))
    platform::fail("value %lld: L - value is outside the signed 64-bit range", static_cast<long long>(index + 1));
  if (__builtin_sub_overflow(R, value, &partner))
    platform::fail("value %lld: R - value is outside the signed 64-bit range", static_cast<long long>(index + 1));
  return value;
}

// chain_len[i] depends only on positions 1 .. i, so reading every value
// before computing gives the same entries as reading and computing in turn.
void solve() {
  platform::TokenReader in(std::cin);
  const auto n = in.read_scalar<std::int32_t>("n");
  const auto L = in.read_scalar<std::int64_t>("L");
  const auto R = in.read_scalar<std::int64_t>("R");
  if (n < 0) platform::fail("n is negative (%d)", n);

  // values[i] is the i-th value, from 1; entry 0 is not used.
  const auto values =
      platform::collect<std::int64_t>(n, 1, [&](std::int64_t i) { return read_value(in, i, n, L, R); });
  std::vector<std::int32_t> chain_len(values.size(), 0);

  // L <= a + b <= R as b >= L - a && b <= R - a: the same test without
  // forming a + b, which may overflow, while L - a and R - a are known to fit.
  const auto pair_sum_within = [&](std::int64_t a, std::int64_t b) { return b >= L - a && b <= R - a; };

  const auto count = static_cast<std::int64_t>(n);
  for (std::int64_t i = 1; i <= count; ++i) {
    const std::int64_t x = values[i];
    std::int32_t& length = chain_len[i];
    length = 1;
    for (std::int64_t j = 1; j < std::min<std::int64_t>(i, 500); ++j)
      if (pair_sum_within(x, values[j])) length = std::max(length, chain_len[j] + 1);
    for (std::int64_t j = i - 1; j > std::max<std::int64_t>(0, i - 500); --j)
      if (pair_sum_within(x, values[j])) length = std::max(length, chain_len[j] + 1);
  }
  std::cout << *std::max_element(chain_len.begin(), chain_len.end()) << "\n";
}

}  // namespace

int main() { return platform::run_solver("sumchain_window", solve); }
