// The stream's pieces against the one Splitter of the whole stream: the
// cutter's pieces, each split by a Splitter of its own, and its blocks split
// on the reading side once they outgrow what is held, give the very lines,
// whatever the sizes of the pieces, of the blocks held and of the runs the
// edges are pushed in, with loops anywhere and hand-overs between any two
// runs; a Splitter restarted at a position splits what follows as a fresh
// one would; and the ordered pipeline takes its results in the order
// pushed, within its budget, with or without threads, and stops at a fault.

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "certified/bisplit/certificate_json.hpp"
#include "certified/bisplit/families.hpp"
#include "certified/bisplit/splitter.hpp"
#include "certified/bisplit/stream_pieces.hpp"
#include "certified/parallel.hpp"
#include "certified/rng.hpp"

namespace {

using certified::bisplit::ClosedBlock;
using certified::bisplit::Edge;
using certified::bisplit::Splitter;
using certified::bisplit::StreamCutter;
using certified::bisplit::StreamPiece;

// An output of the certificate writers into a string.
struct StringOut {
  std::string text;
  std::size_t used = 0;
  char* room(std::size_t bytes) {
    if (text.size() < used + bytes) text.resize(2 * (used + bytes));
    return &text[used];
  }
  void done(const char* end) { used = static_cast<std::size_t>(end - text.data()); }
  std::string str() const { return text.substr(0, used); }
};

// The lines of the whole stream's Splitter: blocks, then loops.
class Lines final : public certified::bisplit::BlockSink {
 public:
  explicit Lines(std::int64_t first = 1) : number_(first - 1) {}
  StringOut out;
  void block(const ClosedBlock& block) override { certified::bisplit::write_stream_block(out, ++number_, block); }
  void loop(std::int64_t position) override { certified::bisplit::write_stream_loop(out, position); }

