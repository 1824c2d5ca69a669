// The block split as a stream (splitter.hpp): the greedy cut over a parity
// union-find that keeps a spanning forest of the open block, through which
// each cut's odd cycle is found.
#include "certified/bisplit/splitter.hpp"

#include "certified/pages.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace certified {
namespace bisplit {
namespace {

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

// Parity union-find over 0..n-1 with a spanning forest of the open block.
//
// find is iterative (two passes, full path compression) and union is by size,
// so a block of k edges costs O(k α(n)). Every vertex a block names is listed
// in `named`; reset restores exactly those, so the whole split is O(n + m α(n)).
// The forest holds one edge per successful union, between the edge's own ends:
// the tree path between two vertices of one component, plus an edge joining
// them with equal parity, is an odd cycle. The forest is the list of its
// edges with their ends, made into adjacency lists only when a cut asks for a
// path through it; it holds n - 1 edges at most, so nothing here grows with
// the stream. `Vertex` is one of the layouts above.
template <class Vertex>
class BlockForest {
 public:
  // Storage that is reserved is only touched as it is used.
  // `most_edges`: how many the stream may hold, which bounds the forest too.
  BlockForest(std::int32_t n, std::uint64_t most_edges)
      : most_edges_(most_edges),
        root_bits_((static_cast<std::size_t>(n) + 63) / 64, ~std::uint64_t{0}),
        colour_bits_(root_bits_.size()),
        known_bits_(root_bits_.size()) {
    // A block names each vertex once at most, and name() writes one more
    // that it does not count.
    reserve_advised(vertex_, static_cast<std::size_t>(n));
    vertex_.resize(static_cast<std::size_t>(n));
    named_.reset(new std::int32_t[static_cast<std::size_t>(n) + 1]);
    advise_huge_pages(named_.get(), (static_cast<std::size_t>(n) + 1) * sizeof(std::int32_t));
    // Room for all the edges it can come to hold, n - 1 or m, touched only
    // as it is used (the entries are not initialised).
    const std::uint64_t most_unions = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(n - 1, 0)), most_edges);
    forest_.reset(new ForestEdge[static_cast<std::size_t>(most_unions)]);
    advise_huge_pages(forest_.get(), static_cast<std::size_t>(most_unions) * sizeof(ForestEdge));
  }

  // Room for vertices 0..`vertices`-1, more than now, the open block kept:
  // the new entries are roots of their own, as the others were at the start.
  void grow(std::size_t vertices) {
    reserve_advised(vertex_, vertices);
    vertex_.resize(vertices);
    const std::size_t words = (vertices + 63) / 64;
    root_bits_.resize(words, ~std::uint64_t{0});
    colour_bits_.resize(words);
    known_bits_.resize(words);
    if (!head_.empty()) {
      head_.resize(vertices, -1);
      for (auto& seen : seen_) seen.resize(words, 0);
    }
    std::unique_ptr<std::int32_t[]> named(new std::int32_t[vertices + 1]);
    std::copy(named_.get(), named_.get() + named_count_, named.get());
    named_ = std::move(named);
    const std::uint64_t most_unions = std::min<std::uint64_t>(vertices - 1, most_edges_);
    std::unique_ptr<ForestEdge[]> forest(new ForestEdge[static_cast<std::size_t>(most_unions)]);
    std::copy(forest_.get(), forest_.get() + forest_size_, forest.get());
    forest_ = std::move(forest);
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
    const std::int32_t* const named = named_.get();
    const std::size_t count = named_count_;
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

  // The vertices the open block has named, in the order it named them.
  const std::int32_t* named() const { return named_.get(); }
  std::size_t named_count() const { return named_count_; }

  // Lists x in `named` the first time the block names it: written in any
  // case and counted only then, since whether it is the first time is a coin
  // toss on random edges, which a branch would guess wrong half the time.
  void name(std::int32_t x) {
    named_[named_count_] = x;
    named_count_ += !in_block(at(x));
  }

  // Adds edge `e` = (u, v), u != v; false when it closes an odd cycle, and
  // then nothing changes.
  bool join(std::int32_t u, std::int32_t v, std::int64_t e) {
    const auto [ru, pu] = find(u);
    const auto [rv, pv] = find(v);
    if (ru == rv) return pu != pv;
    std::int32_t small = ru, large = rv;
    if (at(small).size() > at(large).size()) std::swap(small, large);
    at(large).grow(at(small).size());
    at(small).hang(large, pu ^ pv ^ 1);
    root_bits_[static_cast<std::size_t>(small) / 64] &= ~(std::uint64_t{1} << static_cast<std::size_t>(small) % 64);
    const auto high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(e) >> 32);
    if (forest_size_ == 0)
      first_high_ = last_high_ = high;
    else if (__builtin_expect(high != last_high_, 0))
      epochs_.push_back({forest_size_, last_high_ = high});
    forest_[forest_size_++] = {static_cast<std::uint32_t>(e), u, v};
    return true;
  }

