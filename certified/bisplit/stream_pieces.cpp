// The block split as a stream, cut on one thread and given its evidence on
// others (stream_pieces.hpp).
#include "certified/bisplit/stream_pieces.hpp"

#include <algorithm>
#include <utility>

#include "certified/bisplit/parity_forest.hpp"

namespace certified {
namespace bisplit {
namespace {

// Each block a splitter closes, numbered on from `number`, its positions
// moved on by `shift`, to `visit`; a piece holds no loop.
class Shifted final : public BlockSink {
 public:
  Shifted(std::int64_t shift, std::int64_t number, const std::function<void(std::int64_t, const ClosedBlock&)>& visit)
      : shift_(shift), number_(number), visit_(visit) {}
  void block(const ClosedBlock& block) override {
    walk_.assign(block.walk_edges, block.walk_edges + block.walk_length);
    for (std::int64_t& e : walk_) e += shift_;
    ClosedBlock moved = block;
    moved.first += shift_;
    moved.last += shift_;
    moved.walk_edges = walk_.data();
    visit_(number_++, moved);
  }
  void loop(std::int64_t) override {}

 private:
  std::int64_t shift_, number_;
  const std::function<void(std::int64_t, const ClosedBlock&)>& visit_;
  std::vector<std::int64_t> walk_;
};

// Each block a splitter closes, into a batch.
class IntoBatch final : public BlockSink {
 public:
  explicit IntoBatch(BlockBatch& batch) : batch_(batch) {}
  void block(const ClosedBlock& block) override { batch_.add(block); }
  void loop(std::int64_t) override {}

