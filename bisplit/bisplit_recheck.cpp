// bisplit_recheck: cuts an edge sequence into the fewest runs whose graphs are
// bipartite by one walk over the edges that re-colours the whole graph of the
// current block after every edge and opens a new block at the edge that fails.
//
// Input: n m, then m edges u v with 1 <= u, v <= n (32-bit). Output: the block
// count and "\n"; that is 1 plus the number of failed tests, so a loop, which
// fails every test while it is in the block, opens a block of its own and makes
// the next edge open another. Time O(m * (n + m)); memory O(n + m), with a
// fresh colour vector per test and fresh adjacency lists per block. The
// starting state of an entry of every n-sized table (no colour, no list) is
// all zero bytes, so untouched entries cost no memory: a large n named by few
// edges costs what those edges touch, and the O(n) pass of each test goes
// through one bit per vertex.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "edge_input.hpp"
#include "solver_run.hpp"
#include "token_reader.hpp"
#include "zeroed_table.hpp"

namespace {

// The adjacency lists of vertices 0 .. n-1: each vertex's neighbours in the
// order the edges were added, an edge (u, v) listed at both ends, a loop
// twice at its vertex. A vertex's list is held where its entry lies, as a
// growable array whose all-zero state (no storage, no neighbour) is the
// empty list, so that the n-sized table starts as zero bytes and a colouring
// reaches a neighbour in as few dependent loads as through a vector. The
// vertices given storage are listed in `named`, so that releasing it costs
// what was made, and marked in `has_list`, a bit per vertex, so that a pass
// over all n vertices finds the ones with edges in n / 64 words.
class AdjacencyLists {
 public:
  static constexpr std::size_t word_bits = 64;

  explicit AdjacencyLists(std::size_t n) : head(n), has_list((n + word_bits - 1) / word_bits) {}
  AdjacencyLists(const AdjacencyLists&) = delete;
  AdjacencyLists& operator=(const AdjacencyLists&) = delete;
  AdjacencyLists(AdjacencyLists&&) noexcept = default;
  AdjacencyLists& operator=(AdjacencyLists&& other) noexcept {
    release();
    head = std::move(other.head);
    has_list = std::move(other.has_list);
    named = std::move(other.named);
    other.named.clear();
    return *this;
  }
  ~AdjacencyLists() { release(); }

  std::size_t size() const { return head.size(); }
  // Bit v % 64 of word v / 64 is set when v has a neighbour.
  std::size_t words() const { return has_list.size(); }
  std::uint64_t with_lists(std::size_t word) const { return has_list[word]; }
  const std::int32_t* begin(std::size_t v) const { return head[v].items; }
  const std::int32_t* end(std::size_t v) const { return head[v].items + head[v].count; }
  void add(std::int32_t u, std::int32_t v) {
    push(u, v);
    push(v, u);
  }

 private:
  struct List {
    std::int32_t* items;
    std::uint32_t count;  // at most 2m < 2^32
    std::uint32_t room;
  };

  void push(std::int32_t v, std::int32_t w) {
    List& list = head[static_cast<std::size_t>(v)];
    if (list.count == list.room) {
      if (list.room == 0) {
        named.push_back(v);
        has_list[static_cast<std::size_t>(v) / word_bits] |= std::uint64_t{1} << (static_cast<std::size_t>(v) % word_bits);
      }
      const std::size_t room = std::min<std::size_t>(std::max<std::size_t>(2 * std::size_t{list.room}, 4),
                                                     std::numeric_limits<std::uint32_t>::max());
      void* grown = std::realloc(list.items, room * sizeof(std::int32_t));
      if (grown == nullptr) throw std::bad_alloc();
      list.items = static_cast<std::int32_t*>(grown);
      list.room = static_cast<std::uint32_t>(room);
    }
    list.items[list.count++] = w;
  }

  void release() {
    for (const std::int32_t v : named) std::free(head[static_cast<std::size_t>(v)].items);
    named.clear();
  }

