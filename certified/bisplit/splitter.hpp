// The block split as a stream: the same greedy cut as split.hpp's split_of,
// fed edges in pieces of any size, each block handed over with its evidence
// the moment the edge that cuts it is pushed, and the last one by finish().
// A cut is final once its edge is read and the block before it never
// changes again, so nothing of a finished block is kept.
//
// What a block comes with, as split_of gives it: its first and last edge
// (0-based positions in the whole stream), a two-colouring of the vertices
// it names in the order it first mentions them, and, when an edge cut it,
// an odd closed walk over the block and that edge, which no bipartite block
// can hold. A loop (u = u) leaves the stream without any split: the open
// block is dropped when the first loop is pushed, and from then on only
// loops are handed over, each as it is pushed; blocks handed over before
// stay true facts (each is bipartite, each cut forced).
//
// Cost: O(n) to set up, then O(k α(n)) for a piece of k edges, the
// colourings and walks included (a walk is found through the finished
// block's spanning forest, never more than it). Memory O(n) whatever the
// number of edges: the union-find, the open block's spanning forest and its
// colouring list, under 80 bytes a vertex at worst. When the number of edges
// m is given and n is more than 4m + 1024, or when m is not given and n is
// more than 2^24, only the vertices the edges name are numbered, as they
// first appear, in tables that grow with them (a hash lookup for each end):
// memory by the vertices named then (O(m) with m given), nothing by n, and
// the same blocks and evidence.
//
// Preconditions: n >= 0; every end of every edge within 0..n-1; with m
// given, no more than m edges pushed in all; nothing pushed after finish().
// The pointers of a ClosedBlock are valid only during the call that hands
// it over.
//
// Errors: std::bad_alloc; std::logic_error for a push or a finish() after
// finish(), or more edges than the m given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "certified/bisplit/edge.hpp"

namespace certified {
namespace bisplit {

// A block the splitter has closed, in the caller's vertex numbers, all
// 0-based. Walk edge walk_edges[i] joins walk_vertices[i] and
// walk_vertices[(i + 1) % walk_length]; the last of them is the cut edge,
// last + 1.
struct ClosedBlock {
  std::int64_t first;  // edge positions, closed range
  std::int64_t last;
  const std::int32_t* vertices;  // in order of first mention
  const std::uint8_t* colours;   // 0 or 1, one a vertex
  std::size_t coloured;
  bool cut;  // false for the last block, handed over by finish()
  const std::int32_t* walk_vertices;
  const std::int64_t* walk_edges;
  std::size_t walk_length;  // 0 without a cut
};

// What the splitter hands over, as it decides it.
class BlockSink {
 public:
  virtual void block(const ClosedBlock& block) = 0;
  virtual void loop(std::int64_t position) = 0;  // 0-based, as it is pushed

 protected:
  ~BlockSink() = default;
};

class Splitter {
 public:
  // Vertices 0..n-1, edges without number.
  explicit Splitter(std::int32_t n);
  // At most m edges in all: with n far beyond m, memory by m alone.
  Splitter(std::int32_t n, std::uint64_t m);
  ~Splitter();
  Splitter(Splitter&&) noexcept;
  Splitter& operator=(Splitter&&) noexcept;

  // The next `count` edges of the stream; each block they close, and each
  // loop, goes to `sink` before push returns.
  void push(const Edge* edges, std::size_t count, BlockSink& sink);
  // Ends the stream: the open block, if there are edges and no loop, goes
  // to `sink` (its `cut` false).
  void finish(BlockSink& sink);
  // Drops the open block, handing nothing over, and goes on at edge
  // `position` (0 or more, before or after the edges pushed so far), which
  // opens the next block: for a caller that splits only some stretches of
  // a stream, whose blocks begin where it says (stream_pieces.hpp). O(the
  // vertices the dropped block named). Not after a loop.
  void restart_at(std::int64_t position);

  std::int64_t pushed() const;   // edges so far
  bool looped() const;           // whether a loop was pushed
  std::int64_t blocks() const;   // blocks handed over so far

  class Engine;  // the union-find and forest, in splitter.cpp

 private:
  std::unique_ptr<Engine> engine_;
};

// A ClosedBlock that owns its lists, for callers that keep blocks.
struct OwnedBlock {
  std::int64_t first = 0, last = 0;
  std::vector<std::int32_t> vertices;
  std::vector<std::uint8_t> colours;
  bool cut = false;
  std::vector<std::int32_t> walk_vertices;
  std::vector<std::int64_t> walk_edges;

  explicit OwnedBlock(const ClosedBlock& block);
  OwnedBlock() = default;
};

// A sink that keeps what it is handed, for callers that take the blocks as
// returned values: taken and emptied by the caller between pushes.
class BlockCollector final : public BlockSink {
 public:
  std::vector<OwnedBlock> blocks;
  std::vector<std::int64_t> loops;

  void block(const ClosedBlock& block) override { blocks.emplace_back(block); }
  void loop(std::int64_t position) override { loops.push_back(position); }
};

}  // namespace bisplit
}  // namespace certified
