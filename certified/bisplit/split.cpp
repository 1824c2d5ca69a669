// The block split with its evidence (split.hpp), as the stream splitter
// (splitter.hpp) hands it over block by block, kept whole for the batch.
#include "certified/bisplit/split.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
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
//
// The lists of blocks and walks are given, up front, all the room those
// edges can need, up to first_room bytes each: a copy at each growth
// touched a third again of their pages, each cleared by the kernel first,
// and room never touched costs only address space.
SplitKeeper::SplitKeeper(std::size_t expected_edges) : expected_edges_(expected_edges) {
  // Each edge names two vertices at most, each block lists a vertex once.
  reserve_advised(split_.coloured, 2 * expected_edges);
  reserve_advised(split_.colour, 2 * expected_edges);
  constexpr std::size_t first_room = std::size_t{1} << 28;
  const auto up_front = [](auto& table, std::size_t most) {
    reserve_advised(table, std::min(most, first_room / sizeof(table[0])));
  };
  if (expected_edges == 0) return;
  up_front(split_.blocks, expected_edges);
  up_front(split_.cut_walks.vertices, 2 * expected_edges);
  up_front(split_.cut_walks.edges, 2 * expected_edges);
  up_front(split_.cut_walks.starts, expected_edges + 1);
}

namespace {

// Appends n entries, room for them made: a short run entry by entry, inlined,
// where a call to the vector's insert cost more than the copy for the few
// entries of a small block.
template <class T, class From>
void append(std::vector<T>& table, const From* from, std::size_t n) {
  if (n > 16) {
    if constexpr (std::is_same_v<T, From>) {
      table.insert(table.end(), from, from + n);
    } else {
      const std::size_t at = table.size();
      table.resize(at + n);
      for (std::size_t i = 0; i < n; ++i) table[at + i] = static_cast<T>(from[i]);
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) table.push_back(static_cast<T>(from[i]));
}

}  // namespace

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
  append(split_.coloured, block.vertices, block.coloured);
  append(split_.colour, block.colours, block.coloured);
  const std::size_t end = split_.colour.size();
  split_.blocks.push_back({static_cast<std::int32_t>(block.first), static_cast<std::int32_t>(block.last),
                           end - block.coloured, end});
  if (!block.cut) return;
  Walks& walks = split_.cut_walks;
  append(walks.vertices, block.walk_vertices, block.walk_length);
  append(walks.edges, block.walk_edges, block.walk_length);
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