 private:
  BlockBatch& batch_;
};

// The run of edges the splitter takes at once while a block is large: long
// enough for its prefetching, short enough that the edges after the block's
// cut, which go back to the cutter, are few.
constexpr std::size_t large_run = 4096;

}  // namespace

void split_piece(std::int32_t n, const EdgePiece& piece,
                 const std::function<void(std::int64_t, const ClosedBlock&)>& visit) {
  Splitter splitter(n, piece.edges.size());
  Shifted sink(piece.first_edge, piece.first_number, visit);
  splitter.push(piece.edges.data(), piece.edges.size(), sink);
  // With its cut the last block is closed already: the edge after it
  // opens a block that belongs to the next piece.
  if (!piece.cut) splitter.finish(sink);
}

class StreamCutter::Forest final : public ParityForest {
 public:
  using ParityForest::ParityForest;
};

StreamCutter::StreamCutter(std::int32_t n, std::size_t piece_edges, std::size_t most_held, Hand hand)
    : n_(n),
      piece_edges_(std::max<std::size_t>(piece_edges, 1)),
      most_held_(std::max<std::size_t>(most_held, 1)),
      hand_(std::move(hand)),
      forest_(std::make_unique<Forest>(n)) {}

StreamCutter::~StreamCutter() = default;

void StreamCutter::push(const Edge* edges, std::size_t count) {
  // The entries of the edges `ahead` positions on are fetched while this
  // one waits on its own, as in blocks_of.
  constexpr std::size_t ahead = 16;
  for (std::size_t k = 0; k < count; ++k) {
    if (large_) {
      k = push_large(edges, count, k);
      if (k == count) break;
    }
    if (k + ahead < count) forest_->fetch(edges[k + ahead]);
    const std::int64_t position = pushed_ + static_cast<std::int64_t>(k);
    const Edge& edge = edges[k];
    if (looped_) {
      if (edge.first == edge.second) {
        batch_.loops.push_back(position);
        if (batch_.loops.size() >= piece_edges_) hand_batch();
      }
      continue;
    }
    if (edge.first == edge.second) {
      first_loop(position);
      continue;
    }
    const auto [ru, pu] = forest_->find(static_cast<std::uint32_t>(edge.first));
    const auto [rv, pv] = forest_->find(static_cast<std::uint32_t>(edge.second));
    if (ru == rv && pu == pv) {
      cut_at(edge);
      continue;
    }
    if (ru != rv) forest_->join(ru, rv, pu ^ pv ^ 1);
    piece_.edges.push_back(edge);
    if (piece_.edges.size() - open_at_ > most_held_) go_large();
  }
  pushed_ += static_cast<std::int64_t>(count);
}

// While the open block is large: edges k.. of this push to the splitter, a
// run at a time, up to a loop (left to the cutter). Once a run holds a cut,
// the blocks it closed go out and the block open after the last of them
// goes back to the cutter from its first edge on, which this returns; else
// `count`.
std::size_t StreamCutter::push_large(const Edge* edges, std::size_t count, std::size_t k) {
  IntoBatch sink(batch_);
  while (k < count) {
    std::size_t stop = std::min(count, k + large_run), loop = k;
    while (loop < stop && edges[loop].first != edges[loop].second) ++loop;
    const std::int64_t before = splitter_->blocks();
    splitter_->push(edges + k, loop - k, sink);
    const std::int64_t closed = splitter_->blocks() - before;
    if (closed > 0) {
      finished_ += closed;
      large_ = false;
      const std::int64_t first = batch_.blocks.back().last + 1;
      hand_batch();
      forest_->clear();
      piece_ = EdgePiece{first, finished_ + 1, {}, false};
      open_at_ = 0;
      whole_ = 0;
      return static_cast<std::size_t>(first - pushed_);
    }
    if (loop < stop) {
      // The cutter drops the block at its loop.
      large_ = false;
      return loop;
    }
    k = stop;
  }
  return count;
}

// `edge` closes an odd cycle: the open block ends before it, and it opens
// the next one.
void StreamCutter::cut_at(const Edge& edge) {
  ++finished_;
  forest_->clear();
  forest_->join(static_cast<std::uint32_t>(edge.first), static_cast<std::uint32_t>(edge.second), 1);
  piece_.edges.push_back(edge);
  open_at_ = piece_.edges.size() - 1;
  ++whole_;
  if (open_at_ >= piece_edges_) hand_whole_blocks();
}

// The whole blocks of piece_, with the cut of the last; the open block's
// edges so far stay.
void StreamCutter::hand_whole_blocks() {
  if (whole_ == 0) return;
  std::vector<Edge> open(piece_.edges.begin() + static_cast<std::ptrdiff_t>(open_at_), piece_.edges.end());
  open.reserve(std::max(open.size(), std::min(piece_edges_, most_held_)) + 1);
  EdgePiece whole{piece_.first_edge, piece_.first_number, std::move(piece_.edges), true};
  whole.edges.resize(open_at_ + 1);
  piece_ = EdgePiece{whole.first_edge + static_cast<std::int64_t>(open_at_), whole.first_number + whole_, std::move(open),
                     false};
  open_at_ = 0;
  whole_ = 0;
  hand_(StreamPiece{std::move(whole), BlockBatch{}});
}

void StreamCutter::hand_batch() {
  if (batch_.empty()) return;
  StreamPiece piece{EdgePiece{}, std::move(batch_)};
  batch_ = BlockBatch{};
  hand_(std::move(piece));
}

// The open block has more edges than are held: the whole blocks before it
// go, and the splitter takes it from its first edge on.
void StreamCutter::go_large() {
  hand_whole_blocks();
  if (!splitter_) splitter_ = std::make_unique<Splitter>(n_);
  splitter_->restart_at(piece_.first_edge);
  batch_ = BlockBatch{};
  batch_.first_number = finished_ + 1;
  IntoBatch sink(batch_);
  splitter_->push(piece_.edges.data(), piece_.edges.size(), sink);
  piece_.edges.clear();
  piece_.edges.shrink_to_fit();
  forest_->clear();
  large_ = true;
}

// The open block is dropped, as no split holds a loop; the whole blocks
// before it stay.
void StreamCutter::first_loop(std::int64_t position) {
  hand_whole_blocks();
  looped_ = true;
  piece_ = EdgePiece{};
  open_at_ = 0;
  whole_ = 0;
  large_ = false;
  batch_ = BlockBatch{};
  batch_.loops.push_back(position);
}

void StreamCutter::hand_over() {
  hand_whole_blocks();
  if (looped_) hand_batch();
}

void StreamCutter::finish() {
  IntoBatch sink(batch_);
  finish(sink);
}

void StreamCutter::finish(BlockSink& sink) {
  if (large_) {
    splitter_->finish(sink);
    large_ = false;
  } else if (!looped_ && !piece_.edges.empty()) {
    hand_(StreamPiece{std::move(piece_), BlockBatch{}});
    piece_ = EdgePiece{};
    whole_ = 0;
    open_at_ = 0;
  }
  hand_batch();
}

}  // namespace bisplit
}  // namespace certified
