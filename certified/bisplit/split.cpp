// The block split with its evidence (split.hpp): the greedy cut over a parity
// union-find that keeps a spanning forest of the current block, through which
// each cut's odd cycle is found.
#include "certified/bisplit/split.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace certified {
namespace bisplit {
namespace {

// The edges as the caller holds them, a vector's or any other contiguous
// table's, read in place.
struct Edges {
  const Edge* first;
  std::size_t count;

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  const Edge& operator[](std::size_t i) const { return first[i]; }
  const Edge* begin() const { return first; }
  const Edge* end() const { return first + count; }
};

// The two layouts of a union-find entry: its parent (`up`) and its parity to
// it, or, at a root, the size of its tree. Every edge waits on the entries of
// its ends, so an entry holds only that.
//
// Wide: 8 bytes, for any n.
struct WideVertex {
  std::int32_t up_or_root = -1;  // -1 at a root
  std::uint32_t size_at_root : 31;
  std::uint32_t parity_bit : 1;  // 0 at a root
  WideVertex() : size_at_root(1), parity_bit(0) {}

  bool is_root() const { return up_or_root == -1; }
  std::int32_t up() const { return up_or_root; }
  std::uint32_t parity() const { return parity_bit; }
  std::uint32_t size() const { return size_at_root; }
  bool untouched() const { return (up_or_root == -1) & (size_at_root == 1); }
  void hang(std::int32_t up, std::uint32_t parity) {
    up_or_root = up;
    parity_bit = parity & 1;
  }
  void grow(std::uint32_t by) { size_at_root += by; }
  // x's parent, x being this entry's vertex, or x itself at a root: chosen
  // by arithmetic rather than by a branch, which would guess wrong on every
  // other random vertex.
  std::int32_t parent_or_self(std::int32_t x) const {
    const std::int32_t is_child = -static_cast<std::int32_t>(up_or_root != -1);
    return x ^ ((x ^ up_or_root) & is_child);
  }
};

// Packed: 4 bytes, for n up to 2^30: up times two plus the parity below a
// root, and at a root its size with the top bit set. Half the table of the
// wide layout, so twice as much of it in the caches.
struct PackedVertex {
  static constexpr std::int32_t most_vertices = std::int32_t{1} << 30;
  static constexpr std::uint32_t root_flag = std::uint32_t{1} << 31;

  std::uint32_t word = root_flag | 1;

  bool is_root() const { return (word & root_flag) != 0; }
  std::int32_t up() const { return static_cast<std::int32_t>(word >> 1); }
  // The low bit of a root's word belongs to its size.
  std::uint32_t parity() const { return word & 1 & ~(word >> 31); }
  std::uint32_t size() const { return word & ~root_flag; }
  bool untouched() const { return word == (root_flag | 1); }
  void hang(std::int32_t up, std::uint32_t parity) { word = static_cast<std::uint32_t>(up) << 1 | (parity & 1); }
  void grow(std::uint32_t by) { word += by; }
  std::int32_t parent_or_self(std::int32_t x) const {
    const std::int32_t is_child = static_cast<std::int32_t>(word >> 31) - 1;
    return x ^ ((x ^ up()) & is_child);
  }
};

// Parity union-find over 0..n-1 with a spanning forest of the current block.
//
// find is iterative (two passes, full path compression) and union is by size,
// so a block of k edges costs O(k α(n)). Every vertex a block names is listed
// in `named`; reset restores exactly those, so the whole split is O(n + m α(n)).
// The forest holds one edge per successful union, between the edge's own ends:
// the tree path between two vertices of one component, plus an edge joining
// them with equal parity, is an odd cycle. The forest is the list of its
// edges, made into adjacency lists only when a cut asks for a path through
// it. `Vertex` is one of the layouts above.
template <class Vertex>
class BlockForest {
 public:
  // Storage that is reserved is only touched as it is used.
  BlockForest(std::int32_t n, Edges edges)
      : edges_(edges),
        vertex_(static_cast<std::size_t>(n)),
        root_bits_((static_cast<std::size_t>(n) + 63) / 64, ~std::uint64_t{0}),
        colour_bits_(root_bits_.size()),
        known_bits_(root_bits_.size()) {
    // Each edge names two vertices at most, and name() writes one more that
    // it does not count.
    named_.reset(new std::int32_t[2 * edges.size() + 1]);
    const std::size_t most_unions = std::min(static_cast<std::size_t>(std::max(n - 1, 0)), edges.size());
    forest_.reserve(most_unions);
  }

