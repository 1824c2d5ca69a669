// The block split without its evidence (blocks.hpp).
#include "certified/bisplit/blocks.hpp"

#include "certified/bisplit/parity_forest.hpp"

#include <algorithm>

namespace certified {
namespace bisplit {
namespace {

std::vector<std::int32_t> block_starts(std::int32_t n, const Edge* edges, std::size_t m) {
  std::vector<std::int32_t> starts;
  if (m == 0) return starts;
  starts.push_back(0);
  ParityForest forest(n);
  // The entries of the edges `ahead` positions on are fetched while this
  // one waits on its own: on a large graph every find waits on memory.
  constexpr std::size_t ahead = 16;
  for (std::size_t k = 0; k < m; ++k) {
    if (k + ahead < m) forest.fetch(edges[k + ahead]);
    const auto u = static_cast<std::uint32_t>(edges[k].first), v = static_cast<std::uint32_t>(edges[k].second);
    const auto [ru, pu] = forest.find(u);
    const auto [rv, pv] = forest.find(v);
    if (ru != rv) {
      forest.join(ru, rv, pu ^ pv ^ 1);
    } else if (pu == pv) {
      // An odd cycle closes: the edge opens the next block, alone in it.
      starts.push_back(static_cast<std::int32_t>(k));
      forest.clear();
      forest.join(u, v, 1);
    }
  }
  return starts;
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
