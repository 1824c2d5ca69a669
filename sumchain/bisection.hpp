// Bisections of many keys over one sorted list at once, each giving the
// position std::lower_bound (or std::upper_bound) gives. Over a list larger
// than the caches every step of a lone bisection waits for memory, and which
// half it takes is a coin toss for the branch predictor; here the keys of a
// batch step in lockstep, each step a conditional add rather than a branch,
// and each key's next probe is prefetched while the others take their step,
// so that a batch has many loads in flight instead of one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sumchain {

// positions[g] = the first position p in sorted[0 .. size-1] with
// sorted[p] >= keys[g] (past_equal false: lower_bound) or sorted[p] > keys[g]
// (past_equal true: upper_bound); size when there is none. Requires
// 1 <= size and `sorted` in non-decreasing order. O(count log size).
template <bool past_equal>
void bisect_batch(const std::int64_t* sorted, std::int32_t size, const std::int64_t* keys, std::int32_t* positions,
                  std::size_t count) {
  for (std::size_t g = 0; g < count; ++g) positions[g] = 0;
  // Every key's candidates are positions[g] .. positions[g] + len, where len
  // is the same for all keys, so the steps line up.
  std::int32_t len = size;
  while (len > 1) {
    const std::int32_t half = len / 2;
    const std::int32_t next_half = (len - half) / 2;
    for (std::size_t g = 0; g < count; ++g) {
      const std::int64_t probe = sorted[positions[g] + half - 1];
      const bool right = past_equal ? probe <= keys[g] : probe < keys[g];
      positions[g] += half & -static_cast<std::int32_t>(right);
      if (next_half > 0) __builtin_prefetch(sorted + positions[g] + next_half - 1);
    }
    len -= half;
  }
  for (std::size_t g = 0; g < count; ++g) {
    const std::int64_t last = sorted[positions[g]];
    positions[g] += past_equal ? last <= keys[g] : last < keys[g];
  }
}

}  // namespace sumchain