  // Root of x and the parity of x to it. Most finds meet a root or an entry
  // right under one, where nothing is to rewrite: told apart without a
  // branch (a root's parity is 0), and only a longer path is walked.
  std::pair<std::int32_t, std::uint8_t> find(std::int32_t x) {
    const Vertex& entry = at(x);
    const std::int32_t parent = entry.parent_or_self(x);
    if (__builtin_expect(at(parent).is_root(), 1)) return {parent, static_cast<std::uint8_t>(entry.parity())};
    return find_deep(x);
  }

  // find for a path of any length: up to the root, then again to hang every
  // entry on the way right under it.
  std::pair<std::int32_t, std::uint8_t> find_deep(std::int32_t x) {
    std::int32_t root = x;
    std::uint8_t to_root = 0;
    while (!at(root).is_root()) {
      to_root = static_cast<std::uint8_t>(to_root ^ at(root).parity());
      root = at(root).up();
    }
    std::int32_t y = x;
    std::uint8_t y_to_root = to_root;
    while (!at(y).is_root() && at(y).up() != root) {
      Vertex& entry = at(y);
      const std::int32_t next = entry.up();
      const auto next_to_root = static_cast<std::uint8_t>(y_to_root ^ entry.parity());
      entry.hang(root, y_to_root);
      y = next;
      y_to_root = next_to_root;
    }
    return {root, to_root};
  }

  // Asks the memory for x's entry and its parent's ahead of use.
  void prefetch(std::int32_t x) const { __builtin_prefetch(&vertex_[static_cast<std::size_t>(x)]); }
  void prefetch_parent(std::int32_t x) const { prefetch(vertex_[static_cast<std::size_t>(x)].parent_or_self(x)); }

