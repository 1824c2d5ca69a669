// explain --stream (explain_stream.hpp). The reading thread reads the edges
// and finds the cuts alone (certified/bisplit/stream_pieces.hpp), or, from a
// regular file, hands them to a thread beside it that finds them; the whole
// blocks go as pieces of edges to the other usable processors, which split
// each again with its evidence and write its lines into memory, and the
// texts go out in order, each as soon as it and those before it are
// written, so that the reading thread's pace is the cuts' and not the
// certificate's (whose text is several times the input). A block too long
// to hold is split on the thread that finds the cuts and written elsewhere
// all the same. With a single usable processor the lines are written as the
// splitter hands the blocks over, as there is no other thread to write them
// on.

#include "explain_stream.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "certified/bisplit/block_batch.hpp"
#include "certified/bisplit/certificate_json.hpp"
#include "certified/bisplit/splitter.hpp"
#include "certified/bisplit/stream_pieces.hpp"
#include "certified/parallel.hpp"
#include "solver_run.hpp"
#include "token_pieces.hpp"

namespace tooling {
namespace {

using bisplit::Edge;
using certified::bisplit::BlockBatch;

// A piece of whole blocks goes to the writing threads once it holds this
// many edges, at the end of a block: enough that handing it over costs
// little beside splitting and writing it, few enough that its text (some
// 25 bytes an edge, more where blocks are short) stays in a core's own
// cache until it is written.
constexpr std::size_t piece_edges = std::size_t{1} << 14;
// A block is held as its edges up to this many; one that outgrows it is
// split on the reading thread, so that memory stays by it whatever m is.
constexpr std::size_t most_held_edges = std::size_t{1} << 16;
// The pieces handed over and not yet written hold at most this much (but
// for one piece of any size).
constexpr std::size_t pieces_in_flight = std::size_t{1} << 20;
// A block already split (one that outgrew most_held_edges) whose lists
// hold more than this is not made into text beforehand, which would hold
// the whole of its text at once, but written at its turn through the
// 64 KiB pieces of standard output.
constexpr std::size_t most_held_batch = std::size_t{1} << 20;
// A piece handed over before a wait costs no more than this (a few dozen
// edges, as a slow writer of the edges sends them) is written on the
// reading thread when the writers are idle.
constexpr std::size_t small_piece = 512;
// A block of at least this many coloured vertices, written where nothing
// else is left to do (the last one, split on the reading thread), has its
// colouring made in runs of this many pairs on all the threads: some 1 MiB
// of text a run.
constexpr std::size_t parallel_colouring = std::size_t{1} << 17;
constexpr std::size_t colouring_run = std::size_t{1} << 16;
// Threads that split and write, besides the reading one: more than the
// reading thread's pace needs only wait.
constexpr unsigned most_writers = 8;
// A regular file's edges go from the reading thread to the cutting one in
// buffers of this many, a ring of `ring_buffers` of them: long enough that
// handing one over costs nothing beside cutting it, few enough that the
// ring (2 MiB) stays in the cache the two threads share.
constexpr std::size_t ring_edges = std::size_t{1} << 16;
constexpr std::size_t ring_buffers = 4;
// The reading thread, the cutting one and the writers: with fewer
// processors the cutting thread would only take turns with the reading one.
constexpr unsigned fewest_for_cutting_beside = 3;

// Writes each block's line as the splitter hands it over.
class StreamLines final : public certified::bisplit::BlockSink {
 public:
  explicit StreamLines(Text& out) : out_(out) {}
  void block(const certified::bisplit::ClosedBlock& block) override {
    certified::bisplit::write_stream_block(out_, ++written_, block);
  }
  void loop(std::int64_t position) override { certified::bisplit::write_stream_loop(out_, position); }