  // The tree path u = x0, ..., xt = v (u and v in one component) as a walk,
  // its vertices and edges, that the closing edge `e` = (v, u) completes. The
  // forest is made into adjacency lists, and a search grows from both ends,
  // one vertex at a time from each, and stops where they meet: on the short
  // paths of most trees it sees a small part of the component, never more
  // than all of it. (The path between two vertices of a tree is unique: how
  // it is found does not change the walk.) Each search keeps, in its queue,
  // the edge and the entry each vertex was reached by, and marks the vertices
  // it reached in a table of bits, which stays in the cache and is cleared
  // again from the queues. A small forest, as blocks of a few dozen edges
  // have, is taken from its list alone (small_cycle_through), which lies in
  // the cache, where the lists would cost a miss for every end.
  void cycle_through(std::int32_t u, std::int32_t v, std::int64_t e, std::vector<std::int32_t>& walk_vertices,
                     std::vector<std::int64_t>& walk_edges) {
    if (forest_size_ <= small_forest) {
      small_cycle_through(u, v, e, walk_vertices, walk_edges);
      return;
    }
    linked_ = true;
    if (head_.empty()) {
      reserve_advised(head_, vertex_.size());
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
        if (later != -1) {
          __builtin_prefetch(&forest_[static_cast<std::size_t>(later)]);
          __builtin_prefetch(&next_[2 * static_cast<std::size_t>(later)]);
        }
      }
      for (std::int32_t k = head_[static_cast<std::size_t>(x)]; k != -1;) {
        const ForestEdge& f = forest_[static_cast<std::size_t>(k)];
        const std::int32_t to = f.a == x ? f.b : f.a;
        const std::int32_t edge = k;
        k = next_[2 * static_cast<std::size_t>(k) + (f.a == x ? 0 : 1)];
        if (bit(seen_[side ^ 1], static_cast<std::size_t>(to))) {
          meet_to = to;
          meet_edge = edge;
          meet_side = side;
          meet_at = taken;
          break;
        }
        if (bit(seen_[side], static_cast<std::size_t>(to))) continue;
        reach(side, to, edge, taken);
      }
    }
    // The entry of meet_to in the other queue, and the two ends, the one
    // reached from u first.
    const std::vector<Reached>& other = queues_[meet_side ^ 1];
    std::size_t other_at = 0;
    while (other[other_at].vertex != meet_to) ++other_at;
    const std::size_t near_u = meet_side == 0 ? meet_at : other_at, near_v = meet_side == 0 ? other_at : meet_at;
    walk_vertices.clear();
    walk_edges.clear();
    for (std::size_t i = near_u;; i = queues_[0][i].from) {
      const Reached& r = queues_[0][i];
      walk_vertices.push_back(r.vertex);
      if (r.vertex == u) break;
      walk_edges.push_back(position(r.by_edge));
    }
    std::reverse(walk_vertices.begin(), walk_vertices.end());
    std::reverse(walk_edges.begin(), walk_edges.end());
    walk_edges.push_back(position(meet_edge));
    for (std::size_t i = near_v;; i = queues_[1][i].from) {
      const Reached& r = queues_[1][i];
      walk_vertices.push_back(r.vertex);
      walk_edges.push_back(r.vertex == v ? e : position(r.by_edge));
      if (r.vertex == v) break;
    }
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
    const bool linked = linked_;
    linked_ = false;
    if (named_count_ * 8 >= vertex_.size()) {
      std::fill(vertex_.begin(), vertex_.end(), Vertex{});
      std::fill(root_bits_.begin(), root_bits_.end(), ~std::uint64_t{0});
      if (linked) std::fill(head_.begin(), head_.end(), -1);
      named_count_ = 0;
      forest_size_ = 0;
      epochs_.clear();
      return;
    }
    for (std::size_t i = 0; i < named_count_; ++i) {
      if (i + ahead < named_count_) __builtin_prefetch(&vertex_[static_cast<std::size_t>(named_[i + ahead])], 1);
      const auto x = static_cast<std::size_t>(named_[i]);
      vertex_[x] = Vertex{};
      root_bits_[x / 64] |= std::uint64_t{1} << x % 64;
      if (linked) head_[x] = -1;
    }
    named_count_ = 0;
    forest_size_ = 0;
    epochs_.clear();
  }

 private:
  static constexpr std::size_t small_forest = 32;

  // cycle_through for a forest of small_forest edges at most, in the cache
  // and in O(k) for k edges with no search: its ends numbered 0, 1, ... in a
  // small open table on the stack, each keeping its degree and the XOR of
  // its neighbours and of its edges; the leaves other than u and v are
  // peeled off until only the path from u to v is left (every other branch
  // and tree peels away whole), which is then followed from u, each vertex's
  // XOR less the one it was entered from naming the next.
  void small_cycle_through(std::int32_t u, std::int32_t v, std::int64_t e, std::vector<std::int32_t>& walk_vertices,
                           std::vector<std::int64_t>& walk_edges) {
    if (forest_size_ <= 2) {
      tiny_cycle_through(u, v, e, walk_vertices, walk_edges);
      return;
    }
    constexpr std::size_t most = 2 * small_forest, slots = 2 * most;
    // The table is only as large as these ends need, twice their number at
    // least, and an end's counts are set when it is numbered: clearing the
    // whole of it for every cut was half the time of a forest of two edges.
    unsigned bits = 3;
    while ((std::size_t{1} << bits) < 4 * forest_size_) ++bits;
    const std::size_t mask = (std::size_t{1} << bits) - 1;
    std::int32_t key[slots];
    std::uint8_t slot_local[slots];
    std::fill_n(key, mask + 1, -1);
    std::int32_t vertex[most];
    std::uint8_t degree[most], neighbours[most], edges[most];
    std::size_t count = 0;
    const auto local = [&](std::int32_t x) -> std::size_t {
      std::size_t at = static_cast<std::size_t>(static_cast<std::uint32_t>(x) * 0x9e3779b1U >> (32 - bits));
      for (; key[at] != x; at = (at + 1) & mask)
        if (key[at] == -1) {
          key[at] = x;
          slot_local[at] = static_cast<std::uint8_t>(count);
          vertex[count] = x;
          degree[count] = neighbours[count] = edges[count] = 0;
          return count++;
        }
      return slot_local[at];
    };
    for (std::size_t k = 0; k < forest_size_; ++k) {
      const std::size_t i = local(forest_[k].a), j = local(forest_[k].b);
      ++degree[i];
      ++degree[j];
      neighbours[i] = static_cast<std::uint8_t>(neighbours[i] ^ j);
      neighbours[j] = static_cast<std::uint8_t>(neighbours[j] ^ i);
      edges[i] = static_cast<std::uint8_t>(edges[i] ^ k);
      edges[j] = static_cast<std::uint8_t>(edges[j] ^ k);
    }
    // u and v are ends of forest edges: they lie in one tree of two or more.
    const std::size_t from = local(u), to = local(v);
    std::uint8_t leaves[most];
    std::size_t leaf_count = 0;
    for (std::size_t i = 0; i < count; ++i)
      if (degree[i] == 1 && i != from && i != to) leaves[leaf_count++] = static_cast<std::uint8_t>(i);
    while (leaf_count > 0) {
      const std::size_t leaf = leaves[--leaf_count];
      if (degree[leaf] != 1) continue;  // its neighbour, a leaf too, went first
      const std::size_t w = neighbours[leaf];
      degree[leaf] = 0;
      --degree[w];
      neighbours[w] = static_cast<std::uint8_t>(neighbours[w] ^ leaf);
      edges[w] = static_cast<std::uint8_t>(edges[w] ^ edges[leaf]);
      if (degree[w] == 1 && w != from && w != to) leaves[leaf_count++] = static_cast<std::uint8_t>(w);
    }
    walk_vertices.clear();
    walk_edges.clear();
    walk_vertices.push_back(u);
    // At u the XORs are its one neighbour and edge on the path; further on,
    // the two of the path, less the ones it came by.
    std::size_t x = from, before = 0, by = 0;
    while (x != to) {
      const std::size_t next = neighbours[x] ^ before, edge = edges[x] ^ by;
      walk_edges.push_back(position(static_cast<std::int32_t>(edge)));
      walk_vertices.push_back(vertex[next]);
      before = x;
      by = edge;
      x = next;
    }
    walk_edges.push_back(e);
  }

  // small_cycle_through for a forest of one or two edges, as the blocks of a
  // split into very many have: the path from u to v is the edge that joins
  // them, or else both edges, through the end they share, the one at u
  // first.
  void tiny_cycle_through(std::int32_t u, std::int32_t v, std::int64_t e, std::vector<std::int32_t>& walk_vertices,
                          std::vector<std::int64_t>& walk_edges) {
    walk_vertices.clear();
    walk_edges.clear();
    walk_vertices.push_back(u);
    const auto joins = [&](const ForestEdge& edge) {
      return (edge.a == u && edge.b == v) || (edge.a == v && edge.b == u);
    };
    std::size_t k = 0;
    if (joins(forest_[0])) {
    } else if (forest_size_ == 2 && joins(forest_[1])) {
      k = 1;
    } else {
      // Two edges, u on one of them, v on the other.
      const std::size_t at_u = forest_[0].a == u || forest_[0].b == u ? 0 : 1;
      const ForestEdge& first = forest_[at_u];
      walk_vertices.push_back(first.a == u ? first.b : first.a);
      walk_edges.push_back(position(static_cast<std::int32_t>(at_u)));
      k = 1 - at_u;
    }
    walk_edges.push_back(position(static_cast<std::int32_t>(k)));
    walk_vertices.push_back(v);
    walk_edges.push_back(e);
  }

  // Whether the block has named the vertex of `entry`. Its edges join their
  // two ends, u != v, right after naming them (or, at the cut, find them in
  // one tree already), so every vertex it named lies in a tree of two or
  // more; the others are roots of their own, as reset or the start left them.
  static bool in_block(const Vertex& entry) { return !entry.untouched(); }

  // An edge of the forest: the low 32 bits of its position, and its ends.
  // The forest holds its edges in the order of their positions, so the high
  // bits are kept once for each run of edges that share them: those of the
  // first run, and where a later one starts (`epochs_`), which only a block
  // of more than 2^32 edges has.
  struct ForestEdge {
    std::uint32_t low;
    std::int32_t a, b;
  };
  struct Epoch {
    std::size_t first;  // forest edge
    std::uint32_t high;
  };
  // The position of forest edge k.
  std::int64_t position(std::int32_t k) const {
    const auto index = static_cast<std::size_t>(k);
    std::uint32_t high = first_high_;
    for (const Epoch& epoch : epochs_)
      if (epoch.first <= index) high = epoch.high;
    return static_cast<std::int64_t>(std::uint64_t{high} << 32 | forest_[index].low);
  }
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
  // one of each (`next_`, two a forest edge, made only when a cut asks for
  // them). The edges lie in order, and their ends anywhere, each asked for
  // `ahead` edges early. reset empties the lists again.
  void link_forest() {
    constexpr std::size_t ahead = 16;
    reserve_advised(next_, 2 * forest_size_);
    next_.resize(2 * forest_size_);
    // The first `ahead` at once, so that a small forest's ends, all of them,
    // are on their way together.
    for (std::size_t k = 0; k < std::min(ahead, forest_size_); ++k) {
      __builtin_prefetch(&head_[static_cast<std::size_t>(forest_[k].a)], 1);
      __builtin_prefetch(&head_[static_cast<std::size_t>(forest_[k].b)], 1);
    }
    for (std::size_t k = 0; k < forest_size_; ++k) {
      if (k + ahead < forest_size_) {
        __builtin_prefetch(&head_[static_cast<std::size_t>(forest_[k + ahead].a)], 1);
        __builtin_prefetch(&head_[static_cast<std::size_t>(forest_[k + ahead].b)], 1);
      }
      const ForestEdge& f = forest_[k];
      std::int32_t& head_a = head_[static_cast<std::size_t>(f.a)];
      next_[2 * k] = head_a;
      head_a = static_cast<std::int32_t>(k);
      std::int32_t& head_b = head_[static_cast<std::size_t>(f.b)];
      next_[2 * k + 1] = head_b;
      head_b = static_cast<std::int32_t>(k);
    }
  }

  void reach(std::size_t side, std::int32_t x, std::int32_t by_edge, std::size_t from) {
    __builtin_prefetch(&head_[static_cast<std::size_t>(x)]);
    seen_[side][static_cast<std::size_t>(x) / 64] |= std::uint64_t{1} << static_cast<std::size_t>(x) % 64;
    queues_[side].push_back({x, by_edge, from});
  }

  std::uint64_t most_edges_;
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
  // The vertices of the open block, in the order it named them.
  std::unique_ptr<std::int32_t[]> named_;
  std::size_t named_count_ = 0;
  // The block's, in the order of the unions: forest_size_ of them.
  std::unique_ptr<ForestEdge[]> forest_;
  std::size_t forest_size_ = 0;
  std::uint32_t first_high_ = 0, last_high_ = 0;
  std::vector<Epoch> epochs_;
  std::vector<std::int32_t> next_;
  std::vector<std::int32_t> head_;  // first forest edge in each vertex's list, -1 for none
  bool linked_ = false;             // whether the block's cut made the lists
  std::vector<Reached> queues_[2];  // of the searches from u (0) and from v (1)
  std::vector<std::uint64_t> seen_[2];  // what each has reached, a bit a vertex
};

