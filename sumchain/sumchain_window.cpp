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

#include "solver_run.hpp"
#include "token_reader.hpp"
#include "value_input.hpp"
#include "window_kernel.hpp"

namespace {

// chain_len[i] depends only on positions 1 .. i, so reading every value
// before computing gives the same entries as reading and computing in turn.
void solve() {
  platform::TokenReader in;
  const auto header = sumchain::read_header<std::int32_t>(in);
  const std::int32_t n = header.n;
  const std::int64_t L = header.L, R = header.R;
  if (n < 0) platform::fail("n is negative (%d)", n);

  // values[i] is the i-th value, from 1; entry 0 is not used.
  const auto values = sumchain::read_values(in, header, 1);
  std::vector<std::int32_t> chain_len(values.size(), 0);

  // L <= a + b <= R is tested as b >= L - a && b <= R - a: the same test
  // without forming a + b, which may overflow, while L - a and R - a are
  // known to fit. The kernel is chosen once; both forms print the same bytes.
  const sumchain::window_kernel best_extension = sumchain::pick_window_kernel();

  // Up to i = 999 the leading window 1 .. min(i-1, 499) and the trailing
  // window max(1, i-499) .. i-1 join into 1 .. i-1; beyond, they are
  // 1 .. 499 and i-499 .. i-1, apart. Each position is then tested once.
  const auto count = static_cast<std::int64_t>(n);
  for (std::int64_t i = 1; i <= count; ++i) {
    const std::int64_t low = L - values[i], high = R - values[i];
    if (i <= 999) {
      chain_len[i] = best_extension(values.data(), chain_len.data(), 1, i - 1, low, high, 1);
    } else {
      const std::int32_t leading = best_extension(values.data(), chain_len.data(), 1, 499, low, high, 1);
      chain_len[i] = best_extension(values.data(), chain_len.data(), i - 499, i - 1, low, high, leading);
    }
  }
  std::cout << *std::max_element(chain_len.begin(), chain_len.end()) << "\n";
}

}  // namespace

constexpr const char* usage =
    "usage: sumchain_window [-h | --help | --version] < INSTANCE\n"
    "Finds a chain of neighbouring sums within [L, R] by a dynamic programme\n"
    "that looks back only through the first 499 positions and the 499 positions\n"
    "just before each element: the longest chain for n <= 999, possibly a\n"
    "shorter one beyond. About 1000 pair tests per element.\n"
    "\n"
    "Reads n (32-bit), L, R, then n values (64-bit), decimal integers; L - a and\n"
    "R - a must fit in 64 bits for every value a. Writes that chain length and a\n"
    "line feed; 0 for n = 0.\n"
    "\n"
    "Example:\n"
    "  printf '5 3 4  1 2 3 1 2' | sumchain_window    # prints 4\n";

int main(int argc, char** argv) {
  return platform::run_solver(argc, argv, "sumchain_window", usage, solve, platform::Recursion::shallow);
}
