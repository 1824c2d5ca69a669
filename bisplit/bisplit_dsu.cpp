// bisplit_dsu: cuts an edge sequence into the fewest runs whose graphs are
// bipartite, greedily, with a parity union-find that is cleared between blocks
// in time proportional to what the finished block changed.
//
// Input: n m, then m edges u v with 1 <= u, v <= n (32-bit). Output: the block
// count and "\n". Time O(n + m log n) whatever the number of blocks; memory 8
// bytes per edge, 4 per vertex up to 2^26 - 1 vertices and 8 beyond, plus
// `touched`. An entry's starting state is all zero bytes, so untouched entries
// cost no memory and no time: a large n named by few edges costs what those
// edges touch.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <limits>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "edge_input.hpp"
#include "solver_run.hpp"
#include "token_reader.hpp"
#include "zeroed_table.hpp"

namespace {

// The two layouts of an entry. Both keep `up` and `parity` in one `link`,
// `up` as the parent's index XOR the entry's own, so that a root (its own
// parent, parity 0) has a link of zero bytes, and with a counter of 0 the
// whole entry is zero: the table starts as pages the kernel gives zeroed. A
// link to a parent never reads as a root, since a parent is another entry,
// and the XOR of two indices below 2^k fits in k bits. Following a link is
// one XOR, which at a root leads back to the root itself.
//
// Wide: 8 bytes, `link` (up in the low 31 bits, parity in the top bit) and
// `rk` beside it; for any n.
struct WideEntry {
  static constexpr std::uint32_t up_bits = 0x7fffffffU;
  static constexpr std::uint32_t parity_shift = 31;

  std::uint32_t link_word;
  std::int32_t rk;

  std::uint32_t link() const { return link_word; }
  void set_link(std::uint32_t link) { link_word = link; }
  std::uint32_t rank() const { return static_cast<std::uint32_t>(rk); }
  void raise_if(bool raise) { rk += static_cast<std::int32_t>(raise); }
  // The entry as a reset leaves it: a root, with its counter only if it was
  // one already.
  void clear_unless_root() {
    const bool root = link_word == 0;
    rk = root ? rk : 0;
    link_word = 0;
  }
};

// Packed: 4 bytes, up in bits 0..25, parity in bit 26, `rk` in bits 27..31;
// for n up to 2^26 - 1. Half the table of the wide layout, so twice as much
// of it in the caches.
//
// Five bits hold every counter: none reaches 32. Within a block, a counter k
// at vertex x means 2^k <= the sum of 2^c over x's component, c being each
// member's counter at the block's start (a raise to k + 1 joins two
// components that each hold a counter k). A reset keeps the counters of the
// roots, one per component and each within its component's sum, and sets the
// cleared entries' to 0, so from one block to the next that sum over all n
// vertices grows by at most the entries cleared: it starts at n and stays
// within n + m < 2^32 (both are 32-bit counts).
struct PackedEntry {
  static constexpr std::uint32_t up_bits = (std::uint32_t{1} << 26) - 1;
  static constexpr std::uint32_t parity_shift = 26;
  static constexpr std::uint32_t link_bits = up_bits | (std::uint32_t{1} << parity_shift);
  static constexpr std::uint32_t rank_shift = 27;

  std::uint32_t word;

  std::uint32_t link() const { return word & link_bits; }
  void set_link(std::uint32_t link) { word = (word & ~link_bits) | link; }
  std::uint32_t rank() const { return word >> rank_shift; }
  void raise_if(bool raise) { word += static_cast<std::uint32_t>(raise) << rank_shift; }
  void clear_unless_root() {
    const bool root = (word & link_bits) == 0;
    word = root ? word : 0;
  }
};

// Parity union-find over vertices 0 .. n-1 with a partial reset.
//
// Each entry knows its parent (`up`), a rank counter `rk` and `parity`, its
// colour XOR its parent's colour. Joins compare the counters of the two end
// vertices (not of their roots) and hang the losing root directly under the
// other end vertex; the tie goes to the first end. Every entry hung while it
// was a root is listed once in `touched`, so `reset` restores just those, in
// O(entries hung since the last reset); counters of entries that stayed roots
// survive a reset and only steer later joins.
//
// get: amortised O(log n) with full path compression, iterative, since a path
// can be about n/2 entries long in some edge orders. An entry never spans two
// cache lines: on large graphs every find waits on memory.
template <class Entry>
struct DSU {
  static constexpr std::uint32_t up_bits = Entry::up_bits;
  static constexpr std::uint32_t root_link = 0;  // a root's link, up and parity both 0