// The number of each vertex the stream names, in the order they first
// appear, when n is far beyond what the edges name: open addressing over a
// table of at least twice the vertices named, doubled as they come, by a
// multiplier drawn for each run, so that no choice of vertex numbers makes
// the probes long.
class Numbering {
 public:
  explicit Numbering(std::size_t expected) {
    std::size_t slots = 16;
    while (slots < 2 * expected) slots *= 2;
    slots_.assign(slots, Slot{-1, 0});
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(slots));
    // splitmix64 of the clock and of this table's place: odd, and a new one
    // each run.
    std::uint64_t z = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      reinterpret_cast<std::uintptr_t>(slots_.data());
    z += 0x9e3779b97f4a7c15U;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
    multiplier_ = (z ^ (z >> 31)) | 1;
  }

  std::int32_t of(std::int32_t x) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>((static_cast<std::uint64_t>(x) * multiplier_) >> shift_);;
         at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.vertex == x) return slot.number;
      if (slot.vertex == -1) {
        const auto number = static_cast<std::int32_t>(originals_.size());
        slot = {x, number};
        originals_.push_back(x);
        if (2 * originals_.size() > slots_.size()) rehash();
        return number;
      }
    }
  }
  std::size_t count() const { return originals_.size(); }
  std::int32_t original(std::int32_t number) const { return originals_[static_cast<std::size_t>(number)]; }

 private:
  // Twice the slots, each vertex placed again.
  void rehash() {
    slots_.assign(2 * slots_.size(), Slot{-1, 0});
    --shift_;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t number = 0; number < originals_.size(); ++number) {
      const std::int32_t x = originals_[number];
      std::size_t at = static_cast<std::size_t>((static_cast<std::uint64_t>(x) * multiplier_) >> shift_);
      while (slots_[at].vertex != -1) at = (at + 1) & mask;
      slots_[at] = {x, static_cast<std::int32_t>(number)};
    }
  }

  struct Slot {
    std::int32_t vertex, number;
  };
  std::vector<Slot> slots_;
  std::vector<std::int32_t> originals_;
  std::uint64_t multiplier_ = 1;
  unsigned shift_ = 0;
};

}  // namespace