  // The colour of every vertex the block named, in the order of `named`, one
  // byte each from `side` on: the parity to its root. When the block named a
  // large part of the vertices, the colours are worked out in passes through
  // the table in order, into a table of bits, which stays in the cache, and
  // then looked up; finds in the order the vertices were named would miss it
  // at every step. A pass costs O(n) and only a block naming n/8 vertices or
  // more makes one, so all passes together cost O(m).
  //
  // The roots are marked in a table of bits, which join and reset keep: they
  // have colour 0, and the pass reads only the entries of the others. A
  // vertex whose parent is a root, as most are, has its own parity for
  // colour, and one whose parent comes before it and is known has its parity
  // XOR the parent's colour; the others wait in `pending`, with
  // their parent and parity, and are taken in sweeps from the last to the
  // first, each of which knows every vertex whose parent it knows (so a
  // parent after its child, the usual case, first): a path to a root is at
  // most log2 n long (union by size), so at most that many sweeps. No entry
  // is read out of order.
  // Vertices the block did not name are roots of their own and get 0, which
  // no one reads.
  void colour_named(std::uint8_t* side) {
    const std::size_t n = vertex_.size();
    const std::int32_t* const named = named_.get() + block_start_;
    const std::size_t count = named_count_ - block_start_;
    if (count * 8 < n) {
      for (std::size_t i = 0; i < count; ++i) side[i] = find(named[i]).second;
      return;
    }
    const std::size_t words = root_bits_.size();
    pending_.clear();
    for (std::size_t word = 0; word < words; ++word) {
      // This word's bits so far, not yet stored; its roots have colour 0.
      std::uint64_t colours = 0, known = root_bits_[word];
      const auto colour_of = [&](std::size_t x) {
        return (x / 64 == word ? colours : colour_bits_[x / 64]) >> x % 64 & 1;
      };
      const auto is_known = [&](std::size_t x) {
        return ((x / 64 == word ? known : known_bits_[x / 64]) >> x % 64 & 1) != 0;
      };
      // Its other vertices, a bit of the word at a time.
      for (std::uint64_t children = ~root_bits_[word]; children != 0; children &= children - 1) {
        const std::size_t x = 64 * word + static_cast<std::size_t>(__builtin_ctzll(children));
        const Vertex& entry = vertex_[x];
        const auto parent = static_cast<std::size_t>(entry.up());
        std::uint64_t colour = entry.parity();
        if (!bit(root_bits_, parent)) {
          if (parent > x || !is_known(parent)) {
            pending_.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(parent), entry.parity()});
            continue;
          }
          colour ^= colour_of(parent);
        }
        colours |= colour << x % 64;
        known |= std::uint64_t{1} << x % 64;
      }
      colour_bits_[word] = colours;
      known_bits_[word] = known;
    }
    while (!pending_.empty()) {
      // The ones still unknown are kept in order at the back.
      std::size_t kept = pending_.size();
      for (std::size_t i = pending_.size(); i-- > 0;) {
        const Pending waiting = pending_[i];
        const auto parent = static_cast<std::size_t>(waiting.parent), x = static_cast<std::size_t>(waiting.vertex);
        if (!bit(known_bits_, parent)) {
          pending_[--kept] = waiting;
          continue;
        }
        colour_bits_[x / 64] |= (waiting.parity ^ bit(colour_bits_, parent)) << x % 64;
        known_bits_[x / 64] |= std::uint64_t{1} << x % 64;
      }
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(kept));
    }
    for (std::size_t i = 0; i < count; ++i)
      side[i] = static_cast<std::uint8_t>(bit(colour_bits_, static_cast<std::size_t>(named[i])));
  }

  // How many vertices all blocks so far have named, the current one's too.
  std::size_t named_count() const { return named_count_; }

  // The vertices named, each block's in order, for Split::coloured.
  std::unique_ptr<std::int32_t[]> take_named() { return std::move(named_); }

  // Lists x in `named` the first time the block names it: written in any
  // case and counted only then, since whether it is the first time is a coin
  // toss on random edges, which a branch would guess wrong half the time.
  void name(std::int32_t x) {
    named_[named_count_] = x;
    named_count_ += !in_block(at(x));
  }

  // Adds edge `e` = (u, v), u != v; false when it closes an odd cycle, and
  // then nothing changes.
  bool join(std::int32_t u, std::int32_t v, std::int32_t e) {
    const auto [ru, pu] = find(u);
    const auto [rv, pv] = find(v);
    if (ru == rv) return pu != pv;
    std::int32_t small = ru, large = rv;
    if (at(small).size() > at(large).size()) std::swap(small, large);
    at(large).grow(at(small).size());
    at(small).hang(large, pu ^ pv ^ 1);
    root_bits_[static_cast<std::size_t>(small) / 64] &= ~(std::uint64_t{1} << static_cast<std::size_t>(small) % 64);
    forest_.push_back({e, {-1, -1}});
    return true;
  }

  // Adds to `walks` the tree path u = x0, ..., xt = v (u and v in one
  // component) as a walk that the closing edge `e` = (v, u) completes. The
  // forest is made into adjacency lists, and a search grows from both ends,
  // one vertex at a time from each, and stops where they meet: on the short
  // paths of most trees it sees a small part of the component, never more
  // than all of it. (The path between two vertices of a tree is unique: how
  // it is found does not change the walk.) Each search keeps, in its queue,
  // the edge and the entry each vertex was reached by, and marks the vertices
  // it reached in a table of bits, which stays in the cache and is cleared
  // again from the queues.
  void add_cycle_through(std::int32_t u, std::int32_t v, std::int32_t e, Walks& walks) {
    if (head_.empty()) {
      head_.assign(vertex_.size(), -1);
      for (auto& seen : seen_) seen.assign(colour_bits_.size(), 0);
    }
    link_forest();
    for (auto& queue : queues_) queue.clear();
    reach(0, u, -1, 0);
    reach(1, v, -1, 0);
    std::size_t next[2] = {0, 0};
    // The searches meet on the forest edge `meet_edge` from the vertex at
    // queues_[meet_side][meet_at] to `meet_to`, which the other one reached.
    std::int32_t meet_to = -1, meet_edge = -1;
    std::size_t meet_side = 0, meet_at = 0;
    for (std::size_t side = 0; meet_edge == -1; side ^= 1) {
      if (next[side] == queues_[side].size()) continue;
      const std::size_t taken = next[side]++;
      const std::int32_t x = queues_[side][taken].vertex;
      // The first forest edge of the vertex this search takes next, whose
      // list head was asked for when it was reached.
      if (next[side] < queues_[side].size()) {
        const std::int32_t later = head_[static_cast<std::size_t>(queues_[side][next[side]].vertex)];
        if (later != -1) __builtin_prefetch(&forest_[static_cast<std::size_t>(later)]);
      }
      for (std::int32_t k = head_[static_cast<std::size_t>(x)]; k != -1;) {
        const ForestEdge& f = forest_[static_cast<std::size_t>(k)];
        const auto& [a, b] = edges_[static_cast<std::size_t>(f.edge)];
        const std::int32_t to = a == x ? b : a;
        k = f.next[a == x ? 0 : 1];
        if (bit(seen_[side ^ 1], static_cast<std::size_t>(to))) {
          meet_to = to;
          meet_edge = f.edge;
          meet_side = side;
          meet_at = taken;
          break;
        }
        if (bit(seen_[side], static_cast<std::size_t>(to))) continue;
        reach(side, to, f.edge, taken);
      }
    }
    // The entry of meet_to in the other queue, and the two ends, the one
    // reached from u first.
    const std::vector<Reached>& other = queues_[meet_side ^ 1];
    std::size_t other_at = 0;
    while (other[other_at].vertex != meet_to) ++other_at;
    const std::size_t near_u = meet_side == 0 ? meet_at : other_at, near_v = meet_side == 0 ? other_at : meet_at;
    const std::size_t start = walks.vertices.size();
    for (std::size_t i = near_u;; i = queues_[0][i].from) {
      const Reached& r = queues_[0][i];
      walks.vertices.push_back(r.vertex);
      if (r.vertex == u) break;
      walks.edges.push_back(r.by_edge);
    }
    std::reverse(walks.vertices.begin() + static_cast<std::ptrdiff_t>(start), walks.vertices.end());
    std::reverse(walks.edges.begin() + static_cast<std::ptrdiff_t>(start), walks.edges.end());
    walks.edges.push_back(meet_edge);
    for (std::size_t i = near_v;; i = queues_[1][i].from) {
      const Reached& r = queues_[1][i];
      walks.vertices.push_back(r.vertex);
      walks.edges.push_back(r.vertex == v ? e : r.by_edge);
      if (r.vertex == v) break;
    }
    walks.starts.push_back(walks.vertices.size());
    for (std::size_t side = 0; side < 2; ++side)
      for (const Reached& r : queues_[side]) {
        const auto x = static_cast<std::size_t>(r.vertex);
        seen_[side][x / 64] &= ~(std::uint64_t{1} << x % 64);
      }
  }

  // Forgets the block: only the vertices it named were changed, and after a
  // cut, the lists of the forest's ends, all of them named. When they are at
  // least an eighth of the vertices, the tables are written over whole, in
  // order, several entries to a cache line: random edges name about half
  // the vertices in a block. Fewer lie anywhere, and each is asked for
  // `ahead` entries before it is written. Either way the cost stays within
  // eight times the vertices named.
  void reset() {
    constexpr std::size_t ahead = 16;
    const bool linked = !head_.empty();
    if ((named_count_ - block_start_) * 8 >= vertex_.size()) {
      std::fill(vertex_.begin(), vertex_.end(), Vertex{});
      std::fill(root_bits_.begin(), root_bits_.end(), ~std::uint64_t{0});
      if (linked) std::fill(head_.begin(), head_.end(), -1);
      block_start_ = named_count_;
      forest_.clear();
      return;
    }
    for (std::size_t i = block_start_; i < named_count_; ++i) {
      if (i + ahead < named_count_) __builtin_prefetch(&vertex_[static_cast<std::size_t>(named_[i + ahead])], 1);
      const auto x = static_cast<std::size_t>(named_[i]);
      vertex_[x] = Vertex{};
      root_bits_[x / 64] |= std::uint64_t{1} << x % 64;
      if (linked) head_[x] = -1;
    }
    block_start_ = named_count_;
    forest_.clear();
  }

 private:
  // Whether the block has named the vertex of `entry`. Its edges join their
  // two ends, u != v, right after naming them (or, at the cut, find them in
  // one tree already), so every vertex it named lies in a tree of two or
  // more; the others are roots of their own, as reset or the start left them.
  static bool in_block(const Vertex& entry) { return !entry.untouched(); }

  // An edge of the forest, and the next ones in the adjacency lists of its
  // first and its second end.
  struct ForestEdge {
    std::int32_t edge;
    std::int32_t next[2];
  };
  // A vertex a search reached, by the forest edge `by_edge` (-1 at its
  // start) from the entry `from` of the same queue.
  struct Reached {
    std::int32_t vertex;
    std::int32_t by_edge;
    std::size_t from;
  };

  Vertex& at(std::int32_t x) { return vertex_[static_cast<std::size_t>(x)]; }
  static std::uint64_t bit(const std::vector<std::uint64_t>& bits, std::size_t x) { return bits[x / 64] >> x % 64 & 1; }

  // Adjacency lists of the forest's edges: each edge is pushed, in the order
  // of the unions, at the front of both its ends' lists, and keeps the next
  // one of each. The edges lie in order in `edges_`, and their ends anywhere,
  // each asked for `ahead` edges early. reset empties the lists again.
  void link_forest() {
    constexpr std::size_t ahead = 16;
    for (std::size_t k = 0; k < forest_.size(); ++k) {
      if (k + ahead < forest_.size()) {
        const auto& [a, b] = edges_[static_cast<std::size_t>(forest_[k + ahead].edge)];
        __builtin_prefetch(&head_[static_cast<std::size_t>(a)], 1);
        __builtin_prefetch(&head_[static_cast<std::size_t>(b)], 1);
      }
      ForestEdge& f = forest_[k];
      const auto& [a, b] = edges_[static_cast<std::size_t>(f.edge)];
      std::int32_t& head_a = head_[static_cast<std::size_t>(a)];
      f.next[0] = head_a;
      head_a = static_cast<std::int32_t>(k);
      std::int32_t& head_b = head_[static_cast<std::size_t>(b)];
      f.next[1] = head_b;
      head_b = static_cast<std::int32_t>(k);
    }
  }

  void reach(std::size_t side, std::int32_t x, std::int32_t by_edge, std::size_t from) {
    __builtin_prefetch(&head_[static_cast<std::size_t>(x)]);
    seen_[side][static_cast<std::size_t>(x) / 64] |= std::uint64_t{1} << static_cast<std::size_t>(x) % 64;
    queues_[side].push_back({x, by_edge, from});
  }

  const Edges edges_;
  std::vector<Vertex> vertex_;
  std::vector<std::uint64_t> root_bits_;  // the roots, a bit a vertex
  // colour_named's: the colours worked out and which of them are known, a bit
  // a vertex, and the vertices that wait for a parent
  struct Pending {
    std::int32_t vertex, parent;
    std::uint32_t parity;
  };
  std::vector<std::uint64_t> colour_bits_, known_bits_;
  std::vector<Pending> pending_;
  // The vertices of all blocks so far, each block's in the order it named
  // them: those of the current one from block_start_ on.
  std::unique_ptr<std::int32_t[]> named_;
  std::size_t named_count_ = 0, block_start_ = 0;
  std::vector<ForestEdge> forest_;  // the block's, in the order of the unions
  std::vector<std::int32_t> head_;  // first forest edge in each vertex's list, -1 for none
  std::vector<Reached> queues_[2];  // of the searches from u (0) and from v (1)
  std::vector<std::uint64_t> seen_[2];  // what each has reached, a bit a vertex
};

