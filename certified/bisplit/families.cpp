#include "certified/bisplit/families.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace certified {
namespace bisplit {
namespace {

using Edge = std::pair<int, int>;

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void refuse(const std::string& message) { throw std::invalid_argument(message); }

int vertex_between(Rng& rng, int lo, int hi) { return static_cast<int>(rng.between(lo, hi)); }

// Uniform pair of distinct vertices of 1..n, n >= 2. Always inlined, as the
// edge loops call it once per edge: left to itself, g++ finds it too large
// once the Rng's draws are inlined into it and calls it. Either costs gen a
// few per cent.
[[gnu::always_inline]] inline Edge distinct_pair(Rng& rng, int n) {
  const int u = vertex_between(rng, 1, n);
  int v = vertex_between(rng, 1, n - 1);
  if (v >= u) ++v;
  return {u, v};
}

// Gathers edges into pieces of a few thousand for the sink: one call a piece.
class EdgeBatch {
 public:
  explicit EdgeBatch(EdgeSink& sink) : sink_(sink) { buffer_.reserve(capacity); }

  void add(const Edge& edge) {
    buffer_.push_back(edge);
    if (buffer_.size() == capacity) flush();
  }

  void add(const std::vector<Edge>& edges) {
    flush();
    if (!edges.empty()) sink_.edges(edges.data(), edges.size());
  }

  void flush() {
    if (!buffer_.empty()) sink_.edges(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  static constexpr std::size_t capacity = 4096;
  EdgeSink& sink_;
  std::vector<Edge> buffer_;
};

std::size_t capped(std::size_t natural, std::optional<std::int64_t> cap) {
  return cap ? std::min(natural, static_cast<std::size_t>(*cap)) : natural;
}

void chain(int n, std::optional<std::int64_t> cap, EdgeSink& sink) {
  const std::size_t limit = capped(static_cast<std::size_t>(n >= 3 ? n : n - 1), cap);
  sink.counts(n, limit);
  EdgeBatch batch(sink);
  std::size_t made = 0;
  // Edge j joins j and j + 1 with the odd vertex first. A fresh odd vertex
  // ties in rank with the even one it meets, so it takes that vertex's root
  // under itself: 1 ends up under 3, 3 under 5, and so on.
  for (int j = 1; j < n && made < limit; ++j, ++made) batch.add(j % 2 == 1 ? Edge{j, j + 1} : Edge{j + 1, j});
  if (made < limit) batch.add(Edge{1, n});
  batch.flush();
}

// 1..n in an order drawn uniformly: Fisher-Yates on the Rng, which swaps
// position i - 1 with a position drawn below i, for i from n down to 2.
std::vector<int> shuffled_vertices(Rng& rng, int n) {
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 1);
  for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.below(i)]);
  return order;
}

// The first `count` entries of shuffled_vertices(rng, n), leaving `rng`
// where it leaves it, in O(n) time and O(count) memory. Position i - 1 is
// final once step i has drawn, so an entry of the first positions can be
// followed back from its place to the position it started at, which is its
// value less one, by undoing the swaps last first. The draws are made once to
// find where the Rng ends and which of them a bounded draw turned away, and
// met again in reverse with Rng::previous. Followed back, an entry only moves
// from the drawn position of a step to that step's own position i - 1.
std::vector<int> shuffled_prefix(Rng& rng, int n, std::size_t count) {
  // A draw is turned away, as Rng::below does, only below the threshold, and
  // the threshold is below the bound, so most draws need no division for it.
  struct TurnedAway {
    std::size_t step;
    std::size_t draws;
  };
  std::vector<TurnedAway> turned_away;
  for (std::size_t i = static_cast<std::size_t>(n); i > 1; --i) {
    std::size_t draws = 0;
    for (std::uint64_t draw = rng.next(); draw < i && draw < (0 - std::uint64_t{i}) % i; draw = rng.next()) ++draws;
    if (draws > 0) turned_away.push_back({i, draws});
  }

  // Where each of the first `count` entries stands as the swaps are undone,
  // and the way back: `slots` holds the positions they stand at, an
  // open-addressed table at most a quarter full, `entry_at` the entry at each.
  std::vector<std::uint32_t> position(count);
  std::iota(position.begin(), position.end(), 0U);
  int bits = 4;
  while ((std::size_t{1} << bits) < 4 * count) ++bits;
  const std::size_t size = std::size_t{1} << bits, mask = size - 1;
  constexpr std::uint32_t empty = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> slots(size, empty);
  std::vector<std::uint32_t> entry_at(size);
  const auto home = [&](std::uint32_t key) {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> (64 - bits));
  };
  const auto insert = [&](std::uint32_t key, std::uint32_t entry) {
    std::size_t slot = home(key);
    while (slots[slot] != empty) slot = (slot + 1) & mask;
    slots[slot] = key;
    entry_at[slot] = entry;
  };
  // Removes the slot's key, moving later keys of its run back so that every
  // key stays reachable from its home.
  const auto erase = [&](std::size_t slot) {
    for (std::size_t next = (slot + 1) & mask; slots[next] != empty; next = (next + 1) & mask) {
      const std::size_t wanted = home(slots[next]);
      if (((next - wanted) & mask) >= ((next - slot) & mask)) {
        slots[slot] = slots[next];
        entry_at[slot] = entry_at[next];
        slot = next;
      }
    }
    slots[slot] = empty;
  };
  const auto find = [&](std::uint32_t key) {
    std::size_t slot = home(key);
    while (slots[slot] != empty && slots[slot] != key) slot = (slot + 1) & mask;
    return slot;
  };
  for (std::uint32_t entry = 0; entry < count; ++entry) insert(entry, entry);

