// The pair test of sumchain_window over a run of earlier positions, in two
// forms that give the same answer: a scalar loop that any x86-64 processor
// runs, and an AVX2 loop that tests four values per compare. The solver picks
// one at start-up; a test compares both on the same data.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace sumchain {

// The greatest chain_len[j] + 1 over the positions j of first .. last
// (closed) whose value b pairs with the element's value a, that is
// b >= L - a && b <= R - a, given as low = L - a and high = R - a so that no
// sum a + b is formed; `floor` when it is larger or no position pairs.
// Requires chain_len[j] >= 0 and floor >= 1 (a chain of one element).
using window_kernel = std::int32_t (*)(const std::int64_t* values, const std::int32_t* chain_len, std::int64_t first,
                                       std::int64_t last, std::int64_t low, std::int64_t high, std::int32_t floor);

inline std::int32_t best_extension_scalar(const std::int64_t* values, const std::int32_t* chain_len,
                                          std::int64_t first, std::int64_t last, std::int64_t low,
                                          std::int64_t high, std::int32_t floor) {
  std::int32_t best = floor;
  for (std::int64_t j = first; j <= last; ++j)
    if (values[j] >= low && values[j] <= high && chain_len[j] + 1 > best) best = chain_len[j] + 1;
  return best;
}

#if defined(__x86_64__)
// The lengths at positions j .. j+3, widened to 64 bits with the upper half
// zero, with those whose value fails the test cleared.
__attribute__((target("avx2"))) inline __m256i paired_lengths(const std::int64_t* values,
                                                              const std::int32_t* chain_len, std::int64_t j,
                                                              __m256i lows, __m256i highs) {
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + j));
  const __m256i fails = _mm256_or_si256(_mm256_cmpgt_epi64(lows, b), _mm256_cmpgt_epi64(b, highs));
  const __m256i lengths = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain_len + j)));
  return _mm256_andnot_si256(fails, lengths);
}

// Four 64-bit values per signed compare (vpcmpgtq); as the cleared lanes and
// the upper halves are zero, a 32-bit maximum over the lanes is the maximum
// over the passing lengths. Two independent accumulators keep the maxima off
// one dependency chain.
__attribute__((target("avx2"))) inline std::int32_t best_extension_avx2(const std::int64_t* values,
                                                                        const std::int32_t* chain_len,
                                                                        std::int64_t first, std::int64_t last,
                                                                        std::int64_t low, std::int64_t high,
                                                                        std::int32_t floor) {
  const __m256i lows = _mm256_set1_epi64x(low);
  const __m256i highs = _mm256_set1_epi64x(high);
  __m256i best0 = _mm256_setzero_si256();
  __m256i best1 = _mm256_setzero_si256();
  std::int64_t j = first;
  for (; j + 7 <= last; j += 8) {
    best0 = _mm256_max_epi32(best0, paired_lengths(values, chain_len, j, lows, highs));
    best1 = _mm256_max_epi32(best1, paired_lengths(values, chain_len, j + 4, lows, highs));
  }
  if (j + 3 <= last) {
    best0 = _mm256_max_epi32(best0, paired_lengths(values, chain_len, j, lows, highs));
    j += 4;
  }
  __m256i best = _mm256_max_epi32(best0, best1);
  __m128i half = _mm_max_epi32(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1));
  half = _mm_max_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
  // Only the even 32-bit lanes hold lengths; the odd ones are zero.
  const std::int32_t vector_best = _mm_cvtsi128_si32(half);
  const std::int32_t reached = vector_best > 0 && vector_best + 1 > floor ? vector_best + 1 : floor;
  return best_extension_scalar(values, chain_len, j, last, low, high, reached);
}
#endif

// The AVX2 form where the processor has it, else the scalar one.
inline window_kernel pick_window_kernel() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return best_extension_avx2;
#endif
  return best_extension_scalar;
}

}  // namespace sumchain