// The greedy cut: an edge that would close an odd cycle opens the next block.
// Each cut is forced, since the finished block plus that edge is not
// bipartite, and the ranges "first edge of the block .. cut edge" of
// successive cuts are disjoint, so no split has fewer blocks.
class Splitter::Engine {
 public:
  explicit Engine(std::uint64_t most_edges) : most_edges_(most_edges) {}
  virtual ~Engine() = default;

  void push(const Edge* edges, std::size_t count, BlockSink& sink) {
    if (finished_) throw std::logic_error("the edge stream has ended");
    if (count > most_edges_ - static_cast<std::uint64_t>(pushed_))
      throw std::logic_error("more edges than the stream was said to hold");
    try {
      if (looped_)
        push_loops_only(edges, count, sink);
      else
        push_edges(edges, count, sink);
    } catch (...) {
      // Cut off in the middle of a piece, the stream cannot go on.
      finished_ = true;
      throw;
    }
  }
  void finish(BlockSink& sink) {
    if (finished_) throw std::logic_error("the edge stream has ended");
    finished_ = true;
    if (looped_ || pushed_ == 0) return;
    hand_over(sink, pushed_ - 1, false);
  }

  void restart_at(std::int64_t position) {
    if (finished_) throw std::logic_error("the edge stream has ended");
    if (looped_ || position < 0 || static_cast<std::uint64_t>(position) > most_edges_)
      throw std::logic_error("a restart after a loop, or outside the stream");
    drop_open_block(position);
    pushed_ = position;
  }

