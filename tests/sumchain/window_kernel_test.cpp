// The two forms of sumchain_window's pair test, each called directly: the
// AVX2 form must give the scalar form's answer on every run of positions,
// with values and bounds at the edges of the signed 64-bit range, where a
// compare done in the wrong width or with the wrong sign shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "window_kernel.hpp"

namespace {

constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();

// Mostly values at or next to an edge, so that equal, off-by-one and
// sign-crossing compares are common; sometimes any value at all.
std::int64_t edge_value(std::mt19937_64& rng) {
  static constexpr std::int64_t edges[] = {lowest, lowest + 1, -(std::int64_t{1} << 62), -1, 0, 1,
                                           std::int64_t{1} << 62, highest - 1, highest};
  if (rng() % 4 == 0) return static_cast<std::int64_t>(rng());
  return edges[rng() % (sizeof edges / sizeof edges[0])];
}

bool has_avx2() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

TEST(WindowKernel, VectorAndScalarAgreeAtTheEdges) {
#if defined(__x86_64__)
  if (!has_avx2()) GTEST_SKIP() << "this processor has no AVX2";
  for (const std::uint64_t seed : {1U, 2U, 3U, 2026U}) {
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 4000; ++round) {
      // Runs of 0 .. 40 positions cover the empty run, the scalar tail after each
      // vector step, and several vector steps.
      const auto size = static_cast<std::size_t>(rng() % 48);
      std::vector<std::int64_t> values(size);
      std::vector<std::int32_t> chain_len(size);
      for (std::size_t j = 0; j < size; ++j) {
        values[j] = edge_value(rng);
        chain_len[j] = static_cast<std::int32_t>(rng() % 6 == 0 ? rng() % 1000000 : rng() % 8);
      }
      const std::int64_t first = size == 0 ? 0 : static_cast<std::int64_t>(rng() % size);
      const std::int64_t last = first + static_cast<std::int64_t>(rng() % 41) - 1;
      if (last >= static_cast<std::int64_t>(size)) continue;
      std::int64_t low = edge_value(rng), high = edge_value(rng);
      if (rng() % 4 != 0 && low > high) std::swap(low, high);
      const auto floor = static_cast<std::int32_t>(1 + rng() % 3);
      const std::int32_t scalar =
          sumchain::best_extension_scalar(values.data(), chain_len.data(), first, last, low, high, floor);
      const std::int32_t vector =
          sumchain::best_extension_avx2(values.data(), chain_len.data(), first, last, low, high, floor);
      ASSERT_EQ(vector, scalar) << "seed " << seed << ", round " << round << ": positions " << first << ".."
                                << last << ", low " << low << ", high " << high;
    }
  }
#else
  GTEST_SKIP() << "the vector form exists on x86-64 only";
#endif
}

// A fixture where the answer is known: only the positions whose value lies in
// [low, high] count, the bounds themselves included, and the floor stands
// when none pairs or all pair with shorter chains.
TEST(WindowKernel, BothFormsCountExactlyTheClosedWindow) {
  const std::vector<std::int64_t> values{lowest, lowest + 1, -1, 0, 1, highest - 1, highest, 0, 5};
  const std::vector<std::int32_t> chain_len{7, 3, 9, 2, 4, 6, 8, 1, 11};
  struct Case {
    std::int64_t low, high;
    std::int32_t floor, expected;
  };
  const Case cases[] = {
      {lowest, lowest, 1, 8},          // only the lowest value
      {lowest + 1, -1, 1, 10},         // lowest + 1 and -1
      {0, 0, 1, 3},                    // both zeros: max(2, 1) + 1
      {highest, highest, 1, 9},        // only the highest value
      {lowest, highest, 1, 12},        // everything
      {2, 4, 1, 1},                    // nothing pairs: the floor
      {lowest, highest, 20, 20},       // a floor above every chain
      {1, -1, 1, 1},                   // an empty window
  };
  std::vector<sumchain::window_kernel> forms{sumchain::best_extension_scalar};
#if defined(__x86_64__)
  if (has_avx2()) forms.push_back(sumchain::best_extension_avx2);
#endif
  for (const auto form : forms)
    for (const Case& c : cases)
      EXPECT_EQ(form(values.data(), chain_len.data(), 0, static_cast<std::int64_t>(values.size()) - 1, c.low, c.high,
                     c.floor),
                c.expected)
          << "low " << c.low << ", high " << c.high << ", floor " << c.floor;
}

}  // namespace