  static std::int32_t up_of(std::uint32_t link) { return static_cast<std::int32_t>(link & up_bits); }
  static std::int32_t parity_of(std::uint32_t link) {
    return static_cast<std::int32_t>((link >> Entry::parity_shift) & 1U);
  }
  // The link of entry x to `parent`.
  static std::uint32_t link_to(std::int32_t x, std::int32_t parent, std::int32_t parity) {
    return static_cast<std::uint32_t>(x ^ parent) | (static_cast<std::uint32_t>(parity) << Entry::parity_shift);
  }

  platform::ZeroedTable<Entry> vertex;
  std::vector<std::int32_t> touched;

  // `touched` never holds more than n - 1 entries, nor more than m: its
  // storage is reserved once, so that it is never moved while it grows, and
  // only the part written is ever brought into memory. A table no larger
  // than the edges (8 bytes each) is taken whole at once: the edges then
  // name most of it, and a fault per page in the joins would cost more.
  DSU(std::int32_t n, std::int64_t m)
      : vertex(static_cast<std::size_t>(n), platform::ZeroedTable<Entry>::lazy_bytes,
               static_cast<std::int64_t>(sizeof(Entry)) * n <= 8 * m) {
    touched.reserve(static_cast<std::size_t>(std::min<std::int64_t>(n, m)));
  }

  // (root of v, colour of v relative to it); afterwards every entry on v's
  // path hangs directly under the root with its colour relative to it.
  // Most finds meet a root or an entry right under one, where nothing is to
  // rewrite: those two are told apart without a branch (which of them it is
  // is a coin toss on random edges), and only a longer path is walked.
  std::pair<std::int32_t, std::int32_t> get(std::int32_t v) {
    const std::uint32_t link = at(v).link();
    const std::int32_t parent = parent_or_self(v, link);
    if (__builtin_expect(at(parent).link() == root_link, 1)) return {parent, parity_or_zero(link)};
    return get_deep(v);
  }

  // get for a path of any length. Walks it twice, up to the root and then
  // again to rewrite it, rather than recursing: a path can be about n/2
  // entries long in some edge orders. Entries already under the root are not
  // written, so that their cache lines stay clean.
  std::pair<std::int32_t, std::int32_t> get_deep(std::int32_t v) {
    std::int32_t root = v;
    std::int32_t colour = 0;
    for (std::uint32_t link; (link = at(root).link()) != root_link;) {
      colour ^= parity_of(link);
      root ^= up_of(link);
    }
    std::int32_t x = v;
    std::int32_t colour_of_x = colour;
    for (std::uint32_t link; (link = at(x).link()) != root_link;) {
      const std::int32_t parent = x ^ up_of(link);
      const std::int32_t colour_of_parent = colour_of_x ^ parity_of(link);
      if (parent == root) break;  // this entry and the rest of the path are in place
      at(x).set_link(link_to(x, root, colour_of_x));
      x = parent;
      colour_of_x = colour_of_parent;
    }
    return {root, colour};
  }

  // The parent of the entry x whose link is given, or x itself at a root,
  // whose `up` is 0: no branch (on random edges which it is is a coin toss).
  static std::int32_t parent_or_self(std::int32_t x, std::uint32_t link) { return x ^ up_of(link); }

  // The parity of the entry whose link is given; 0 at a root.
  static std::int32_t parity_or_zero(std::uint32_t link) { return parity_of(link); }

  // True when the edge (u, v) would close an odd cycle; the structure is then
  // unchanged apart from path compression. Otherwise takes the edge in.
  bool join(std::int32_t u, std::int32_t v) {
    const auto [ru, pu] = get(u);
    const auto [rv, pv] = get(v);
    if (ru == rv) return pu == pv;
    // Either way round as the counters say: three selections, which the
    // compilers make without a branch (on random edges the comparison is a
    // coin toss).
    Entry& end_u = at(u);
    const Entry& end_v = at(v);
    const bool u_lower = end_u.rank() < end_v.rank();
    end_u.raise_if(!u_lower && end_u.rank() == end_v.rank());
    hang(u_lower ? ru : rv, u_lower ? v : u, (u_lower ? pu : pv) ^ 1);
    return false;
  }