  std::int64_t pushed_ = 0;
  std::int64_t blocks_ = 0;
  bool looped_ = false;

 protected:
  virtual void push_edges(const Edge* edges, std::size_t count, BlockSink& sink) = 0;
  // The open block, up to edge `last`, with its cut if it has one.
  virtual void hand_over(BlockSink& sink, std::int64_t last, bool cut) = 0;
  // Forgets the open block; the next one starts at edge `first`.
  virtual void drop_open_block(std::int64_t first) = 0;

  // From the first loop on, nothing but the loops.
  void push_loops_only(const Edge* edges, std::size_t count, BlockSink& sink) {
    for (std::size_t i = 0; i < count; ++i)
      if (edges[i].first == edges[i].second) sink.loop(pushed_ + static_cast<std::int64_t>(i));
    pushed_ += static_cast<std::int64_t>(count);
  }

  const std::uint64_t most_edges_;
  bool finished_ = false;
};

namespace {

// The splitter over one layout of the entries, with the vertices numbered as
// the caller numbers them or, `Renumbered`, as they first appear.
template <class Vertex, bool Renumbered>
class EngineOf final : public Splitter::Engine {
 public:
  // Tables for `table_vertices` to begin with; renumbered, they grow as
  // the vertices come, up to `most_vertices`.
  EngineOf(std::int32_t table_vertices, std::uint64_t most_edges, std::int32_t most_vertices)
      : Engine(most_edges),
        forest_(table_vertices, most_edges),
        numbering_(Renumbered ? static_cast<std::size_t>(table_vertices) : 0),
        table_vertices_(static_cast<std::size_t>(table_vertices)),
        most_vertices_(static_cast<std::size_t>(most_vertices)) {
    colours_.reset(new std::uint8_t[table_vertices_ + 1]);
    advise_huge_pages(colours_.get(), table_vertices_ + 1);
  }

