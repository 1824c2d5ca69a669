// The block split of an instance with the evidence for it, as `bisplit
// explain` shows it and verify.hpp verifies it: the edges, in input order,
// cut greedily into the fewest blocks whose graphs are bipartite. Each block
// comes with a two-colouring of the vertices it names, listed in the order
// the block first mentions them, that sets the two ends of every edge of the
// block apart; each cut with an odd closed walk over the finished block and
// the cut edge, which no bipartite block can hold, so that every cut is
// forced and no split has fewer blocks. An instance with a loop (u = u) has
// no split at all: only its loops are given. No edges, no blocks.
//
// It is splitter.hpp's stream split, fed all edges at once, with every
// block kept. Cost: O(n + m α(n)) time, the walks included (each is found by
// a search through the finished block's spanning forest, never more than
// it), and O(n + m) memory, an entry of 4 bytes per vertex up to 2^30
// vertices and 8 beyond. When n is more than 4m + 1024, only the vertices
// the edges name are numbered for the split: O(m) time and memory, nothing
// by n.
//
// Preconditions: n >= 0, every end of every edge within 0..n-1 (as the
// solvers' reader, bisplit/edge_input.hpp of the source tree, which is not
// installed with these headers, reads them), and fewer than 2^31 edges.
//
// Errors: std::bad_alloc, and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "certified/bisplit/edge.hpp"
#include "certified/bisplit/splitter.hpp"

namespace certified {
namespace bisplit {

// An odd closed walk: edge edges[i] joins vertices[i] and vertices[(i + 1) % k],
// both 0-based.
struct Walk {
  const std::int32_t* vertices;
  const std::int32_t* edges;
  std::size_t k;
};

// The walks of all cuts, one after the other.
struct Walks {
  std::vector<std::int32_t> vertices;
  std::vector<std::int32_t> edges;
  std::vector<std::size_t> starts{0};  // walk t is [starts[t], starts[t + 1])

  std::size_t size() const { return starts.size() - 1; }
  Walk operator[](std::size_t t) const {
    return {vertices.data() + starts[t], edges.data() + starts[t], starts[t + 1] - starts[t]};
  }
};

struct Block {
  std::int32_t first;  // 0-based edge positions, closed range
  std::int32_t last;
  std::size_t colouring_begin;  // into Split::coloured / Split::colour
  std::size_t colouring_end;
};

struct Split {
  std::vector<std::int32_t> loops;  // 0-based edge positions; no split when not empty
  std::vector<Block> blocks;
  Walks cut_walks;  // cut t ends block t; its edge is blocks[t + 1].first
  // The vertices of each block, in order of first mention, 0-based: the
  // forest lists them here itself, as the blocks name them.
  std::vector<std::int32_t> coloured;
  std::vector<std::uint8_t> colour;
};

// Keeps what a Splitter hands over as split_of's Split: the blocks with
// their colourings and walks, or, once a loop is pushed, the loops alone;
// for a caller that reads the edges as they come and holds only the
// answer. `expected_edges`, a guess of the edges to come, only spares the
// lists growing. Positions below 2^31.
class SplitKeeper final : public BlockSink {
 public:
  explicit SplitKeeper(std::size_t expected_edges = 0);
  void block(const ClosedBlock& block) override;
  void loop(std::int64_t position) override;
  Split take() { return std::move(split_); }

 private:
  Split split_;
  std::size_t expected_edges_;
};

// The split of the instance of n vertices and `edges`, as said at the top.
Split split_of(std::int32_t n, const std::vector<Edge>& edges);
// The same for the m edges at `table`, read in place: for a caller whose
// table is not a vector, such as an array it was handed.
Split split_of(std::int32_t n, const Edge* table, std::size_t m);

}  // namespace bisplit
}  // namespace certified
