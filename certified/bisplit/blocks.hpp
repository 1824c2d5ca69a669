// The block split without its evidence: where each block starts (or, with a
// loop u = u, only the loops), exactly as split_of (split.hpp) cuts the
// edges, for a caller that asks for the answer and the blocks alone. No
// colouring, no forest and no walk is kept: a parity union-find over the
// current block and the list of the entries it hung, cleared at each cut.
//
// Cost: O(n + m α(n)) expected time; 4 bytes per vertex, untouched ones in
// pages never written, and 4 bytes per edge at most for what a block hung.
// When n is more than 4m + 1024, only the vertices the edges name are
// numbered: O(m log m) time and O(m) memory, nothing by n.
//
// Preconditions: as split_of's (n >= 0, every end within 0..n-1, fewer than
// 2^31 edges).
//
// Errors: std::bad_alloc, and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "certified/bisplit/edge.hpp"

namespace certified {
namespace bisplit {

struct Blocks {
  std::vector<std::int32_t> loops;   // 0-based edge positions; no split when not empty
  std::vector<std::int32_t> starts;  // each block's first edge, 0-based; none for no edges
};

// The blocks of the m edges at `table` over vertices 0..n-1, read in place.
Blocks blocks_of(std::int32_t n, const Edge* table, std::size_t m);

// The same cuts for edges pushed in pieces as they come, positions counted
// from the first edge pushed: for a caller that finds the blocks while the
// edges are still being read. The vertices are numbered as they are, 4
// bytes each (untouched ones in pages never written), as blocks_of numbers
// them for n up to 4m + 1024. A loop ends the finding: looped() then, and
// the starts found are of no use.
class BlockFinder {
 public:
  explicit BlockFinder(std::int32_t n);
  ~BlockFinder();
  BlockFinder(const BlockFinder&) = delete;
  BlockFinder& operator=(const BlockFinder&) = delete;

  void push(const Edge* edges, std::size_t count);
  bool looped() const;
  const std::vector<std::int32_t>& starts() const;  // each block's first edge
  std::vector<std::int32_t> take_starts();           // the same, moved out

 private:
  class Forest;
  std::unique_ptr<Forest> forest_;
};

}  // namespace bisplit
}  // namespace certified