 private:
  void push_edges(const Edge* edges, std::size_t count, BlockSink& sink) override {
    if constexpr (Renumbered) {
      renumbered_.resize(count);
      for (std::size_t i = 0; i < count; ++i) {
        const auto [u, v] = edges[i];
        // A loop keeps its two ends equal.
        renumbered_[i] = {numbering_.of(u), numbering_.of(v)};
      }
      edges = renumbered_.data();
      if (numbering_.count() > table_vertices_) {
        table_vertices_ = std::min(std::max(2 * table_vertices_, numbering_.count()), most_vertices_);
        forest_.grow(table_vertices_);
        colours_.reset(new std::uint8_t[table_vertices_ + 1]);
      }
    }
    // As in bisplit_dsu: entries of the edge `far` steps ahead, then, once
    // those have arrived, their parents `near` steps ahead.
    constexpr std::size_t far = 16, near = 8;
    for (std::size_t i = 0; i < count; ++i) {
      if (i + far < count) {
        forest_.prefetch(edges[i + far].first);
        forest_.prefetch(edges[i + far].second);
      }
      if (i + near < count) {
        forest_.prefetch_parent(edges[i + near].first);
        forest_.prefetch_parent(edges[i + near].second);
      }
      const std::int64_t e = pushed_ + static_cast<std::int64_t>(i);
      const auto [u, v] = edges[i];
      if (__builtin_expect(u == v, 0)) {
        // The open block is dropped: no split holds a loop.
        looped_ = true;
        pushed_ = e;
        push_loops_only(edges + i, count - i, sink);
        return;
      }
      forest_.name(u);
      forest_.name(v);
      if (forest_.join(u, v, e)) continue;
      forest_.cycle_through(u, v, e, walk_vertices_, walk_edges_);
      // Naming the cut edge's ends in the finished block changed nothing: an
      // edge that closes a cycle has both ends in it already.
      hand_over(sink, e - 1, true);
      forest_.reset();
      first_ = e;
      forest_.name(u);
      forest_.name(v);
      forest_.join(u, v, e);
    }
    pushed_ += static_cast<std::int64_t>(count);
  }