// The greedy cut: an edge that would close an odd cycle opens the next block.
// Each cut is forced, since the finished block plus that edge is not
// bipartite, and the ranges "first edge of the block .. cut edge" of
// successive cuts are disjoint, so no split has fewer blocks.
template <class Vertex>
Split split_greedily(std::int32_t n, Edges edges) {
  Split split;
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (edges[i].first == edges[i].second) split.loops.push_back(static_cast<std::int32_t>(i));
  if (!split.loops.empty() || edges.empty()) return split;

  BlockForest<Vertex> forest(n, edges);
  // Never moved as it grows: a block's colours are written in place.
  split.colour.reserve(2 * edges.size());
  const auto finish_block = [&](std::int32_t first, std::int32_t last) {
    const Block block{first, last, split.colour.size(), forest.named_count()};
    split.colour.resize(block.colouring_end);
    forest.colour_named(split.colour.data() + block.colouring_begin);
    split.blocks.push_back(block);
  };

  // As in bisplit_dsu: entries of the edge `far` steps ahead, then, once
  // those have arrived, their parents `near` steps ahead.
  constexpr std::size_t far = 16, near = 8;
  std::int32_t first = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i + far < edges.size()) {
      forest.prefetch(edges[i + far].first);
      forest.prefetch(edges[i + far].second);
    }
    if (i + near < edges.size()) {
      forest.prefetch_parent(edges[i + near].first);
      forest.prefetch_parent(edges[i + near].second);
    }
    const auto e = static_cast<std::int32_t>(i);
    const auto [u, v] = edges[i];
    forest.name(u);
    forest.name(v);
    if (forest.join(u, v, e)) continue;
    forest.add_cycle_through(u, v, e, split.cut_walks);
    // Naming the cut edge's ends in the finished block changed nothing: an
    // edge that closes a cycle has both ends in it already.
    finish_block(first, e - 1);
    forest.reset();
    first = e;
    forest.name(u);
    forest.name(v);
    forest.join(u, v, e);
  }
  finish_block(first, static_cast<std::int32_t>(edges.size()) - 1);
  split.coloured = forest.take_named();
  return split;
}

