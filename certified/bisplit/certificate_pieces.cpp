// The certificate made in pieces on several threads (certificate_pieces.hpp).
#include "certified/bisplit/certificate_pieces.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "certified/bisplit/blocks.hpp"
#include "certified/bisplit/certificate_json.hpp"
#include "certified/bisplit/split.hpp"
#include "certified/bisplit/splitter.hpp"
#include "certified/pages.hpp"
#include "certified/parallel.hpp"

namespace certified {
namespace bisplit {
namespace {

// An output of certificate_writer.hpp that hands its bytes to the sink in
// runs of 64 KiB.
class SinkOut {
 public:
  explicit SinkOut(const TextSink& sink) : sink_(sink), buffer_(new char[size]) {}
  char* room(std::size_t bytes) {
    if (used_ + bytes > size) flush();
    return buffer_.get() + used_;
  }
  void done(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
  void flush() {
    if (used_ > 0) sink_(buffer_.get(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t size = std::size_t{1} << 16;
  const TextSink& sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// A piece's text, kept for the next piece once handed over; it starts at
// 64 KiB.
struct PieceText : json::MemoryText {
  PieceText() : json::MemoryText(std::size_t{1} << 16) {}
};

// The texts handed over, for the pieces still to make.
using TextPool = Spares<PieceText>;

// Contiguous blocks: edges [first, end) and the cut edge `end` after them,
// unless end is m.
struct Piece {
  std::size_t first, end;
};

// The blocks from their starts, gathered into pieces of piece_edges edges
// or more (but the last): the starts of `before`, then those of `after`
// shifted by `shift`, each list in order; the first start is 0.
std::vector<Piece> pieces_of(const std::vector<std::int32_t>& before, const std::vector<std::int32_t>& after,
                             std::size_t shift, std::size_t m, std::size_t piece_edges) {
  std::vector<Piece> pieces;
  std::size_t first = 0;
  const auto block_at = [&](std::size_t start) {
    if (start - first >= piece_edges) {
      pieces.push_back({first, start});
      first = start;
    }
  };
  for (const std::int32_t start : before) block_at(static_cast<std::size_t>(start));
  for (const std::int32_t start : after) block_at(static_cast<std::size_t>(start) + shift);
  pieces.push_back({first, m});
  return pieces;
}

// Writes what a piece's splitter hands over, its positions shifted to the
// whole instance's: the blocks' entries, or the cuts' (`cuts`).
class PieceWriter final : public BlockSink {
 public:
  PieceWriter(PieceText& text, std::int64_t offset, bool first_piece, bool cuts)
      : text_(text), offset_(offset), first_(first_piece), cuts_(cuts) {}

  void block(const ClosedBlock& block) override {
    if (!cuts_) {
      put_block_entry(text_, first_, block.first + offset_, block.last + offset_, block.vertices, block.colours,
                      block.coloured);
      first_ = false;
      return;
    }
    if (!block.cut) return;
    walk_edges_.resize(block.walk_length);
    for (std::size_t i = 0; i < block.walk_length; ++i) walk_edges_[i] = block.walk_edges[i] + offset_;
    put_cut_entry(text_, first_, block.last + 1 + offset_, block.walk_vertices, walk_edges_.data(),
                  block.walk_length);
    first_ = false;
  }
  // The pieces hold no loop: an instance with one is never cut into pieces.
  void loop(std::int64_t) override {}

 private:
  PieceText& text_;
  std::int64_t offset_;
  bool first_, cuts_;
  std::vector<std::int64_t> walk_edges_;
};

// The blocks the first look must find for the rest to be cut into pieces.
constexpr std::size_t fewest_first_blocks = 16;

// Whether the pieces share the work out: the largest piece, whose splitting
// is the least that the pieces take, is a small part of the whole.
bool worth_pieces(const std::vector<Piece>& pieces, std::size_t m) {
  std::size_t largest = 0;
  for (const Piece& piece : pieces) largest = std::max(largest, piece.end - piece.first);
  return pieces.size() >= 4 && 4 * largest <= m;
}

// After the header in `out`: parts 0 .. parts - 1, each written by
// fill(i, text) on the pool and handed to the sink in order, the middle
// before part `first_cuts` (the first of the cuts, or `parts` when there are
// none), then the tail.
template <class Fill>
void write_parts(SinkOut& out, const TextSink& sink, std::size_t parts, std::size_t first_cuts, unsigned threads,
                 Fill fill) {
  TextPool pool;
  const auto make = [&](std::size_t i) {
    PieceText text = pool.take();
    fill(i, text);
    return text;
  };
  const auto take = [&](std::size_t i, PieceText text) {
    if (i == first_cuts) {
      put_certificate_middle(out);
      out.flush();
    }
    if (text.size() > 0) sink(text.data(), text.size());
    pool.give(std::move(text));
  };
  in_order(parts, threads, 2 * static_cast<std::size_t>(threads) + 2, make, take);
  if (first_cuts == parts) put_certificate_middle(out);
  put_certificate_tail(out);
  out.flush();
}

// The certificate from the pieces, the header first.
void write_pieces(std::int32_t n, const Edge* edges, std::size_t m, std::size_t blocks,
                  const std::vector<Piece>& pieces, unsigned threads, const TextSink& sink) {
  SinkOut out(sink);
  put_certificate_head(out, n, m, true, blocks, nullptr, 0);
  out.flush();
  const std::size_t count = pieces.size();
  // Piece i's blocks for i < count, then piece i - count's cuts.
  write_parts(out, sink, 2 * count, count, threads, [&](std::size_t i, PieceText& text) {
    const bool cuts = i >= count;
    const Piece& piece = pieces[cuts ? i - count : i];
    const bool last = piece.end == m;
    const std::size_t pushed = piece.end - piece.first + (last ? 0 : 1);
    Splitter splitter(n, pushed);
    PieceWriter writer(text, static_cast<std::int64_t>(piece.first), &piece == &pieces.front(), cuts);
    splitter.push(edges + piece.first, pushed, writer);
    if (last) splitter.finish(writer);
  });
}

// A part of a Split's text, made apart: whole blocks [begin, end), or the
// pairs [pairs_begin, pairs_end) of block `begin`'s colouring (`pairs`), or
// whole cuts [begin, end) (`cuts`).
struct Part {
  bool cuts, pairs;
  std::size_t begin, end;
  std::size_t pairs_begin, pairs_end;
};

// Pairs, or walk entries, about this many a part.
constexpr std::size_t part_entries = std::size_t{1} << 14;

// The parts of a split's lists, the blocks' first; the index of the first
// cuts' part. A block or walk of many entries is one part alone, a block's
// colouring of more than part_entries cut into parts of that many.
std::pair<std::vector<Part>, std::size_t> parts_of(const Split& split) {
  std::vector<Part> parts;
  std::size_t begin = 0, gathered = 0;
  const auto close = [&](std::size_t end, bool cuts) {
    if (end > begin) parts.push_back({cuts, false, begin, end, 0, 0});
    begin = end;
    gathered = 0;
  };
  for (std::size_t b = 0; b < split.blocks.size(); ++b) {
    const std::size_t count = split.blocks[b].colouring_end - split.blocks[b].colouring_begin;
    if (count > part_entries) {
      close(b, false);
      for (std::size_t at = 0; at < count; at += part_entries)
        parts.push_back({false, true, b, b + 1, at, std::min(count, at + part_entries)});
      begin = b + 1;
      continue;
    }
    gathered += count;
    if (gathered >= part_entries) close(b + 1, false);
  }
  close(split.blocks.size(), false);
  const std::size_t first_cuts = parts.size();
  begin = 0;
  for (std::size_t t = 0; t < split.cut_walks.size(); ++t) {
    gathered += split.cut_walks.starts[t + 1] - split.cut_walks.starts[t];
    if (gathered >= part_entries) close(t + 1, true);
  }
  close(split.cut_walks.size(), true);
  return {std::move(parts), first_cuts};
}

// The certificate of a split as split_of gives it; its lists made in parts
// on the pool when they are long.
void write_whole(std::int32_t n, std::size_t m, const Split& split, unsigned threads, const TextSink& sink) {
  SinkOut out(sink);
  if (threads <= 1 || !split.loops.empty() || split.coloured.size() + split.cut_walks.vertices.size() < 4 * part_entries) {
    write_certificate(out, n, m, split);
    out.flush();
    return;
  }
  // Named, not bound: a lambda may not take a structured binding in C++17.
  const std::pair<std::vector<Part>, std::size_t> lists = parts_of(split);
  const std::vector<Part>& parts = lists.first;
  const std::size_t first_cuts = lists.second;
  put_certificate_head(out, n, m, true, split.blocks.size(), nullptr, 0);
  out.flush();
  write_parts(out, sink, parts.size(), first_cuts, threads, [&](std::size_t i, PieceText& text) {
    const Part& part = parts[i];
    if (part.cuts) {
      for (std::size_t t = part.begin; t < part.end; ++t) put_cut(text, t, split.blocks[t + 1].first, split.cut_walks[t]);
    } else if (!part.pairs) {
      for (std::size_t b = part.begin; b < part.end; ++b) put_block(text, split, b);
    } else {
      const Block& block = split.blocks[part.begin];
      const std::size_t count = block.colouring_end - block.colouring_begin;
      if (part.pairs_begin == 0)
        put_block_open(text, part.begin == 0, block.first, block.last);
      else
        json::put(text, ", ");
      const std::size_t at = block.colouring_begin + part.pairs_begin;
      put_colouring(text, split.coloured.data() + at, split.colour.data() + at, part.pairs_end - part.pairs_begin);
      if (part.pairs_end == count) put_block_close(text);
    }
  });
}

// The certificate once the blocks before edge `from`, a block start, are
// known to start at `starts`: the rest found by blocks_of from there on, and
// the pieces made if they share the work out.
void write_from(std::int32_t n, const Edge* edges, std::size_t m, const std::vector<std::int32_t>& starts,
                std::size_t from, unsigned threads, std::size_t piece_edges, const TextSink& sink) {
  const Blocks rest = blocks_of(n, edges + from, m - from);
  if (rest.loops.empty()) {
    const std::vector<Piece> pieces = pieces_of(starts, rest.starts, from, m, piece_edges);
    if (worth_pieces(pieces, m)) {
      write_pieces(n, edges, m, starts.size() + rest.starts.size(), pieces, threads, sink);
      return;
    }
  }
  write_whole(n, m, split_of(n, edges, m), threads, sink);
}

// How many of the first edges show whether the split has many blocks, in a
// table: blocks_of over them costs little beside the rest. (Edges pushed as
// read are looked at by the splitter, which costs more an edge, so over
// 4 piece_edges of them alone.)
std::size_t first_look_of(std::size_t m, std::size_t piece_edges) { return std::min(m, std::max(m / 16, 4 * piece_edges)); }

}  // namespace

void write_certificate_in_pieces(std::int32_t n, const Edge* edges, std::size_t m, unsigned threads,
                                 const TextSink& sink, std::size_t piece_edges) {
  piece_edges = std::max<std::size_t>(piece_edges, 1);
  if (threads <= 1 || m == 0) {
    write_whole(n, m, split_of(n, edges, m), threads, sink);
    return;
  }
  // The look takes enough edges that blocks_of numbers the vertices as they
  // are wherever it would for all the edges: its numbering of those named
  // costs a sort, which made the look as long as the whole split.
  std::size_t first_look = first_look_of(m, piece_edges);
  if (static_cast<std::uint64_t>(n) <= 4 * std::uint64_t{m} + 1024 && n > 1024)
    first_look = std::min(m, std::max(first_look, (static_cast<std::size_t>(n) - 1024 + 3) / 4));
  Blocks blocks = blocks_of(n, edges, first_look);
  if (!blocks.loops.empty() || blocks.starts.size() < fewest_first_blocks) {
    write_whole(n, m, split_of(n, edges, m), threads, sink);
    return;
  }
  // The last block the look saw may go on past it: the rest from its start.
  const auto from = static_cast<std::size_t>(blocks.starts.back());
  blocks.starts.pop_back();
  write_from(n, edges, m, blocks.starts, from, threads, piece_edges, sink);
}

// What the splitter hands over while the first edges are looked at: kept as
// split_of keeps it, and each block's start noted.
class CertificateInPieces::Watch final : public BlockSink {
 public:
  explicit Watch(std::size_t expected_edges) : keeper(expected_edges) {}
  void block(const ClosedBlock& block) override {
    if (noting) {
      starts.push_back(static_cast<std::int32_t>(block.first));
      next_start = static_cast<std::size_t>(block.last) + 1;
    }
    keeper.block(block);
  }
  void loop(std::int64_t position) override { keeper.loop(position); }

  SplitKeeper keeper;
  std::vector<std::int32_t> starts;
  std::size_t next_start = 0;  // of the open block
  bool noting = true;
};

// blocks_of's cuts found on a thread of its own while the edges are still
// read into the table, whose room for all m is set aside, so that it never
// moves: the finder takes the edges as they are published, and waits when
// it has caught up.
class CertificateInPieces::Behind {
 public:
  Behind(std::int32_t n, const Edge* table, std::size_t from, std::size_t published)
      : finder_(n), table_(table), done_(from), published_(published) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread to spare: the finding is done at the end.
    }
  }
  ~Behind() {
    end();
    if (thread_.joinable()) thread_.join();
  }
  Behind(const Behind&) = delete;
  Behind& operator=(const Behind&) = delete;

  // Edges up to `size` are in the table.
  void publish(std::size_t size) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      published_ = size;
    }
    more_.notify_one();
  }
  // The finder once all edges are published, its positions from `from` on.
  const BlockFinder& finish() {
    end();
    if (thread_.joinable())
      thread_.join();
    else
      run();
    if (fault_) std::rethrow_exception(fault_);
    return finder_;
  }

