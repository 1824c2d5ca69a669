// The results the module hands to Python, one type per problem, shared by
// the one-instance calls (core.cpp, which registers them with Python) and
// the grouped ones (groups.hpp), so that both give the very same objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "certified/bisplit/split.hpp"

namespace bisplit_sumchain {

// One block split: its instance's size, the numbering its vertices are
// given back in, and the split with its evidence.
struct SplitResult {
  std::int32_t n = 0;
  std::size_t m = 0;
  int base = 1;
  certified::bisplit::Split split;
};

// One longest sum chain: its instance's size and bounds, and the chain.
struct ChainResult {
  std::int64_t n = 0, L = 0, R = 0;
  std::vector<std::int32_t> chain;
};

}  // namespace bisplit_sumchain
