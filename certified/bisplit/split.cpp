// The block split with its evidence (split.hpp), as the stream splitter
// (splitter.hpp) hands it over block by block, kept whole for the batch.
#include "certified/bisplit/split.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "certified/bisplit/splitter.hpp"
#include "certified/pages.hpp"

namespace certified {
namespace bisplit {

// The lists are reserved and grown on huge pages (pages.hpp): they are
// written once, in order, and a fault every 4 KiB cost more than the writing.
// With the edges expected, the other lists grow four times over up to what
// that many edges can need: a block at most for each, and the walks, each
// as long as its block's edges and the cut edge at most, twice as many
// entries.
SplitKeeper::SplitKeeper(std::size_t expected_edges) : expected_edges_(expected_edges) {
  // Each edge names two vertices at most, each block lists a vertex once.
  reserve_advised(split_.coloured, 2 * expected_edges);
  reserve_advised(split_.colour, 2 * expected_edges);
}

void SplitKeeper::block(const ClosedBlock& block) {
  const std::size_t m = expected_edges_;
  room_advised(split_.coloured, block.coloured);
  room_advised(split_.colour, block.coloured);
  room_advised(split_.blocks, 1, m);
  if (block.cut) {
    room_advised(split_.cut_walks.vertices, block.walk_length, 2 * m);
    room_advised(split_.cut_walks.edges, block.walk_length, 2 * m);
    room_advised(split_.cut_walks.starts, 1, m + 1);
  }
  split_.coloured.insert(split_.coloured.end(), block.vertices, block.vertices + block.coloured);
  split_.colour.insert(split_.colour.end(), block.colours, block.colours + block.coloured);
  const std::size_t end = split_.colour.size();
  split_.blocks.push_back({static_cast<std::int32_t>(block.first), static_cast<std::int32_t>(block.last),
                           end - block.coloured, end});
  if (!block.cut) return;
  Walks& walks = split_.cut_walks;
  walks.vertices.insert(walks.vertices.end(), block.walk_vertices, block.walk_vertices + block.walk_length);
  const std::size_t at = walks.edges.size();
  walks.edges.resize(at + block.walk_length);
  for (std::size_t i = 0; i < block.walk_length; ++i) walks.edges[at + i] = static_cast<std::int32_t>(block.walk_edges[i]);
  walks.starts.push_back(walks.vertices.size());
}

// The first loop leaves no split: what was kept of the blocks goes.
void SplitKeeper::loop(std::int64_t position) {
  if (split_.loops.empty()) {
    split_ = Split{};
  }
  split_.loops.push_back(static_cast<std::int32_t>(position));
}

Split split_of(std::int32_t n, const Edge* table, std::size_t m) {
  Split split;
  for (std::size_t i = 0; i < m; ++i)
    if (table[i].first == table[i].second) split.loops.push_back(static_cast<std::int32_t>(i));
  if (!split.loops.empty() || m == 0) return split;
  Splitter splitter(n, m);
  SplitKeeper keeper(m);
  splitter.push(table, m, keeper);
  splitter.finish(keeper);
  return keeper.take();
}

Split split_of(std::int32_t n, const std::vector<Edge>& edges) { return split_of(n, edges.data(), edges.size()); }

}  // namespace bisplit
}  // namespace certified