 private:
  std::int64_t number_;
};

std::string splitter_lines(std::int32_t n, const std::vector<Edge>& edges, bool& looped, std::int64_t& blocks) {
  Splitter splitter(n);
  Lines lines;
  splitter.push(edges.data(), edges.size(), lines);
  splitter.finish(lines);
  looped = splitter.looped();
  blocks = splitter.blocks();
  return lines.out.str();
}

struct Sizes {
  std::size_t piece_edges, most_held, run;
  // Whether a last block too large to hold is written from the splitter's
  // own lists (finish with a sink) rather than handed over.
  bool last_here = false;
};

// The cutter's lines, the pieces written as they are handed over, with a
// hand-over after every other run.
std::string cutter_lines(std::int32_t n, const std::vector<Edge>& edges, const Sizes& sizes, bool& looped,
                         std::int64_t& blocks) {
  StringOut out;
  std::int64_t expected_number = 1;
  StreamCutter cutter(n, sizes.piece_edges, sizes.most_held, [&](StreamPiece&& piece) {
    if (!piece.edges.edges.empty()) {
      EXPECT_TRUE(piece.blocks.empty());
      EXPECT_EQ(piece.edges.first_number, expected_number);
      certified::bisplit::split_piece(n, piece.edges, [&](std::int64_t number, const ClosedBlock& block) {
        EXPECT_EQ(number, expected_number);
        ++expected_number;
        certified::bisplit::write_stream_block(out, number, block);
      });
      return;
    }
    if (!piece.blocks.blocks.empty()) {
      EXPECT_EQ(piece.blocks.first_number, expected_number);
    }
    expected_number += static_cast<std::int64_t>(piece.blocks.blocks.size());
    certified::bisplit::write_stream_batch(out, piece.blocks);
  });
  std::size_t runs = 0;
  for (std::size_t at = 0; at < edges.size(); at += sizes.run) {
    cutter.push(edges.data() + at, std::min(sizes.run, edges.size() - at));
    if (++runs % 2 == 0) cutter.hand_over();
  }
  if (sizes.last_here && cutter.large_open()) {
    Lines last(cutter.blocks());
    cutter.finish(last);
    out.done(std::copy(last.out.text.data(), last.out.text.data() + last.out.used, out.room(last.out.used)));
  } else {
    cutter.finish();
  }
  looped = cutter.looped();
  blocks = cutter.blocks();
  return out.str();
}

std::vector<Edge> lowered(const certified::bisplit::Instance& instance) {
  std::vector<Edge> edges;
  for (const auto& [u, v] : instance.edges) edges.push_back({u - 1, v - 1});
  return edges;
}

// The families, seeded, with loops put in at a few places or none, by
// piece sizes from one edge, blocks held from one edge, and runs from one
// edge to all of them: the same bytes as the one Splitter's lines.
TEST(StreamPieces, TheLinesOfTheWholeStreamsSplitter) {
  struct Case {
    std::string family;
    std::int64_t n, m;
  };
  const std::vector<Case> cases{{"random", 8, 40},     {"random", 40, 200},  {"triangles", 9, 60},
                                {"bipartite", 12, 40}, {"chain", 30, 60},    {"path", 25, 40},
                                {"random", 2, 9},      {"triangles", 300, 3000}};
  const std::vector<Sizes> sizes{{1, 1, 1},         {1, 3, 7},          {2, 5, 1},       {5, 2, 3},
                                 {5, 1000, 4096},   {1000, 1, 5},       {1000, 1000, 1000}, {3, 8, 2},
                                 {1, 1, 1, true},   {5, 2, 3, true},    {1000, 1, 5, true}};
  for (const Case& c : cases)
    for (std::uint64_t seed = 1; seed <= 3; ++seed)
      for (const int loops : {0, 1, 2}) {
        certified::Rng rng(seed);
        std::vector<Edge> edges = lowered(certified::bisplit::make_instance(c.family, c.n, c.m, rng));
        // A loop in the middle, another near the end.
        if (loops >= 1) edges.insert(edges.begin() + static_cast<std::ptrdiff_t>(edges.size() / 2), Edge{1, 1});
        if (loops >= 2) edges.insert(edges.end() - 2, Edge{0, 0});
        const auto n = static_cast<std::int32_t>(c.n);
        bool want_looped = false;
        std::int64_t want_blocks = 0;
        const std::string want = splitter_lines(n, edges, want_looped, want_blocks);
        for (const Sizes& size : sizes) {
          const std::string where = c.family + " n=" + std::to_string(c.n) + " m=" + std::to_string(c.m) + " seed=" +
                                    std::to_string(seed) + " loops=" + std::to_string(loops) + " pieces of " +
                                    std::to_string(size.piece_edges) + ", held " + std::to_string(size.most_held) +
                                    ", runs of " + std::to_string(size.run);
          bool looped = false;
          std::int64_t blocks = 0;
          EXPECT_EQ(cutter_lines(n, edges, size, looped, blocks), want) << where;
          EXPECT_EQ(looped, want_looped) << where;
          if (!looped) {
            EXPECT_EQ(blocks, want_blocks) << where;
          }
        }
      }
}

// No edges: no piece and no block; every edge its own block's cut, each
// block held or split on the reading side.
TEST(StreamPieces, NoEdgesAndTheShortestBlocks) {
  for (const std::size_t held : {std::size_t{1}, std::size_t{2}, std::size_t{100}}) {
    bool looped = true;
    std::int64_t blocks = -1;
    EXPECT_EQ(cutter_lines(4, {}, {1, held, 1}, looped, blocks), "");
    EXPECT_FALSE(looped);
    EXPECT_EQ(blocks, 0);
    std::vector<Edge> triangles;
    triangles.reserve(30);
    for (int k = 0; k < 30; ++k) triangles.push_back({k % 3, (k + 1) % 3});
    bool want_looped = false;
    std::int64_t want_blocks = 0;
    const std::string want = splitter_lines(3, triangles, want_looped, want_blocks);
    EXPECT_EQ(cutter_lines(3, triangles, {4, held, 5}, looped, blocks), want) << "held " << held;
    EXPECT_EQ(blocks, 15);
  }
}

// Restarted at a position, a Splitter splits the edges pushed from there as
// a fresh one does, positions moved on by that much, whatever it held.
TEST(StreamPieces, ASplitterRestartedSplitsAsAFreshOne) {
  certified::Rng rng(7);
  const std::vector<Edge> edges = lowered(certified::bisplit::make_instance("random", 20, 120, rng));
  for (const std::int64_t at : {std::int64_t{0}, std::int64_t{3}, std::int64_t{1000}})
    for (const std::size_t before : {std::size_t{0}, std::size_t{17}, std::size_t{60}}) {
      Splitter splitter(20);
      Lines ignored;
      splitter.push(edges.data(), before, ignored);
      splitter.restart_at(at);
      certified::bisplit::BlockCollector got;
      splitter.push(edges.data() + before, edges.size() - before, got);
      splitter.finish(got);

      Splitter fresh(20);
      certified::bisplit::BlockCollector want;
      fresh.push(edges.data() + before, edges.size() - before, want);
      fresh.finish(want);
      ASSERT_EQ(got.blocks.size(), want.blocks.size());
      for (std::size_t b = 0; b < want.blocks.size(); ++b) {
        EXPECT_EQ(got.blocks[b].first, want.blocks[b].first + at);
        EXPECT_EQ(got.blocks[b].last, want.blocks[b].last + at);
        EXPECT_EQ(got.blocks[b].vertices, want.blocks[b].vertices);
        EXPECT_EQ(got.blocks[b].colours, want.blocks[b].colours);
        EXPECT_EQ(got.blocks[b].walk_vertices, want.blocks[b].walk_vertices);
        std::vector<std::int64_t> moved = want.blocks[b].walk_edges;
        for (std::int64_t& e : moved) e += at;
        EXPECT_EQ(got.blocks[b].walk_edges, moved);
      }
    }
  Splitter looped(3);
  certified::bisplit::BlockCollector sink;
  const Edge loop{1, 1};
  looped.push(&loop, 1, sink);
  EXPECT_THROW(looped.restart_at(5), std::logic_error);
}

// Results taken in the order pushed, with no worker (made and taken within
// push) and with several, pieces made on the pushing thread among them;
// never more pushed and not taken than the budget lets in, but for a single
// piece larger than it.
TEST(Ordered, TakesInTheOrderPushedWithinTheBudget) {
  for (const unsigned workers : {0U, 1U, 2U, 7U})
    for (const std::size_t budget : {std::size_t{1}, std::size_t{10}, std::size_t{1000}}) {
      std::vector<std::size_t> taken;
      std::atomic<std::size_t> in_flight{0}, most_in_flight{0};
      {
        certified::Ordered<std::size_t, std::size_t> line(
            workers, budget,
            [](std::size_t& piece) {
              // Uneven turns, so that later pieces are made before earlier ones.
              for (std::size_t k = 0; k < piece % 7; ++k) std::this_thread::yield();
              return piece;
            },
            [&](std::size_t& result) {
              taken.push_back(result);
              in_flight -= result % 5 + 1;
            });
        for (std::size_t i = 0; i < 500; ++i) {
          const std::size_t cost = i % 5 + 1;
          // Counted before the push, which may take it at once.
          const std::size_t now = in_flight += cost;
          std::size_t most = most_in_flight;
          while (now > most && !most_in_flight.compare_exchange_weak(most, now)) {
          }
          // Some made here whenever the workers have nothing left.
          if (i % 3 == 0)
            line.run_or_push(i, cost);
          else
            line.push(i, cost);
          if (i % 97 == 0) line.drain();
        }
        line.drain();
      }
      ASSERT_EQ(taken.size(), 500U) << workers << " workers";
      for (std::size_t i = 0; i < taken.size(); ++i) ASSERT_EQ(taken[i], i) << workers << " workers";
      // The piece being pushed is counted with those the budget let in.
      EXPECT_LE(most_in_flight.load(), std::max<std::size_t>(budget, 5) + 5) << workers << " workers, budget " << budget;
    }
}

// A fault in make or in take stops the line: later pieces are not taken,
// those before it were taken in order, and push and drain throw it.
TEST(Ordered, AFaultStopsTheLineAndComesBack) {
  for (const unsigned workers : {0U, 3U})
    for (const bool in_take : {false, true}) {
      std::vector<int> taken;
      certified::Ordered<int, int> line(
          workers, 4,
          [&](int& piece) {
            if (!in_take && piece == 40) throw std::runtime_error("made 40");
            return piece;
          },
          [&](int& result) {
            if (in_take && result == 40) throw std::runtime_error("took 40");
            taken.push_back(result);
          });
      bool thrown = false;
      try {
        for (int i = 0; i < 200; ++i) line.push(i, 1);
        line.drain();
      } catch (const std::runtime_error& fault) {
        thrown = true;
        EXPECT_EQ(std::string(fault.what()), in_take ? "took 40" : "made 40");
      }
      EXPECT_TRUE(thrown) << workers << " workers";
      EXPECT_THROW(line.drain(), std::runtime_error);
      ASSERT_LE(taken.size(), 40U);
      for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], static_cast<int>(i));
      if (workers == 0) {
        EXPECT_EQ(taken.size(), 40U);
      }
    }
}

}  // namespace