 private:
  Text& out_;
  std::int64_t written_ = 0;
};

// The text of a piece, in memory: an output of the certificate writers
// that grows as they ask for room.
using Piece = certified::json::MemoryText;

// Writes a block's line, its colouring made in runs on `threads` threads
// (the calling one among them) and written in order between its head and
// its tail when it is long, the same bytes as write_stream_block.
class LastLines final : public certified::bisplit::BlockSink {
 public:
  LastLines(Text& out, std::int64_t number, unsigned threads) : out_(out), number_(number), threads_(threads) {}
  void block(const certified::bisplit::ClosedBlock& block) override {
    if (block.coloured < parallel_colouring) {
      certified::bisplit::write_stream_block(out_, number_, block);
      return;
    }
    certified::bisplit::write_stream_block_head(out_, number_, block);
    out_.finish();
    const std::size_t runs = (block.coloured + colouring_run - 1) / colouring_run;
    certified::in_order(
        runs, threads_, 2 * std::size_t{threads_},
        [&block](std::size_t run) {
          const std::size_t from = run * colouring_run, to = std::min(block.coloured, from + colouring_run);
          Piece text((to - from) * certified::bisplit::most_pair_bytes + (std::size_t{8} << 10));
          if (run > 0) certified::json::put(text, ", ");
          certified::bisplit::put_colouring(text, block.vertices + from, block.colours + from, to - from);
          return text;
        },
        [this](std::size_t, Piece text) { out_.write(text.data(), text.size()); });
    certified::bisplit::write_stream_block_tail(out_, block);
  }
  void loop(std::int64_t position) override { certified::bisplit::write_stream_loop(out_, position); }

 private:
  Text& out_;
  std::int64_t number_;
  unsigned threads_;
};

// What a writing thread makes of a piece: its text, or, for a block split
// already that is too large to hold as text, the block itself, written when
// its turn comes.
struct Lines {
  Piece text;
  BlockBatch held;
};

using certified::bisplit::StreamCutter;
using certified::bisplit::StreamPiece;
using Pipeline = certified::Ordered<StreamPiece, Lines>;

// The texts written, kept for the next pieces: a text grown once is not
// grown again, and its memory, in some core's cache, is not given back and
// asked for anew for every piece.
using SpareTexts = certified::Spares<Piece>;

// The edges of a regular file cut on a thread of their own while the
// reading thread reads on, as they come in a ring of buffers: the reading
// thread never waits for the input, so its pace and the cutter's add up
// unless they overlap. The cutter, and through it the pipeline's pushes,
// belong to that thread until finish() returns, and to the caller again
// after it. A fault of the cutter's (a failed allocation, or the
// pipeline's) stops the cutting and is thrown to the reading thread at its
// next push or at finish.
class CutBeside {
 public:
  // Throws std::system_error when no thread can be started.
  explicit CutBeside(StreamCutter& cutter) : cutter_(cutter), ring_(ring_buffers), sizes_(ring_buffers, 0) {
    thread_ = std::thread([this] { run(); });
  }
  ~CutBeside() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ended_ = dropped_ = true;
    }
    more_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  CutBeside(const CutBeside&) = delete;
  CutBeside& operator=(const CutBeside&) = delete;

  // The next edges, in order, on the reading thread.
  void push(const Edge* edges, std::size_t count) {
    while (count > 0) {
      if (filling_ == nullptr) take_room();
      const std::size_t part = std::min(count, ring_edges - held_);
      std::copy(edges, edges + part, filling_ + held_);
      held_ += part;
      edges += part;
      count -= part;
      if (held_ == ring_edges) publish();
    }
  }

  // Returns once every edge pushed is cut, the cutter the caller's again.
  void finish() {
    if (filling_ != nullptr) publish();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    more_.notify_one();
    if (thread_.joinable()) thread_.join();
    if (fault_) std::rethrow_exception(fault_);
  }