  void hand_over(BlockSink& sink, std::int64_t last, bool cut) override {
    const std::size_t coloured = forest_.named_count();
    forest_.colour_named(colours_.get());
    const std::int32_t* vertices = forest_.named();
    const std::int32_t* walk = walk_vertices_.data();
    if constexpr (Renumbered) {
      originals_.resize(coloured);
      for (std::size_t i = 0; i < coloured; ++i) originals_[i] = numbering_.original(vertices[i]);
      vertices = originals_.data();
      if (cut)
        for (std::int32_t& x : walk_vertices_) x = numbering_.original(x);
    }
    const std::size_t walk_length = cut ? walk_vertices_.size() : 0;
    sink.block({first_, last, vertices, colours_.get(), coloured, cut, walk, walk_edges_.data(), walk_length});
    ++blocks_;
  }

  void drop_open_block(std::int64_t first) override {
    forest_.reset();
    first_ = first;
  }

  BlockForest<Vertex> forest_;
  Numbering numbering_;
  std::vector<Edge> renumbered_;
  std::vector<std::int32_t> originals_;
  std::unique_ptr<std::uint8_t[]> colours_;  // of the block handed over
  std::vector<std::int32_t> walk_vertices_;  // of its cut
  std::vector<std::int64_t> walk_edges_;
  std::int64_t first_ = 0;  // of the open block
  std::size_t table_vertices_, most_vertices_;
};

// The splitter with the smaller entries wherever they can number the vertices.
template <bool Renumbered>
std::unique_ptr<Splitter::Engine> engine_for(std::int32_t table_vertices, std::uint64_t most_edges,
                                             std::int32_t most_vertices) {
  if (most_vertices <= PackedVertex::most_vertices)
    return std::make_unique<EngineOf<PackedVertex, Renumbered>>(table_vertices, most_edges, most_vertices);
  return std::make_unique<EngineOf<WideVertex, Renumbered>>(table_vertices, most_edges, most_vertices);
}

// Where the vertices are numbered as they appear, the tables they start
// with: a small part of what they may grow to.
constexpr std::int32_t first_table = 1 << 16;

}  // namespace