  platform::ZeroedTable<List> head;
  platform::ZeroedTable<std::uint64_t> has_list;
  std::vector<std::int32_t> named;
};

// A test's colours, one entry per vertex: 0 for none yet, else 1 + the
// colour (0 or 1), so that the table starts as zero bytes.
using Colours = platform::ZeroedTable<std::int32_t>;

// Gives v the colour `colour` and everything reachable from it the alternating
// colours, depth first in list order. True when v already had `colour`, or had
// none and the colouring met no conflict; false at the first conflict. The
// recursion is as deep as the largest component, up to n levels, which the
// solver's own deep stack holds. v is not isolated, nor is any vertex reached.
bool DFS(std::int32_t v, Colours& colours, const AdjacencyLists& lists, std::int32_t colour) {
  std::int32_t& own = colours[static_cast<std::size_t>(v)];
  if (own != 0) return own == colour + 1;
  own = colour + 1;
  const std::int32_t* const last = lists.end(static_cast<std::size_t>(v));
  for (const std::int32_t* w = lists.begin(static_cast<std::size_t>(v)); w != last; ++w)
    if (!DFS(*w, colours, lists, colour == 0 ? 1 : 0)) return false;
  return true;
}

// Whether the graph of `lists` is bipartite: each component is coloured from
// its lowest vertex, which gets colour 0. A loop always fails. An isolated
// vertex, which any colour fits, is passed over (its bit in `has_list` is
// clear), so that its entry is never written. O(n + entries), with a colour
// vector of n entries allocated for this call alone; one of up to 64 MiB
// from the allocator, cleared there, since a test that touches most of it
// (a dense block) would otherwise pay a fault per page at every test.
bool check_bipartite(const AdjacencyLists& lists) {
  constexpr std::size_t lazy_colours = std::size_t{64} << 20;
  Colours colours(lists.size(), lazy_colours);
  for (std::size_t word = 0; word < lists.words(); ++word) {
    // The vertices of this word that have neighbours, lowest first.
    for (std::uint64_t bits = lists.with_lists(word); bits != 0; bits &= bits - 1) {
      const std::size_t i = word * AdjacencyLists::word_bits + static_cast<std::size_t>(__builtin_ctzll(bits));
      if (colours[i] == 0 && !DFS(static_cast<std::int32_t>(i), colours, lists, 0)) return false;
    }
  }
  return true;
}

// Reads the whole instance, then adds the edges one by one, testing the block's
// whole graph after each; a failed test restarts the block with that edge alone,
// untested until the next edge arrives.
void solve() {
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  std::cout.tie(nullptr);

  platform::TokenReader in;
  const auto counts = bisplit::read_counts<std::int32_t>(in);
  bisplit::reject_negative_counts(counts);
  const std::int32_t n = counts.n;

  const auto edge_list = bisplit::read_edges_lowered(in, counts);

  AdjacencyLists adj(static_cast<std::size_t>(n));
  std::int32_t blocks = 1;
  for (const auto& [u, v] : edge_list) {
    adj.add(u, v);
    if (check_bipartite(adj)) continue;
    // m + 1 blocks, one past the 32-bit range, take m = 2^31 - 1 loops.
    if (blocks == std::numeric_limits<std::int32_t>::max())
      platform::fail("the block count exceeds the 32-bit range");
    adj = AdjacencyLists(static_cast<std::size_t>(n));
    adj.add(u, v);
    ++blocks;
  }
  std::cout << blocks << "\n";
}

}  // namespace

constexpr const char* usage =
    "usage: bisplit_recheck [-h | --help | --version] < INSTANCE\n"
    "Cuts a sequence of edges into the fewest runs (blocks) whose graphs are\n"
    "bipartite by re-colouring the whole graph of the current block after every\n"
    "edge. O(m (n + m)); no fixed capacity.\n"
    "\n"
    "Reads n m, then m edges u v (1 <= u, v <= n), 32-bit decimal integers.\n"
    "Writes the block count and a line feed: 1 for m = 0; a loop stays in the\n"
    "block it opens, so the next edge opens another: 1 1, 1 2 gives 3.\n"
    "\n"
    "Example:\n"
    "  printf '3 3  1 2  2 3  3 1' | bisplit_recheck    # prints 2\n";

int main(int argc, char** argv) { return platform::run_solver(argc, argv, "bisplit_recheck", usage, solve); }
