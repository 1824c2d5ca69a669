// The library's stream splitter against the batch split: the same blocks,
// colourings and walks whatever the size of the pieces the edges come in,
// from one edge on, with the vertices numbered by the caller or, for a huge
// n, as they appear; the loops, and the stream's misuse.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "certified/bisplit/families.hpp"
#include "certified/bisplit/split.hpp"
#include "certified/bisplit/splitter.hpp"
#include "certified/rng.hpp"

namespace {

using certified::bisplit::BlockCollector;
using certified::bisplit::Edge;
using certified::bisplit::OwnedBlock;
using certified::bisplit::Split;
using certified::bisplit::Splitter;

std::vector<Edge> lowered(const certified::bisplit::Instance& instance) {
  std::vector<Edge> edges;
  for (const auto& [u, v] : instance.edges) edges.push_back({u - 1, v - 1});
  return edges;
}

// The blocks of `edges`, pushed `piece` at a time.
BlockCollector streamed(Splitter splitter, const std::vector<Edge>& edges, std::size_t piece) {
  BlockCollector collected;
  for (std::size_t at = 0; at < edges.size(); at += piece)
    splitter.push(edges.data() + at, std::min(piece, edges.size() - at), collected);
  splitter.finish(collected);
  EXPECT_EQ(splitter.pushed(), static_cast<std::int64_t>(edges.size()));
  EXPECT_EQ(splitter.blocks(), static_cast<std::int64_t>(collected.blocks.size()));
  return collected;
}

// Whether the stream's blocks are split_of's, vertex numbers times `scale`.
void expect_batch(const Split& split, const BlockCollector& got, std::int32_t scale, const std::string& where) {
  ASSERT_EQ(got.blocks.size(), split.blocks.size()) << where;
  for (std::size_t b = 0; b < got.blocks.size(); ++b) {
    const OwnedBlock& block = got.blocks[b];
    const auto& want = split.blocks[b];
    const std::string at = where + ", block " + std::to_string(b + 1);
    EXPECT_EQ(block.first, want.first) << at;
    EXPECT_EQ(block.last, want.last) << at;
    std::vector<std::int32_t> vertices;
    for (std::size_t i = want.colouring_begin; i < want.colouring_end; ++i) vertices.push_back(split.coloured[i] * scale);
    EXPECT_EQ(block.vertices, vertices) << at;
    EXPECT_EQ(block.colours, std::vector<std::uint8_t>(split.colour.begin() + static_cast<std::ptrdiff_t>(want.colouring_begin),
                                                       split.colour.begin() + static_cast<std::ptrdiff_t>(want.colouring_end)))
        << at;
    EXPECT_EQ(block.cut, b + 1 < got.blocks.size()) << at;
    if (!block.cut) {
      EXPECT_TRUE(block.walk_vertices.empty() && block.walk_edges.empty()) << at;
      continue;
    }
    const auto walk = split.cut_walks[b];
    std::vector<std::int32_t> walk_vertices;
    for (std::size_t i = 0; i < walk.k; ++i) walk_vertices.push_back(walk.vertices[i] * scale);
    EXPECT_EQ(block.walk_vertices, walk_vertices) << at;
    EXPECT_EQ(block.walk_edges, std::vector<std::int64_t>(walk.edges, walk.edges + walk.k)) << at;
    EXPECT_EQ(block.walk_edges.back(), block.last + 1) << at;
  }
}

// Every family but the loops, seeded, and pieces of every size from one
// edge to all of them: the batch's blocks each time, the sparse numbering of
// a huge n included.
TEST(Splitter, PiecesOfEverySizeGiveTheBatchSplit) {
  struct Case {
    std::string family;
    std::int64_t n, m;
  };
  const std::vector<Case> cases{{"random", 8, 40},    {"random", 30, 60},   {"triangles", 9, 31},
                                {"bipartite", 12, 30}, {"chain", 17, 40},   {"path", 25, 40},
                                {"random", 2, 7},     {"random", 400, 300}};
  for (const Case& c : cases)
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      certified::Rng rng(seed);
      const auto instance = certified::bisplit::make_instance(c.family, c.n, c.m, rng);
      const std::vector<Edge> edges = lowered(instance);
      const auto n = static_cast<std::int32_t>(c.n);
      const Split split = certified::bisplit::split_of(n, edges);
      // The same edges over a vertex range far beyond them.
      constexpr std::int32_t scale = 1000;
      std::vector<Edge> spread;
      spread.reserve(edges.size());
      for (const auto& [u, v] : edges) spread.push_back({u * scale, v * scale});
      for (std::size_t piece = 1; piece <= edges.size(); ++piece) {
        const std::string where = c.family + " n=" + std::to_string(c.n) + " m=" + std::to_string(c.m) +
                                  " seed=" + std::to_string(seed) + " piece=" + std::to_string(piece);
        expect_batch(split, streamed(Splitter(n), edges, piece), 1, where);
        expect_batch(split, streamed(Splitter(n, edges.size()), edges, piece), 1, where + " (m given)");
        expect_batch(split, streamed(Splitter(n * scale, spread.size()), spread, piece), scale, where + " (renumbered)");
      }
    }
}