 private:
  void end() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    more_.notify_one();
  }
  void run() {
    try {
      for (;;) {
        std::size_t published;
        bool ended;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          more_.wait(lock, [this] { return ended_ || published_ > done_; });
          published = published_;
          ended = ended_;
        }
        if (published > done_) {
          finder_.push(table_ + done_, published - done_);
          done_ = published;
        } else if (ended) {
          return;
        }
      }
    } catch (...) {
      fault_ = std::current_exception();
    }
  }

  BlockFinder finder_;
  const Edge* table_;
  std::size_t done_;  // the finder's next edge, the thread's alone
  std::mutex mutex_;
  std::condition_variable more_;
  std::size_t published_;
  bool ended_ = false;
  std::exception_ptr fault_;
  std::thread thread_;
};

CertificateInPieces::CertificateInPieces(std::int32_t n, std::uint64_t m, unsigned threads, std::size_t expected_edges,
                                         std::size_t piece_edges)
    : n_(n),
      m_(static_cast<std::size_t>(m)),
      threads_(threads),
      piece_edges_(std::max<std::size_t>(piece_edges, 1)),
      first_look_(std::min<std::size_t>(static_cast<std::size_t>(m), 4 * piece_edges_)),
      splitter_(std::make_unique<Splitter>(n, m)),
      watch_(std::make_unique<Watch>(expected_edges)),
      looking_(threads > 1 && first_look_ < m_) {
  // Without a look the starts are never asked for.
  watch_->noting = looking_;
  if (looking_) reserve_advised(edges_, expected_edges > 0 ? expected_edges : first_look_);
}

CertificateInPieces::~CertificateInPieces() = default;

void CertificateInPieces::push(const Edge* edges, std::size_t count) {
  if (looking_) {
    const std::size_t looked = std::min(count, first_look_ - edges_.size());
    splitter_->push(edges, looked, *watch_);
    edges_.insert(edges_.end(), edges, edges + looked);
    edges += looked;
    count -= looked;
    if (edges_.size() == first_look_) decide();
  }
  if (in_pieces_) {
    edges_.insert(edges_.end(), edges, edges + count);
    if (behind_ && count > 0) behind_->publish(edges_.size());
  } else
    splitter_->push(edges, count, *watch_);
}

// Many blocks in the first edges: the rest are kept for the pieces, and the
// splitter is dropped. Else the edges kept go, and the splitter goes on.
void CertificateInPieces::decide() {
  looking_ = false;
  in_pieces_ = !splitter_->looped() && watch_->starts.size() >= fewest_first_blocks;
  if (in_pieces_) {
    splitter_.reset();
    watch_->keeper = SplitKeeper();
    // The rest of the starts found as the edges come, where the table does
    // not move and blocks_of would number the vertices as they are.
    if (edges_.capacity() >= m_ && static_cast<std::uint64_t>(n_) <= 4 * std::uint64_t{m_} + 1024)
      behind_ = std::make_unique<Behind>(n_, edges_.data(), watch_->next_start, edges_.size());
    return;
  }
  watch_->noting = false;
  watch_->starts = std::vector<std::int32_t>();
  edges_ = std::vector<Edge>();
}

void CertificateInPieces::write(const TextSink& sink) {
  if (in_pieces_ && behind_) {
    const BlockFinder& rest = behind_->finish();
    const std::vector<Piece> pieces = pieces_of(watch_->starts, rest.starts(), watch_->next_start, m_, piece_edges_);
    if (!rest.looped() && worth_pieces(pieces, m_))
      write_pieces(n_, edges_.data(), m_, watch_->starts.size() + rest.starts().size(), pieces, threads_, sink);
    else
      write_whole(n_, m_, split_of(n_, edges_.data(), m_), threads_, sink);
    return;
  }
  if (in_pieces_) {
    write_from(n_, edges_.data(), m_, watch_->starts, watch_->next_start, threads_, piece_edges_, sink);
    return;
  }
  splitter_->finish(*watch_);
  write_whole(n_, m_, watch_->keeper.take(), threads_, sink);
}

}  // namespace bisplit
}  // namespace certified
