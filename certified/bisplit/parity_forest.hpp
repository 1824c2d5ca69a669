// A parity union-find over 0..n-1 that is cleared in time proportional to
// what it hung since the last clearing: what finds the cuts of the block
// split without its evidence (blocks.cpp, stream_pieces.cpp). Internal to
// the library's block split; its callers check the vertices first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "certified/bisplit/edge.hpp"

namespace certified {
namespace bisplit {

// Parity union-find over 0..n-1 that is cleared in time proportional to what
// it hung since the last clearing.
//
// An entry is one word: its parent's index XOR its own, shifted left once,
// and below it its parity to the parent. A root is its own parent with
// parity 0: the word 0, so that the table starts as zeroed pages that cost
// nothing until an edge names them. Roots are joined by a fixed random
// priority of their indices (an odd multiplier permutes 32-bit words), which
// with full path compression keeps finds short in expectation and needs no
// size or rank beside the word.
class ParityForest {
 public:
  explicit ParityForest(std::int32_t n)
      : entry_(static_cast<std::uint32_t*>(std::calloc(static_cast<std::size_t>(std::max(n, 1)), sizeof(std::uint32_t)))) {
    if (!entry_) throw std::bad_alloc();
  }

  // Root of x and the parity of x to it; afterwards every entry on the way
  // hangs right under the root.
  std::pair<std::uint32_t, std::uint32_t> find(std::uint32_t x) {
    std::uint32_t root = x, parity = 0;
    for (std::uint32_t word = entry_[root]; word != 0; word = entry_[root]) {
      parity ^= word & 1;
      root ^= word >> 1;
    }
    for (std::uint32_t y = x, y_parity = parity; y != root;) {
      const std::uint32_t word = entry_[y];
      const std::uint32_t next = y ^ (word >> 1);
      entry_[y] = (root ^ y) << 1 | y_parity;
      y_parity ^= word & 1;
      y = next;
    }
    return {root, parity};
  }

  // Joins the trees of roots a and b (a != b) so that the parity between
  // them becomes `parity`.
  void join(std::uint32_t a, std::uint32_t b, std::uint32_t parity) {
    if (priority(a) > priority(b)) std::swap(a, b);
    entry_[a] = (a ^ b) << 1 | parity;
    hung_.push_back(a);
  }

  void fetch(const Edge& edge) const {
    __builtin_prefetch(&entry_[edge.first]);
    __builtin_prefetch(&entry_[edge.second]);
  }

  // Every entry back to a root of its own.
  void clear() {
    for (const std::uint32_t x : hung_) entry_[x] = 0;
    hung_.clear();
  }

 private:
  static std::uint32_t priority(std::uint32_t x) { return x * 0x9e3779b1U; }

  struct Free {
    void operator()(std::uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint32_t[], Free> entry_;
  std::vector<std::uint32_t> hung_;
};

}  // namespace bisplit
}  // namespace certified
