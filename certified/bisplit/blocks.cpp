// The block split without its evidence (blocks.hpp).
#include "certified/bisplit/blocks.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace certified {
namespace bisplit {
namespace {

// Parity union-find over 0..n-1 that is cleared in time proportional to what
// it hung since the last clearing.
//
// An entry is one word: its parent's index XOR its own, shifted left once,
// and below it its parity to the parent. A root is its own parent with
// parity 0: the word 0, so that the table starts as zeroed pages that cost
// nothing until an edge names them. Roots are joined by a fixed random
// priority of their indices (an odd multiplier permutes 32-bit words), which
// with full path compression keeps finds short in expectation and needs no
// size or rank beside the word.
class ParityForest {
 public:
  explicit ParityForest(std::int32_t n)
      : entry_(static_cast<std::uint32_t*>(std::calloc(static_cast<std::size_t>(std::max(n, 1)), sizeof(std::uint32_t)))) {
    if (!entry_) throw std::bad_alloc();
  }

  // Root of x and the parity of x to it; afterwards every entry on the way
  // hangs right under the root.
  std::pair<std::uint32_t, std::uint32_t> find(std::uint32_t x) {
    std::uint32_t root = x, parity = 0;
    for (std::uint32_t word = entry_[root]; word != 0; word = entry_[root]) {
      parity ^= word & 1;
      root ^= word >> 1;
    }
    for (std::uint32_t y = x, y_parity = parity; y != root;) {
      const std::uint32_t word = entry_[y];
      const std::uint32_t next = y ^ (word >> 1);
      entry_[y] = (root ^ y) << 1 | y_parity;
      y_parity ^= word & 1;
      y = next;
    }
    return {root, parity};
  }

  // Joins the trees of roots a and b (a != b) so that the parity between
  // them becomes `parity`.
  void join(std::uint32_t a, std::uint32_t b, std::uint32_t parity) {
    if (priority(a) > priority(b)) std::swap(a, b);
    entry_[a] = (a ^ b) << 1 | parity;
    hung_.push_back(a);
  }

  void fetch(const Edge& edge) const {
    __builtin_prefetch(&entry_[edge.first]);
    __builtin_prefetch(&entry_[edge.second]);
  }

  // Every entry back to a root of its own.
  void clear() {
    for (const std::uint32_t x : hung_) entry_[x] = 0;
    hung_.clear();
  }

 private:
  static std::uint32_t priority(std::uint32_t x) { return x * 0x9e3779b1U; }

  struct Free {
    void operator()(std::uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint32_t[], Free> entry_;
  std::vector<std::uint32_t> hung_;
};

}  // namespace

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

namespace {

// The starts of the m edges at `edges`, which hold no loop.
std::vector<std::int32_t> block_starts(std::int32_t n, const Edge* edges, std::size_t m) {
  BlockFinder finder(n);
  finder.push(edges, m);
  return finder.starts();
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