 private:
  void take_room() {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return fault_ || published_ - cut_ < ring_buffers; });
    if (fault_) std::rethrow_exception(fault_);
    // Each buffer is set up when it is first filled.
    std::vector<Edge>& buffer = ring_[published_ % ring_buffers];
    if (buffer.empty()) buffer.resize(ring_edges);
    filling_ = buffer.data();
  }
  void publish() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      sizes_[published_ % ring_buffers] = held_;
      ++published_;
    }
    more_.notify_one();
    filling_ = nullptr;
    held_ = 0;
  }
  void run() {
    for (;;) {
      std::size_t at = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        more_.wait(lock, [this] { return ended_ || cut_ < published_; });
        if (dropped_ || cut_ == published_) return;
        at = cut_ % ring_buffers;
      }
      try {
        cutter_.push(ring_[at].data(), sizes_[at]);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        fault_ = std::current_exception();
        room_.notify_one();
        return;
      }
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++cut_;
      }
      room_.notify_one();
    }
  }

  StreamCutter& cutter_;
  std::vector<std::vector<Edge>> ring_;
  // The reading thread's alone: the buffer it fills, and its edges so far.
  Edge* filling_ = nullptr;
  std::size_t held_ = 0;
  // Written under the lock.
  std::vector<std::size_t> sizes_;
  std::size_t published_ = 0, cut_ = 0;
  bool ended_ = false, dropped_ = false;
  std::exception_ptr fault_;
  std::mutex mutex_;
  std::condition_variable more_, room_;
  std::thread thread_;
};

// What the run's fault hands over and waits for before its message: the
// blocks decided are written, on the reading thread's own fault only (a
// writing thread that fails must not wait for itself), and not while the
// reading thread is in the cutter or the pipeline, where only a failed
// allocation can fail and the hook would enter them again. The edges read
// and not yet cut, when they are cut on a thread of their own, are cut
// first.
struct Decided {
  StreamCutter* cutter = nullptr;
  Pipeline* lines = nullptr;
  CutBeside* beside = nullptr;
  std::thread::id reader;
  bool busy = false;
};
Decided decided;

void write_decided() {
  if (decided.lines == nullptr || std::this_thread::get_id() != decided.reader || decided.busy) return;
  try {
    if (decided.beside != nullptr) decided.beside->finish();
    decided.cutter->hand_over();
    decided.lines->drain();
  } catch (...) {
    // The run ends with the fault's message all the same.
  }
}

// Set for as long as the pipeline lives.
class DecidedOnFault {
 public:
  DecidedOnFault(StreamCutter& cutter, Pipeline& lines) {
    decided = {&cutter, &lines, nullptr, std::this_thread::get_id()};
    platform::set_before_fail(write_decided);
  }
  ~DecidedOnFault() {
    platform::set_before_fail(nullptr);
    decided = {};
  }
  DecidedOnFault(const DecidedOnFault&) = delete;
  DecidedOnFault& operator=(const DecidedOnFault&) = delete;
};

// The edges split as they come and each block written as it is closed.
void stream_on_one_thread(platform::TokenReader& in, const bisplit::Counts<std::int32_t>& counts, Text& out) {
  certified::bisplit::Splitter splitter(counts.n, static_cast<std::uint64_t>(counts.m));
  StreamLines lines(out);
  bisplit::read_edges_as_they_come(in, counts, [&](const Edge* edges, std::size_t count, bool waiting) {
    splitter.push(edges, count, lines);
    if (waiting) out.finish();
  });
  splitter.finish(lines);
  certified::bisplit::write_stream_answer(out, splitter.looped(), splitter.blocks());
}

