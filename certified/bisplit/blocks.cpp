// The block split without its evidence (blocks.hpp).
#include "certified/bisplit/blocks.hpp"

#include "certified/bisplit/parity_forest.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace certified {
namespace bisplit {

// The greedy cuts over the edges pushed, as they come: each edge's find and
// union, and a cut where an odd cycle closes.
class BlockFinder::Forest {
 public:
  explicit Forest(std::int32_t n) : forest(n) {}

  void push(const Edge* edges, std::size_t count) {
    // The entries of the edges `ahead` positions on are fetched while this
    // one waits on its own: on a large graph every find waits on memory.
    constexpr std::size_t ahead = 16;
    if (count > 0 && pushed == 0) starts.push_back(0);
    for (std::size_t k = 0; k < count; ++k) {
      if (k + ahead < count) forest.fetch(edges[k + ahead]);
      const auto u = static_cast<std::uint32_t>(edges[k].first), v = static_cast<std::uint32_t>(edges[k].second);
      if (__builtin_expect(u == v, 0)) {
        looped = true;
        break;
      }
      const auto [ru, pu] = forest.find(u);
      const auto [rv, pv] = forest.find(v);
      if (ru != rv) {
        forest.join(ru, rv, pu ^ pv ^ 1);
      } else if (pu == pv) {
        // An odd cycle closes: the edge opens the next block, alone in it.
        starts.push_back(static_cast<std::int32_t>(pushed + k));
        forest.clear();
        forest.join(u, v, 1);
      }
    }
    pushed += count;
  }

  ParityForest forest;
  std::vector<std::int32_t> starts;
  std::size_t pushed = 0;
  bool looped = false;
};

BlockFinder::BlockFinder(std::int32_t n) : forest_(std::make_unique<Forest>(n)) {}
BlockFinder::~BlockFinder() = default;
void BlockFinder::push(const Edge* edges, std::size_t count) {
  if (!forest_->looped) forest_->push(edges, count);
}
bool BlockFinder::looped() const { return forest_->looped; }
const std::vector<std::int32_t>& BlockFinder::starts() const { return forest_->starts; }
std::vector<std::int32_t> BlockFinder::take_starts() { return std::move(forest_->starts); }

namespace {

// The starts of the m edges at `edges`, which hold no loop.
std::vector<std::int32_t> block_starts(std::int32_t n, const Edge* edges, std::size_t m) {
  BlockFinder finder(n);
  finder.push(edges, m);
  return finder.take_starts();
}

}  // namespace

Blocks blocks_of(std::int32_t n, const Edge* table, std::size_t m) {
  Blocks blocks;
  for (std::size_t k = 0; k < m; ++k)
    if (table[k].first == table[k].second) blocks.loops.push_back(static_cast<std::int32_t>(k));
  if (!blocks.loops.empty()) return blocks;
  if (static_cast<std::uint64_t>(n) <= 4 * std::uint64_t{m} + 1024) {
    blocks.starts = block_starts(n, table, m);
    return blocks;
  }
  // The split depends only on the order of the edges: their vertices
  // numbered 0..k-1 cut it alike.
  std::vector<std::int32_t> named;
  named.reserve(2 * m);
  for (std::size_t k = 0; k < m; ++k) {
    named.push_back(table[k].first);
    named.push_back(table[k].second);
  }
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  const auto rank = [&](std::int32_t x) {
    return static_cast<std::int32_t>(std::lower_bound(named.begin(), named.end(), x) - named.begin());
  };
  std::vector<Edge> ranked;
  ranked.reserve(m);
  for (std::size_t k = 0; k < m; ++k) ranked.push_back({rank(table[k].first), rank(table[k].second)});
  blocks.starts = block_starts(static_cast<std::int32_t>(named.size()), ranked.data(), m);
  return blocks;
}

}  // namespace bisplit
}  // namespace certified