// The split with the smaller entries wherever they can number the vertices.
Split split_in_layout(std::int32_t n, Edges edges) {
  if (n <= PackedVertex::most_vertices) return split_greedily<PackedVertex>(n, edges);
  return split_greedily<WideVertex>(n, edges);
}

}  // namespace

// The split of `edges` over vertices 0..n-1 with tables sized by the vertices
// the edges name. When n is more than twice the 2m numbers the edges hold,
// those vertices are numbered 0..k-1 for the split and given their own
// numbers back in its colourings and walks: the split depends only on the
// order of the edges, so it is the same, and a tiny instance with a huge n
// costs O(m log m) time and O(m) memory instead of O(n).
Split split_of(std::int32_t n, const Edge* table, std::size_t m) {
  const Edges edges{table, m};
  if (static_cast<std::uint64_t>(n) <= 4 * std::uint64_t{edges.size()} + 1024) return split_in_layout(n, edges);
  std::vector<std::int32_t> named;
  named.reserve(2 * edges.size());
  for (const Edge& edge : edges) {
    named.push_back(edge.first);
    named.push_back(edge.second);
  }
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  const auto rank = [&](std::int32_t x) {
    return static_cast<std::int32_t>(std::lower_bound(named.begin(), named.end(), x) - named.begin());
  };
  std::vector<Edge> ranked;
  ranked.reserve(edges.size());
  for (const Edge& edge : edges) ranked.push_back({rank(edge.first), rank(edge.second)});
  Split split = split_in_layout(static_cast<std::int32_t>(named.size()), {ranked.data(), ranked.size()});
  for (std::size_t i = 0; i < split.colour.size(); ++i)
    split.coloured[i] = named[static_cast<std::size_t>(split.coloured[i])];
  for (std::int32_t& x : split.cut_walks.vertices) x = named[static_cast<std::size_t>(x)];
  return split;
}

Split split_of(std::int32_t n, const std::vector<Edge>& edges) { return split_of(n, edges.data(), edges.size()); }

}  // namespace bisplit
}  // namespace certified