// The edges cut into pieces on this thread; the pieces split with their
// evidence and written on `writers` others, in order.
void stream_on_threads(platform::TokenReader& in, const bisplit::Counts<std::int32_t>& counts, Text& out,
                       unsigned writers) {
  const std::int32_t n = counts.n;
  SpareTexts spare;
  const auto make = [n, &spare](StreamPiece& piece) {
    if (piece.blocks.bytes() > most_held_batch) return Lines{Piece(), std::move(piece.blocks)};
    Lines lines{spare.take(), BlockBatch{}};
    if (!piece.edges.edges.empty())
      certified::bisplit::split_piece(n, piece.edges, [&](std::int64_t number, const certified::bisplit::ClosedBlock& block) {
        certified::bisplit::write_stream_block(lines.text, number, block);
      });
    else
      certified::bisplit::write_stream_batch(lines.text, piece.blocks);
    return lines;
  };
  // Each piece's text goes out at once, so that a line never waits for the
  // next piece: the reader hands one over before it may wait.
  const auto take = [&out, &spare](Lines& lines) {
    if (!lines.held.empty()) {
      certified::bisplit::write_stream_batch(out, lines.held);
      out.finish();
      return;
    }
    out.write(lines.text.data(), lines.text.size());
    out.finish();
    spare.give(std::move(lines.text));
  };
  // With no writer to be had, nothing is read yet: the stream goes on one
  // thread.
  std::optional<Pipeline> started;
  try {
    started.emplace(writers, pieces_in_flight, make, take);
  } catch (const std::system_error&) {
    stream_on_one_thread(in, counts, out);
    return;
  }
  Pipeline& pipeline = *started;
  // Whether the pieces handed over now are wanted out before a read that
  // may wait: a small one is then written on this thread if the writers
  // have nothing left, rather than after one of them is woken for it.
  bool before_wait = false;
  StreamCutter cutter(n, piece_edges, most_held_edges, [&](StreamPiece&& piece) {
    const std::size_t cost = piece.edges.edges.size() * sizeof(Edge) + piece.blocks.bytes();
    if (before_wait && cost <= small_piece)
      pipeline.run_or_push(std::move(piece), cost);
    else
      pipeline.push(std::move(piece), cost);
  });
  const DecidedOnFault on_fault(cutter, pipeline);
  // A regular file is read without waiting: its pieces go when they are
  // full, and a fault's hook sends what is decided before its message.
  // Its edges are cut on a thread of their own where there are processors
  // enough, one can be started, and they fill more than one buffer.
  const bool may_wait = !in.bytes_left().has_value();
  std::unique_ptr<CutBeside> beside;
  if (!may_wait && writers + 1 >= fewest_for_cutting_beside &&
      static_cast<std::uint64_t>(counts.m) > ring_edges) {
    try {
      beside = std::make_unique<CutBeside>(cutter);
    } catch (const std::system_error&) {
      // The edges are cut on this thread.
    }
  }
  if (beside) {
    decided.beside = beside.get();
    bisplit::read_edges_as_they_come(
        in, counts, [&](const Edge* edges, std::size_t count, bool) { beside->push(edges, count); });
    beside->finish();
    decided.beside = nullptr;
  } else {
    bisplit::read_edges_as_they_come(in, counts, [&](const Edge* edges, std::size_t count, bool waiting) {
      decided.busy = true;
      cutter.push(edges, count);
      if (waiting && may_wait) {
        before_wait = true;
        cutter.hand_over();
        before_wait = false;
      }
      decided.busy = false;
    });
  }
  decided.busy = true;
  if (cutter.large_open()) {
    // The last block, a large one, written here once the lines before it
    // are, from the splitter's own lists.
    pipeline.drain();
    LastLines last(out, cutter.blocks(), writers + 1);
    cutter.finish(last);
    out.finish();
  } else {
    cutter.finish();
    pipeline.drain();
  }
  certified::bisplit::write_stream_answer(out, cutter.looped(), cutter.blocks());
}

}  // namespace

void stream_bisplit(platform::TokenReader& in, const bisplit::Counts<std::int32_t>& counts, Text& out) {
  certified::bisplit::write_stream_header(out, counts.n, counts.m);
  out.finish();
  // None under a memory limit, where threads' stacks and arenas would take
  // what the tables need (threads_for_pieces).
  const unsigned writers = std::min(threads_for_pieces() - 1, most_writers);
  // The cutter's table is by n; where n is far beyond what the m edges can
  // name, the splitter numbers the vertices as they come instead, and
  // memory is by m (as Splitter(n, m) decides it).
  const bool sparse = counts.n > 1024 && counts.m <= (counts.n - 1025) / 4;
  if (writers == 0 || sparse)
    stream_on_one_thread(in, counts, out);
  else
    stream_on_threads(in, counts, out, writers);
}

}  // namespace tooling