  Rng walker = rng;
  auto rejected = turned_away.rbegin();
  for (std::size_t i = 2; i <= static_cast<std::size_t>(n); ++i) {
    const auto drawn = static_cast<std::uint32_t>(walker.previous() % i);
    if (rejected != turned_away.rend() && rejected->step == i) {
      for (std::size_t k = 0; k < rejected->draws; ++k) walker.previous();
      ++rejected;
    }
    const auto own = static_cast<std::uint32_t>(i - 1);
    if (drawn == own) continue;
    // Followed back, an entry moves only to the own position of a step
    // already undone, so one stands at this step's own position only if it
    // started there.
    const std::size_t at_own = own < count ? find(own) : 0;
    const std::size_t at_drawn = find(drawn);
    const bool own_held = own < count && slots[at_own] != empty;
    const bool drawn_held = slots[at_drawn] != empty;
    if (own_held && drawn_held) {
      std::swap(position[entry_at[at_own]], position[entry_at[at_drawn]]);
      std::swap(entry_at[at_own], entry_at[at_drawn]);
    } else if (own_held || drawn_held) {
      const std::size_t slot = own_held ? at_own : at_drawn;
      const std::uint32_t entry = entry_at[slot];
      position[entry] = own_held ? drawn : own;
      erase(slot);
      insert(position[entry], entry);
    }
  }
  std::vector<int> prefix(count);
  for (std::size_t entry = 0; entry < count; ++entry) prefix[entry] = static_cast<int>(position[entry]) + 1;
  return prefix;
}

// The simple path over a shuffled 1..n, its first `limit` edges.
// The order is made before the counts go out, so that memory that runs out
// for it leaves nothing written. Following a few entries back beats the whole
// shuffle in time as well as in memory up to about n / 256 of them, whose
// table then takes some 52 bytes an entry where the shuffle takes 4 a vertex.
void path(int n, std::size_t limit, Rng& rng, EdgeSink& sink) {
  const std::vector<int> order = limit + 1 <= static_cast<std::size_t>(n) / 256 ? shuffled_prefix(rng, n, limit + 1)
                                                                            : shuffled_vertices(rng, n);
  sink.counts(n, limit);
  EdgeBatch batch(sink);
  for (std::size_t i = 0; i < limit; ++i) batch.add(Edge{order[i], order[i + 1]});
  batch.flush();
}

