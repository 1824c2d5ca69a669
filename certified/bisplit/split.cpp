// The block split with its evidence (split.hpp), as the stream splitter
// (splitter.hpp) hands it over block by block, kept whole for the batch.
#include "certified/bisplit/split.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "certified/bisplit/splitter.hpp"

namespace certified {
namespace bisplit {
namespace {

// Keeps each block's colouring in Split's lists and each cut's walk in its
// walks, as they are handed over.
class SplitKeeper final : public BlockSink {
 public:
  SplitKeeper(Split& split, std::size_t m) : split_(split) {
    // Each edge names two vertices at most, each block lists a vertex once.
    split_.coloured.reset(new std::int32_t[2 * m]);
    split_.colour.reserve(2 * m);
  }

  void block(const ClosedBlock& block) override {
    const std::size_t begin = split_.colour.size();
    split_.colour.resize(begin + block.coloured);
    std::memcpy(split_.coloured.get() + begin, block.vertices, block.coloured * sizeof(std::int32_t));
    std::memcpy(split_.colour.data() + begin, block.colours, block.coloured);
    split_.blocks.push_back({static_cast<std::int32_t>(block.first), static_cast<std::int32_t>(block.last), begin,
                             begin + block.coloured});
    if (!block.cut) return;
    Walks& walks = split_.cut_walks;
    walks.vertices.insert(walks.vertices.end(), block.walk_vertices, block.walk_vertices + block.walk_length);
    for (std::size_t i = 0; i < block.walk_length; ++i)
      walks.edges.push_back(static_cast<std::int32_t>(block.walk_edges[i]));
    walks.starts.push_back(walks.vertices.size());
  }
  // split_of takes the loops out before.
  void loop(std::int64_t) override {}

 private:
  Split& split_;
};

}  // namespace

Split split_of(std::int32_t n, const Edge* table, std::size_t m) {
  Split split;
  for (std::size_t i = 0; i < m; ++i)
    if (table[i].first == table[i].second) split.loops.push_back(static_cast<std::int32_t>(i));
  if (!split.loops.empty() || m == 0) return split;
  Splitter splitter(n, m);
  SplitKeeper keeper(split, m);
  splitter.push(table, m, keeper);
  splitter.finish(keeper);
  return split;
}

Split split_of(std::int32_t n, const std::vector<Edge>& edges) { return split_of(n, edges.data(), edges.size()); }

}  // namespace bisplit
}  // namespace certified