  static constexpr std::size_t walk_batch = 32;
  static constexpr std::size_t sweep_share = 8;

  // Loads the entries on the paths of both ends of `count` (at most
  // walk_batch) edges up to their roots, all paths a level at a time, so
  // that the entries of a level are waited for together, and returns once
  // they are all in; changes nothing.
  void bring_in(const bisplit::Edge* edges, std::size_t count) {
    std::int32_t next[2 * walk_batch];
    std::size_t walking = 0;
    // The paths that have not reached their root go on, packed to the front.
    const auto step = [&](std::int32_t x) {
      const std::uint32_t link = at(x).link();
      const std::int32_t parent = parent_or_self(x, link);
      __builtin_prefetch(&at(parent));
      next[walking] = parent;
      walking += static_cast<std::size_t>(link != root_link);
    };
    for (std::size_t k = 0; k < count; ++k) {
      step(edges[k].first);
      step(edges[k].second);
    }
    while (walking > 0) {
      const std::size_t paths = walking;
      walking = 0;
      for (std::size_t k = 0; k < paths; ++k) step(next[k]);
    }
#if defined(__x86_64__)
    // The joins start once every entry is in: begun early, among loads
    // still on their way, they run far slower.
    _mm_lfence();
#endif
  }

  // Every entry that is not a root is listed in `touched`, and no other: the
  // listed entries are restored one by one where they lie, or, when they are
  // at least an eighth of the table, found by one pass over it, which writes
  // the table in order rather than at random places, several per cache line
  // (on random edges a block hangs about a third of the vertices). Either
  // way the cost stays proportional to the entries hung.
  void reset() {
    if (touched.size() >= vertex.size() / sweep_share) {
      for (Entry& entry : vertex) entry.clear_unless_root();
    } else {
      // The entries lie anywhere: ask for each a few steps before it is
      // written.
      constexpr std::size_t ahead = 16;
      const std::size_t count = touched.size();
      for (std::size_t i = 0; i < count; ++i) {
        if (i + ahead < count) __builtin_prefetch(&at(touched[i + ahead]), 1);
        at(touched[i]) = Entry{};  // all zero: a root with a counter of 0
      }
    }
    touched.clear();
  }

 private:
  Entry& at(std::int32_t x) { return vertex[static_cast<std::size_t>(x)]; }

