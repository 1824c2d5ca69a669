// The block split as a stream, cut on one thread and given its evidence on
// others: the edges pushed in order go through a parity union-find that only
// finds the cuts (no forest, no colouring, no walk), and the finished blocks
// go out as pieces of whole blocks, each split again with its evidence by a
// Splitter of its own wherever the caller chooses (split_piece). A block's
// colouring and walk depend only on its own edges and the edge that cuts it,
// so a piece gives the very blocks the Splitter of the whole stream gives.
//
//   StreamCutter   the reading side: push, hand_over (before the reader may
//                  wait), finish; each StreamPiece goes to the callback in
//                  order
//   split_piece    the blocks of a piece of edges, in order, with their
//                  numbers and positions in the whole stream
//
// A block is held as its edges while it has at most `most_held` of them;
// one that outgrows that is split on the reading thread by a Splitter (one
// for the whole stream, restarted at each such block) from then on, up to
// the end of the run of edges in which it is cut, and goes out already
// split (a BlockBatch), so that memory stays O(n) plus `most_held` edges
// whatever m is. From the first loop on, as the Splitter does, the open
// block is dropped and only loops go out (BlockBatch::loops).
//
// Cost: O(n) to set up, expected O(α(n)) a pushed edge and a copy of it,
// and a large block's split, O(α(n)) an edge with its colouring and walk;
// a piece's split is expected O(k) for k edges (its vertices numbered as
// they come unless n is within 4k + 1024, tables by n then).
//
// Preconditions: n >= 0; every end of every edge within 0..n-1; fewer than
// 2^63 edges; nothing pushed after finish().
//
// Errors: std::bad_alloc, and what the callback throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "certified/bisplit/block_batch.hpp"
#include "certified/bisplit/edge.hpp"
#include "certified/bisplit/splitter.hpp"

namespace certified {
namespace bisplit {

// Whole blocks as their edges: the edges of one or more blocks in order and,
// when `cut`, the edge that cuts the last of them after it.
struct EdgePiece {
  std::int64_t first_edge = 0;    // the position of edges[0] in the stream
  std::int64_t first_number = 1;  // the number of its first block, from 1
  std::vector<Edge> edges;
  bool cut = false;
};

// One of the two: blocks as edges, or blocks already split (or loops).
struct StreamPiece {
  EdgePiece edges;
  BlockBatch blocks;
};

// Each block of `piece`, over vertices 0..n-1, to visit(number, block) in
// order, its positions those of the whole stream; the pointers are valid
// only during the call.
void split_piece(std::int32_t n, const EdgePiece& piece,
                 const std::function<void(std::int64_t, const ClosedBlock&)>& visit);

class StreamCutter {
 public:
  using Hand = std::function<void(StreamPiece&&)>;
  // A piece goes out once it holds `piece_edges` edges or more, at the end
  // of a block, or when hand_over() is called.
  StreamCutter(std::int32_t n, std::size_t piece_edges, std::size_t most_held, Hand hand);
  ~StreamCutter();

  void push(const Edge* edges, std::size_t count);
  // The blocks finished so far, and the loops, to the callback.
  void hand_over();
  // Ends the stream: the open block too, without a cut.
  void finish();
  // The same, but an open block that outgrew `most_held` goes straight to
  // `sink` rather than as a piece: for a caller that writes it on this
  // thread once the pieces before it are written, which spares a copy of
  // the largest block there is. Whether that is so: large_open().
  void finish(BlockSink& sink);
  bool large_open() const { return large_; }

  bool looped() const { return looped_; }
  // The blocks of the stream so far: those finished, and the open one.
  std::int64_t blocks() const { return looped_ ? finished_ : finished_ + (pushed_ > 0); }

 private:
  class Forest;
  void cut_at(const Edge& edge);
  void hand_whole_blocks();
  void hand_batch();
  void go_large();
  std::size_t push_large(const Edge* edges, std::size_t count, std::size_t k);
  void first_loop(std::int64_t position);

  const std::int32_t n_;
  const std::size_t piece_edges_, most_held_;
  Hand hand_;
  std::unique_ptr<Forest> forest_;
  std::int64_t pushed_ = 0, finished_ = 0;
  bool looped_ = false;
  // The whole blocks not yet handed over, `whole_` of them, and then the
  // open block's edges from piece_.edges[open_at_] on, while it is held:
  // its first edge is the cut of the last whole block.
  EdgePiece piece_;
  std::size_t open_at_ = 0;
  std::int64_t whole_ = 0;
  // Whether the open block outgrew most_held_ and goes to the splitter;
  // the blocks it split, or the loops, in batch_.
  bool large_ = false;
  std::unique_ptr<Splitter> splitter_;
  BlockBatch batch_;
};

}  // namespace bisplit
}  // namespace certified