// Vertex numbers spread over nearly 2^31, without m and with it: numbered as
// they appear, in tables that grow as the vertices come, past the first
// ones' size, and the same blocks as the batch split's of the dense numbers.
TEST(Splitter, TablesGrowWithTheVerticesNamed) {
  struct Case {
    std::string family;
    std::int64_t n, m;
  };
  for (const Case& c : std::vector<Case>{{"random", 300000, 200000}, {"triangles", 300000, 100000},
                                         {"path", 150000, 150000}}) {
    certified::Rng rng(4);
    const std::vector<Edge> edges = lowered(certified::bisplit::make_instance(c.family, c.n, c.m, rng));
    const auto n = static_cast<std::int32_t>(c.n);
    const Split split = certified::bisplit::split_of(n, edges);
    const std::int32_t scale = std::numeric_limits<std::int32_t>::max() / n;
    std::vector<Edge> spread;
    spread.reserve(edges.size());
    for (const auto& [u, v] : edges) spread.push_back({u * scale, v * scale});
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, edges.size()}) {
      const std::string where = c.family + " piece=" + std::to_string(piece);
      expect_batch(split, streamed(Splitter(n * scale), spread, piece), scale, where);
      expect_batch(split, streamed(Splitter(n * scale, spread.size()), spread, piece), scale, where + " (m given)");
    }
  }
}

// The first loop drops the open block; the blocks before it stay, and from
// then on only loops are handed over, each as it is pushed, by every piece
// size and numbering.
TEST(Splitter, LoopsEndTheSplitAfterTheBlocksBefore) {
  struct Case {
    std::vector<Edge> edges;
    std::vector<std::int64_t> lasts;  // of the blocks handed over
    std::vector<std::int64_t> loops;
  };
  const std::vector<Case> cases{
      {{{0, 0}}, {}, {0}},
      {{{0, 1}, {1, 1}, {1, 2}, {2, 2}}, {}, {1, 3}},
      // Two blocks closed, the third dropped at the loop.
      {{{0, 1}, {1, 2}, {2, 0}, {0, 1}, {2, 0}, {2, 1}, {1, 1}, {0, 2}, {0, 0}}, {1, 4}, {6, 8}},
      // A loop right after a cut: the block it opened is dropped.
      {{{0, 1}, {1, 2}, {2, 0}, {2, 2}}, {1}, {3}},
  };
  for (std::size_t k = 0; k < cases.size(); ++k)
    for (std::size_t piece = 1; piece <= cases[k].edges.size(); ++piece)
      for (const bool spread : {false, true}) {
        Splitter splitter = spread ? Splitter(1 << 30, cases[k].edges.size()) : Splitter(3);
        const BlockCollector got = streamed(std::move(splitter), cases[k].edges, piece);
        std::vector<std::int64_t> lasts;
        for (const OwnedBlock& block : got.blocks) {
          lasts.push_back(block.last);
          EXPECT_TRUE(block.cut) << "case " << k;
        }
        EXPECT_EQ(lasts, cases[k].lasts) << "case " << k << " piece " << piece;
        EXPECT_EQ(got.loops, cases[k].loops) << "case " << k << " piece " << piece;
      }
}