// Beyond this many vertices and without m, the vertices are numbered as
// they appear, so that the tables grow with the vertices the stream names
// instead of being set up for all n at the start.
constexpr std::int32_t most_dense = 1 << 24;

Splitter::Splitter(std::int32_t n)
    : engine_(n > most_dense ? engine_for<true>(first_table, std::numeric_limits<std::uint64_t>::max(), n)
                             : engine_for<false>(n, std::numeric_limits<std::uint64_t>::max(), n)) {}

// When n is more than twice the 2m numbers the edges hold, the vertices are
// numbered 0..k-1 as they appear and given their own numbers back in the
// colourings and walks: the split depends only on the order of the edges
// (which edges join two trees, and which root each tree keeps, never on the
// numbers), so it is the same, and a tiny stream with a huge n costs O(m)
// memory instead of O(n). n > 4m + 1024, put so that no m overflows it.
static bool renumbered(std::int32_t n, std::uint64_t m) { return n > 1024 && m <= static_cast<std::uint64_t>(n - 1025) / 4; }

Splitter::Splitter(std::int32_t n, std::uint64_t m)
    : engine_(renumbered(n, m) ? engine_for<true>(static_cast<std::int32_t>(std::min<std::uint64_t>(2 * m, first_table)),
                                                  m, static_cast<std::int32_t>(2 * m))
                               : engine_for<false>(n, m, n)) {}

Splitter::~Splitter() = default;
Splitter::Splitter(Splitter&&) noexcept = default;
Splitter& Splitter::operator=(Splitter&&) noexcept = default;

void Splitter::push(const Edge* edges, std::size_t count, BlockSink& sink) { engine_->push(edges, count, sink); }
void Splitter::finish(BlockSink& sink) { engine_->finish(sink); }
void Splitter::restart_at(std::int64_t position) { engine_->restart_at(position); }
std::int64_t Splitter::pushed() const { return engine_->pushed_; }
bool Splitter::looped() const { return engine_->looped_; }
std::int64_t Splitter::blocks() const { return engine_->blocks_; }

OwnedBlock::OwnedBlock(const ClosedBlock& block)
    : first(block.first),
      last(block.last),
      vertices(block.vertices, block.vertices + block.coloured),
      colours(block.colours, block.colours + block.coloured),
      cut(block.cut),
      walk_vertices(block.walk_vertices, block.walk_vertices + block.walk_length),
      walk_edges(block.walk_edges, block.walk_edges + block.walk_length) {}

}  // namespace bisplit
}  // namespace certified