  void hang(std::int32_t root, std::int32_t under, std::int32_t parity) {
    at(root).set_link(link_to(root, under, parity));
    touched.push_back(root);
  }
};

// The greedy split itself, with entries of the layout given.
template <class Entry>
std::int32_t split(std::int32_t n, const std::vector<bisplit::Edge>& edge_list) {
  DSU<Entry> dsu(n, static_cast<std::int64_t>(edge_list.size()));
  std::int32_t blocks = 1;
  const auto take = [&](const bisplit::Edge& edge) {
    const auto [u, v] = edge;
    if (!dsu.join(u, v)) return;
    // m + 1 blocks, one past the 32-bit range, take m = 2^31 - 1 loops.
    if (blocks == std::numeric_limits<std::int32_t>::max())
      platform::fail("the block count exceeds the 32-bit range");
    dsu.reset();
    dsu.join(u, v);
    ++blocks;
  };

  // The ends of the edge `ahead` steps on are asked for before an edge is
  // taken. Where the finds miss the caches that is not enough: every find
  // waits on memory, and the joins, which depend on one another, cannot wait
  // for many entries at once. There the edges are better taken in batches
  // (`far`), the entries of a batch's ends and those on their paths up to the
  // roots brought in first, all ends a level at a time (a read that changes
  // nothing: the joins that follow find the same paths, or shorter ones).
  // Where they hit, that only costs a wait at each batch's end.
  constexpr std::size_t batch = DSU<Entry>::walk_batch, ahead = 64;
  const std::size_t edges = edge_list.size();
  const bisplit::Edge* const edge = edge_list.data();
  const auto prefetch = [&dsu](std::int32_t x) { __builtin_prefetch(&dsu.vertex[static_cast<std::size_t>(x)]); };
  // Edges from .. to, `far` or not; `from` a multiple of the batch.
  const auto take_edges = [&](std::size_t from, std::size_t to, bool far) __attribute__((always_inline)) {
    for (std::size_t first = from; first < to; first += batch) {
      const std::size_t last = std::min(to, first + batch);
      if (far) dsu.bring_in(edge + first, last - first);
      // The last batches ask for no edge past the end.
      const std::size_t asked = std::min(last, edges > ahead ? edges - ahead : 0);
      std::size_t i = first;
      for (; i < asked; ++i) {
        prefetch(edge[i + ahead].first);
        prefetch(edge[i + ahead].second);
        take(edge[i]);
      }
      for (; i < last; ++i) take(edge[i]);
    }
  };

  // Which way is faster depends on the graph (how far its finds reach: far
  // on random edges, near on short paths and small components), on how much
  // of the caches the machine leaves, and it changes as a block grows. A
  // table that fits the second-level cache is always taken near. Beyond, the
  // two ways are timed against each other now and then on two short pieces
  // of edges in a row, and the faster one, by an eighth at least so that
  // noise does not make it swing, takes the edges until the next comparison;
  // a piece in which a block ended says nothing. Each comparison that keeps
  // the way puts the next one twice as far off, up to `longest_stretch`; a
  // change brings them close again. The answer is the same either way.
  constexpr std::size_t near_entries = (std::size_t{1} << 20) / sizeof(Entry);
  constexpr std::size_t cached_entries = (std::size_t{16} << 20) / sizeof(Entry);
  constexpr std::size_t piece = 2048, shortest_stretch = std::size_t{32} << 10, longest_stretch = std::size_t{256} << 10;
  static_assert(piece % batch == 0 && shortest_stretch % batch == 0, "pieces start at a batch");
  using clock = std::chrono::steady_clock;
  const bool compared = dsu.vertex.size() > near_entries;
  bool far = dsu.vertex.size() > cached_entries;
  std::size_t stretch = shortest_stretch;
  for (std::size_t done = 0; done < edges;) {
    if (compared && edges - done >= 2 * piece) {
      const std::int32_t blocks_before = blocks;
      const auto started = clock::now();
      take_edges(done, done + piece, far);
      const auto halfway = clock::now();
      take_edges(done + piece, done + 2 * piece, !far);
      const auto other = clock::now() - halfway, same = halfway - started;
      done += 2 * piece;
      if (blocks == blocks_before && other * 8 < same * 7) {
        far = !far;
        stretch = shortest_stretch;
      } else {
        stretch = std::min(2 * stretch, longest_stretch);
      }
    }
    const std::size_t to = compared ? std::min(edges, done + stretch) : edges;
    take_edges(done, to, far);
    done = to;
  }
  return blocks;
}

// Reads the whole instance, then splits greedily: the first edge that closes an
// odd cycle opens the next block. A loop always does, and constrains nothing
// after it, since joining it into the cleared structure changes nothing.
void solve() {
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  std::cout.tie(nullptr);

  platform::TokenReader in;
  const auto counts = bisplit::read_counts<std::int32_t>(in);
  bisplit::reject_negative_counts(counts);
  const std::int32_t n = counts.n;

  const auto edge_list = bisplit::read_edges_lowered(in, counts);
  const std::int32_t blocks = n <= static_cast<std::int32_t>(PackedEntry::up_bits)
                                  ? split<PackedEntry>(n, edge_list)
                                  : split<WideEntry>(n, edge_list);
  std::cout << blocks << "\n";
}


}  // namespace

constexpr const char* usage =
    "usage: bisplit_dsu [-h | --help | --version] < INSTANCE\n"
    "Cuts a sequence of edges into the fewest runs (blocks) whose graphs are\n"
    "bipartite, greedily, with a parity union-find that clears only what the\n"
    "finished block changed. O(n + m log n); no fixed capacity.\n"
    "\n"
    "Reads n m, then m edges u v (1 <= u, v <= n), 32-bit decimal integers.\n"
    "Writes the block count and a line feed: 1 for m = 0; a loop (u = u) ends\n"
    "its block and constrains nothing after it, so 1 2, 2 2, 2 3 gives 2.\n"
    "\n"
    "Example:\n"
    "  printf '3 3  1 2  2 3  3 1' | bisplit_dsu    # prints 2\n";

int main(int argc, char** argv) {
  return platform::run_solver(argc, argv, "bisplit_dsu", usage, solve, platform::Recursion::shallow);
}