// No edges, no block, and a piece of none changes nothing; the shortest
// blocks, each cut by the edge after its second.
TEST(Splitter, NoEdgesAndEveryEdgeItsOwnBlock) {
  BlockCollector none;
  Splitter empty(5);
  empty.push(nullptr, 0, none);
  empty.finish(none);
  EXPECT_TRUE(none.blocks.empty() && none.loops.empty());
  EXPECT_FALSE(empty.looped());

  // The shortest blocks without a loop, two edges each (two edges hold no
  // odd cycle): a triangle's edges over and over, one edge a piece.
  const std::vector<Edge> edges{{0, 1}, {1, 2}, {2, 0}, {0, 1}, {1, 2}, {2, 0}};
  const BlockCollector got = streamed(Splitter(3), edges, 1);
  ASSERT_EQ(got.blocks.size(), 3U);
  EXPECT_EQ(got.blocks[1].first, 2);
  EXPECT_EQ(got.blocks[1].vertices, (std::vector<std::int32_t>{2, 0, 1}));
}

// A block of two edges, cut by the third edge of a triangle: the walk is
// the path from one end of the cut edge through the vertex the two edges
// share, whichever of them holds that end and whichever way each is written.
TEST(Splitter, WalksOfTheShortestBlocks) {
  struct Case {
    std::vector<Edge> edges;
    std::vector<std::int32_t> vertices;
    std::vector<std::int32_t> walk_edges;
  };
  const std::vector<Case> cases{
      {{{0, 1}, {1, 2}, {2, 0}}, {2, 1, 0}, {1, 0, 2}}, {{{1, 0}, {2, 1}, {0, 2}}, {0, 1, 2}, {0, 1, 2}},
      {{{0, 1}, {1, 2}, {0, 2}}, {0, 1, 2}, {0, 1, 2}}, {{{1, 2}, {0, 1}, {2, 0}}, {2, 1, 0}, {0, 1, 2}},
      {{{2, 1}, {1, 0}, {0, 2}}, {0, 1, 2}, {1, 0, 2}}, {{{1, 2}, {1, 0}, {2, 0}}, {2, 1, 0}, {0, 1, 2}},
      {{{0, 1}, {2, 1}, {0, 2}}, {0, 1, 2}, {0, 1, 2}},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Split split = certified::bisplit::split_of(3, cases[k].edges);
    ASSERT_EQ(split.cut_walks.size(), 1U) << "case " << k;
    const auto walk = split.cut_walks[0];
    EXPECT_EQ(std::vector<std::int32_t>(walk.vertices, walk.vertices + walk.k), cases[k].vertices) << "case " << k;
    EXPECT_EQ(std::vector<std::int32_t>(walk.edges, walk.edges + walk.k), cases[k].walk_edges) << "case " << k;
  }
}

TEST(Splitter, MisuseIsALogicError) {
  BlockCollector sink;
  const Edge edge{0, 1};
  Splitter ended(2);
  ended.finish(sink);
  EXPECT_THROW(ended.push(&edge, 1, sink), std::logic_error);
  EXPECT_THROW(ended.finish(sink), std::logic_error);
  Splitter counted(2, 1);
  counted.push(&edge, 1, sink);
  EXPECT_THROW(counted.push(&edge, 1, sink), std::logic_error);
  // Around the sparse numbering's bound, and an m whose 4m + 1024 would
  // wrap: more edges than m are refused before they reach a table.
  for (const std::uint64_t m : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1} << 62, ~std::uint64_t{0}}) {
    Splitter huge(std::int32_t{1} << 20, m);
    const Edge far{(1 << 20) - 1, 7};
    if (m == 0) {
      EXPECT_THROW(huge.push(&far, 1, sink), std::logic_error);
      continue;
    }
    huge.push(&far, 1, sink);
    EXPECT_EQ(huge.pushed(), 1);
  }
}

}  // namespace