// Fills an Instance as the families make it.
class Collector final : public EdgeSink {
 public:
  explicit Collector(Instance& instance) : instance_(instance) {}
  void counts(int n, std::size_t m) override {
    instance_.n = n;
    instance_.edges.reserve(m);
  }
  void edges(const Edge* first, std::size_t count) override {
    instance_.edges.insert(instance_.edges.end(), first, first + count);
  }

 private:
  Instance& instance_;
};

}  // namespace

const std::vector<std::string>& families() {
  static const std::vector<std::string> names{"random", "bipartite", "triangles", "chain", "path", "loops"};
  return names;
}

void make_instance(const std::string& family, std::int64_t vertices, std::optional<std::int64_t> edges, Rng& rng,
                   EdgeSink& sink) {
  if (vertices < 1 || vertices > int32_max) refuse("n must lie in 1..2147483647");
  if (edges && (*edges < 0 || *edges > int32_max)) refuse("m must lie in 0..2147483647");
  const int n = static_cast<int>(vertices);

  if (family == "chain") return chain(n, edges, sink);
  if (family == "path") return path(n, capped(static_cast<std::size_t>(n - 1), edges), rng, sink);

  if (!edges) refuse(family + " needs --m");
  if (std::find(families().begin(), families().end(), family) == families().end())
    refuse("unknown bisplit family \"" + family + "\"");
  const auto m = static_cast<std::size_t>(*edges);
  if (m > 0 && n < 2 && (family == "random" || family == "bipartite"))
    refuse(family == "random" ? "random needs n >= 2 for edges without loops"
                              : "bipartite needs n >= 2 for two non-empty halves");
  if (m > 0 && n < 3 && family == "triangles") refuse("triangles needs n >= 3");

  sink.counts(n, m);
  EdgeBatch batch(sink);
  if (family == "random") {
    for (std::size_t i = 0; i < m; ++i) batch.add(distinct_pair(rng, n));
  } else if (family == "bipartite") {
    const int half = n / 2;
    for (std::size_t i = 0; i < m; ++i) {
      const int left = vertex_between(rng, 1, half);
      const int right = vertex_between(rng, half + 1, n);
      batch.add(rng.one_in(2) ? Edge{left, right} : Edge{right, left});
    }
  } else if (family == "triangles") {
    const auto [a, b] = distinct_pair(rng, n);
    int c = vertex_between(rng, 1, n - 2);
    for (const int taken : {std::min(a, b), std::max(a, b)})
      if (c >= taken) ++c;
    const std::array<Edge, 3> triangle{{{a, b}, {b, c}, {c, a}}};
    for (std::size_t i = 0; i < m; ++i) batch.add(triangle[i % 3]);
  } else {
    // loops: the edges before the first loop wait, since should none come,
    // one of them becomes one, drawn after the others so that instances that
    // have a loop stay as they were.
    std::vector<Edge> waiting;
    bool looped = false;
    for (std::size_t i = 0; i < m; ++i) {
      Edge edge;
      if (n == 1 || rng.one_in(20)) {
        const int x = vertex_between(rng, 1, n);
        edge = {x, x};
      } else {
        edge = distinct_pair(rng, n);
      }
      if (looped) {
        batch.add(edge);
        continue;
      }
      waiting.push_back(edge);
      if (edge.first == edge.second) {
        looped = true;
        batch.add(waiting);
        waiting = {};
      }
    }
    if (!looped && m > 0) {
      auto& edge = waiting[rng.below(m)];
      edge.second = edge.first;
      batch.add(waiting);
    }
  }
  batch.flush();
}

Instance make_instance(const std::string& family, std::int64_t vertices, std::optional<std::int64_t> edges,
                       Rng& rng) {
  Instance instance;
  Collector collector(instance);
  make_instance(family, vertices, edges, rng, collector);
  return instance;
}

}  // namespace bisplit
}  // namespace certified
