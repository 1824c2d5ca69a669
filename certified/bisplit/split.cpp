// explain: the answer of one instance together with the evidence for it.
//
//   bisplit explain [--json | --dot [--block K]] [FILE]
//   sumchain explain [--json] [FILE]
//
// Works on the problems as defined, not on any solver's reading of their
// edges: a bisplit instance with a loop has no split at all, m = 0 has zero
// blocks. The instance is read as the solvers read it, with their messages
// ("bisplit explain: edge 2: vertex 9 is outside 1..3", exit 1). `--json` writes the
// certificate that `check` verifies without trusting this program.

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli.hpp"
#include "edge_input.hpp"
#include "platform.hpp"
#include "value_input.hpp"

namespace {

constexpr const char* bisplit_usage = "usage: bisplit explain [--json | --dot [--block K]] [FILE]\n";
constexpr const char* sumchain_usage = "usage: sumchain explain [--json] [FILE]\n";

constexpr const char* bisplit_details =
    "Reads one instance (FILE, - or none for standard input) and shows its\n"
    "answer with a certificate: the fewest blocks, each with a two-colouring of\n"
    "its vertices, and for every cut an odd closed walk over the finished block\n"
    "and the cut edge, which forces that cut; a loop leaves no split at all.\n"
    "\n"
    "  --json       the certificate as one JSON object, for `bisplit check`\n"
    "  --dot        the blocks, or the loops, as a Graphviz graph (dot -Tsvg);\n"
    "               at most 2000 edges are drawn, so beyond that:\n"
    "  --block K    draw only block K and the cut that ends it\n"
    "\n"
    "Exit status: 0 explained (a loop too: the instance is fine, it has no\n"
    "split); 1 input that is not an instance (one line on standard error);\n"
    "2 bad arguments or a file that cannot be read.\n"
    "\n"
    "Example:\n"
    "  bisplit explain --json examples/two_triangles.txt > blocks.json\n"
    "  bisplit check examples/two_triangles.txt blocks.json\n"
    "See bisplit-explain(1).\n";

constexpr const char* sumchain_details =
    "Reads one instance (FILE, - or none for standard input) and shows its\n"
    "answer with a certificate: the greatest chain length and one chain that\n"
    "has it.\n"
    "\n"
    "  --json       the certificate as one JSON object, for `sumchain check`\n"
    "\n"
    "Exit status: 0 explained; 1 input that is not an instance (one line on\n"
    "standard error); 2 bad arguments or a file that cannot be read.\n"
    "\n"
    "Example:\n"
    "  sumchain explain --json examples/sumchain_small.txt > chain.json\n"
    "  sumchain check --optimal examples/sumchain_small.txt chain.json\n"
    "See sumchain-explain(1).\n";

constexpr std::size_t drawable_edges = 2000;

// ---------------------------------------------------------------------------
// Output. Every rejection of the instance comes before the first byte is
// written, so standard output stays empty then; the text goes out in pieces
// as it is made, which keeps a large certificate out of memory.

class Text {
 public:
  Text() : buffer_(new char[piece]) {}
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  template <std::size_t N>
  Text& operator<<(const char (&literal)[N]) {
    return append(literal, N - 1);
  }
  Text& operator<<(const char* s) { return append(s, std::strlen(s)); }
  Text& operator<<(const std::string& s) { return append(s.data(), s.size()); }
  Text& operator<<(char c) { return append(&c, 1); }
  template <class Int, class = std::enable_if_t<std::is_integral<Int>::value>>
  Text& operator<<(Int value) {
    if (used_ + 24 > piece) flush();
    used_ = static_cast<std::size_t>(std::to_chars(buffer_.get() + used_, buffer_.get() + piece, value).ptr - buffer_.get());
    return *this;
  }
  // For lists of many numbers, written straight into the buffer: room()
  // gives at least `bytes` free bytes at its end, writing out what it holds
  // first when it has fewer, and done() takes in what was written there, up
  // to `end`.
  char* room(std::size_t bytes) {
    if (used_ + bytes > piece) flush();
    return buffer_.get() + used_;
  }
  void done(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

  // The decimal digits of `value` at `at`, and their end; the buffer must
  // have room for most_digits bytes there, all of which may be written.
  // Without a branch on the length, whose guess would go wrong on numbers of
  // mixed lengths: eight digits are made at once, leading zeros too, and as
  // many written as the number has; `count` from the bit length, as
  // floor(bits * log10(2)), one more when the value reaches the next power of
  // ten. A number of nine or ten digits writes those before the last eight
  // first.
  static constexpr std::size_t most_digits = 10;
  static char* decimal(char* at, std::uint32_t value) {
    if (value < 100000000) {
      // 10^t; 0 for t = 0, so that 0 has one digit as 1 to 9 have.
      static constexpr std::uint32_t reaches[9] = {0, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
      const auto bits = static_cast<std::size_t>(32 - __builtin_clz(value | 1));
      const std::size_t t = bits * 1233 >> 12;
      const std::size_t count = t + (value >= reaches[t]);
      store_digits(at, eight_digits(value) >> 8 * (8 - count));
      return at + count;
    }
    const std::uint32_t first = value / 100000000;
    if (first >= 10) *at++ = static_cast<char>('0' + first / 10);
    *at++ = static_cast<char>('0' + first % 10);
    store_digits(at, eight_digits(value % 100000000));
    return at + 8;
  }

  // Writes what is left; a failed write ends the run.
  void finish() {
    flush();
    if (std::fflush(stdout) != 0) platform::fail("cannot write standard output");
  }

 private:
  static constexpr std::size_t piece = std::size_t{1} << 16;

  // The eight decimal digits of `value` < 10^8 as ASCII, leading zeros too,
  // the first in the lowest byte: its two halves of four digits in 32-bit
  // lanes, split into hundreds and the rest in 16-bit lanes, and those into
  // tens and ones in bytes, all lanes at once (x * 5243 >> 19 is x / 100 for
  // x < 10^4, x * 103 >> 10 is x / 10 for x < 100, and no lane's product
  // reaches the next lane).
  static std::uint64_t eight_digits(std::uint32_t value) {
    std::uint64_t x = value / 10000 | std::uint64_t{value % 10000} << 32;
    const std::uint64_t hundreds = (x * 5243 >> 19) & 0x0000007f0000007f;
    x = hundreds | (x - hundreds * 100) << 16;
    const std::uint64_t tens = (x * 103 >> 10) & 0x000f000f000f000f;
    x = tens | (x - tens * 10) << 8;
    return x + 0x3030303030303030;
  }
  // The bytes of `digits`, lowest first, at `at`.
  static void store_digits(char* at, std::uint64_t digits) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    digits = __builtin_bswap64(digits);
#endif
    std::memcpy(at, &digits, sizeof digits);
  }

  Text& append(const char* data, std::size_t size) {
    if (used_ + size <= piece) {
      std::memcpy(buffer_.get() + used_, data, size);
      used_ += size;
      return *this;
    }
    while (size > 0) {
      if (used_ == piece) flush();
      const std::size_t part = std::min(size, piece - used_);
      std::memcpy(buffer_.get() + used_, data, part);
      used_ += part;
      data += part;
      size -= part;
    }
    return *this;
  }
  void flush() {
    if (std::fwrite(buffer_.get(), 1, used_, stdout) != used_) platform::fail("cannot write standard output");
    used_ = 0;
  }

  std::unique_ptr<char[]> buffer_;  // on the heap: the stack may be small
  std::size_t used_ = 0;
};

// "s" after a count other than one.
const char* plural(std::int64_t count) { return count == 1 ? "" : "s"; }

// The 0-based numbers `items[0..count)`, each plus one, ", " between them:
// vertex, edge and position lists, straight into the buffer.
void write_numbers(Text& out, const std::int32_t* items, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    char* p = out.room(2 + Text::most_digits);
    if (i > 0) {
      *p++ = ',';
      *p++ = ' ';
    }
    out.done(Text::decimal(p, static_cast<std::uint32_t>(items[i]) + 1));
  }
}

// ---------------------------------------------------------------------------
// Bipartite block split

// (u, v), both 0-based: the instance's edges as the reader gives them.
using Edge = bisplit::Edge;

// An odd closed walk: edge edges[i] joins vertices[i] and vertices[(i + 1) % k],
// both 0-based.
struct Walk {
  const std::int32_t* vertices;
  const std::int32_t* edges;
  std::size_t k;
};

// The walks of all cuts, one after the other.
struct Walks {
  std::vector<std::int32_t> vertices;
  std::vector<std::int32_t> edges;
  std::vector<std::size_t> starts{0};  // walk t is [starts[t], starts[t + 1])

  std::size_t size() const { return starts.size() - 1; }
  Walk operator[](std::size_t t) const {
    return {vertices.data() + starts[t], edges.data() + starts[t], starts[t + 1] - starts[t]};
  }
};

struct Block {
  std::int32_t first;  // 0-based edge positions, closed range
  std::int32_t last;
  std::size_t colouring_begin;  // into Split::coloured / Split::colour
  std::size_t colouring_end;
};

struct Split {
  std::vector<std::int32_t> loops;  // 0-based edge positions; no split when not empty
  std::vector<Block> blocks;
  Walks cut_walks;  // cut t ends block t; its edge is blocks[t + 1].first
  // The vertices of each block, in order of first mention, 0-based: the
  // forest lists them here itself, as the blocks name them.
  std::unique_ptr<std::int32_t[]> coloured;
  std::vector<std::uint8_t> colour;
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
  BlockForest(std::int32_t n, const std::vector<Edge>& edges)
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

  const std::vector<Edge>& edges_;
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
Split split_greedily(std::int32_t n, const std::vector<Edge>& edges) {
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
Split split_in_layout(std::int32_t n, const std::vector<Edge>& edges) {
  if (n <= PackedVertex::most_vertices) return split_greedily<PackedVertex>(n, edges);
  return split_greedily<WideVertex>(n, edges);
}

void write_bisplit_json(Text& out, std::int32_t n, const std::vector<Edge>& edges, const Split& split) {
  out << "{\"problem\": \"bisplit\", \"n\": " << n << ", \"m\": " << edges.size() << ", \"answer\": ";
  if (split.loops.empty())
    out << split.blocks.size();
  else
    out << "null";
  out << ", \"loops\": [";
  write_numbers(out, split.loops.data(), split.loops.size());
  out << "], \"blocks\": [";
  for (std::size_t b = 0; b < split.blocks.size(); ++b) {
    const Block& block = split.blocks[b];
    out << (b ? ", " : "") << "{\"first\": " << block.first + 1 << ", \"last\": " << block.last + 1
        << ", \"colouring\": [";
    // "[vertex, colour]", by the million; a colour is 0 or 1. The buffer is
    // asked for room for a run of pairs at a time, and what stands around
    // the number is stored four bytes at once: ", [" with one byte more,
    // which the digits then write over, and ", 0]" or ", 1]".
    constexpr std::size_t run = 256, most_bytes = 3 + Text::most_digits + 4;
    for (std::size_t i = block.colouring_begin; i < block.colouring_end;) {
      const std::size_t stop = std::min(block.colouring_end, i + run);
      char* p = out.room(run * most_bytes);
      for (; i < stop; ++i) {
        std::memcpy(p, ", [", 4);
        p += i > block.colouring_begin ? 3 : 1;
        if (i == block.colouring_begin) p[-1] = '[';
        p = Text::decimal(p, static_cast<std::uint32_t>(split.coloured[i]) + 1);
        const char after[4] = {',', ' ', static_cast<char>('0' + split.colour[i]), ']'};
        std::memcpy(p, after, 4);
        p += 4;
      }
      out.done(p);
    }
    out << "]}";
  }
  out << "], \"cuts\": [";
  for (std::size_t t = 0; t < split.cut_walks.size(); ++t) {
    const Walk walk = split.cut_walks[t];
    out << (t ? ", " : "") << "{\"edge\": " << split.blocks[t + 1].first + 1 << ", \"walk\": {\"vertices\": [";
    write_numbers(out, walk.vertices, walk.k);
    out << "], \"edges\": [";
    write_numbers(out, walk.edges, walk.k);
    out << "]}}";
  }
  out << "]}\n";
}

// Long lists stop after this many items, with a count of the rest.
constexpr std::size_t shown_blocks = 20;
constexpr std::size_t shown_items = 12;

void write_rest(Text& out, std::size_t total, std::size_t shown, const char* nouns) {
  if (total > shown) out << " ... (" << total - shown << " more " << nouns << ')';
}

void write_bisplit_text(Text& out, std::int32_t n, const std::vector<Edge>& edges, const Split& split) {
  const auto edge_text = [&](std::int32_t e) {
    const Edge& edge = edges[static_cast<std::size_t>(e)];
    return "edge " + std::to_string(e + 1) + " (" + std::to_string(edge.first + 1) + " " +
           std::to_string(edge.second + 1) + ")";
  };
  out << "bisplit: " << n << (n == 1 ? " vertex, " : " vertices, ") << edges.size() << " edge"
      << plural(static_cast<std::int64_t>(edges.size()))
      << '\n';
  if (!split.loops.empty()) {
    out << "answer: none (no split exists: a loop, u = u, lies in no bipartite block)\n"
        << split.loops.size() << " loop" << plural(static_cast<std::int64_t>(split.loops.size())) << ':';
    for (std::size_t i = 0; i < std::min(split.loops.size(), shown_items); ++i)
      out << (i ? ", " : " ") << edge_text(split.loops[i]);
    write_rest(out, split.loops.size(), shown_items, "loops");
    out << '\n';
    return;
  }
  if (edges.empty()) {
    out << "answer: 0 blocks (no edges)\n";
    return;
  }
  const std::size_t blocks = split.blocks.size();
  out << "answer: " << blocks << " block" << plural(static_cast<std::int64_t>(blocks)) << ", the fewest\n";
  if (blocks > 1)
    out << "each cut is forced: the edges from the first of its block to the cut edge hold an odd cycle,\n"
           "and these ranges do not overlap, so every split needs at least "
        << blocks - 1 << " cut" << plural(static_cast<std::int64_t>(blocks - 1)) << '\n';
  for (std::size_t b = 0; b < std::min(blocks, shown_blocks); ++b) {
    const Block& block = split.blocks[b];
    const std::size_t coloured = block.colouring_end - block.colouring_begin;
    out << "block " << b + 1 << ": edges " << block.first + 1 << ".." << block.last + 1 << ", " << coloured
        << " vertices coloured";
    for (std::size_t i = 0; i < std::min(coloured, shown_items); ++i) {
      const std::size_t at = block.colouring_begin + i;
      out << ' ' << split.coloured[at] + 1 << ':' << static_cast<int>(split.colour[at]);
    }
    write_rest(out, coloured, shown_items, "vertices");
    out << '\n';
    if (b + 1 == blocks) break;
    const Walk walk = split.cut_walks[b];
    const std::size_t k = walk.k;
    out << "  cut at " << edge_text(split.blocks[b + 1].first) << ": odd cycle of " << k << " edges,";
    for (std::size_t i = 0; i < std::min(k, shown_items); ++i) out << (i ? " - " : " ") << walk.vertices[i] + 1;
    if (k <= shown_items)
      out << " - " << walk.vertices[0] + 1;
    else
      write_rest(out, k, shown_items, "vertices");
    out << ", edges";
    for (std::size_t i = 0; i < std::min(k, shown_items); ++i) out << (i ? ", " : " ") << walk.edges[i] + 1;
    write_rest(out, k, shown_items, "edges");
    out << '\n';
  }
  if (blocks > shown_blocks)
    out << "... (" << blocks - shown_blocks << " more blocks; --json lists them all)\n";
}

// One cluster per block; vertex nodes are per block ("b2v7" is vertex 7 in
// block 2), since a vertex can take another colour in the next block.
void write_bisplit_dot(Text& out, std::int32_t n, const std::vector<Edge>& edges, const Split& split,
                       std::optional<std::int64_t> only_block) {
  const auto node = [](std::size_t b, std::int32_t x) { return "b" + std::to_string(b + 1) + "v" + std::to_string(x + 1); };
  out << "graph bisplit {\n"
      << "  labelloc=t;\n  fontname=\"Helvetica\";\n"
      << "  node [shape=circle, style=filled, fontname=\"Helvetica\", fontsize=11, width=0.3];\n"
      << "  edge [fontname=\"Helvetica\", fontsize=10];\n";
  if (!split.loops.empty()) {
    const auto loops = static_cast<std::int64_t>(split.loops.size());
    out << "  label=\"no split: " << loops << " loop" << plural(loops) << " (u = u) " << (loops == 1 ? "lies" : "lie")
        << " in no bipartite block\";\n";
    std::vector<std::int32_t> drawn;
    for (const std::int32_t e : split.loops) {
      const std::int32_t x = edges[static_cast<std::size_t>(e)].first;
      if (std::find(drawn.begin(), drawn.end(), x) == drawn.end()) {
        drawn.push_back(x);
        out << "  v" << x + 1 << " [label=\"" << x + 1 << "\", fillcolor=\"#eeeeee\"];\n";
      }
      out << "  v" << x + 1 << " -- v" << x + 1 << " [label=\"" << e + 1 << "\", color=\"#d62728\", penwidth=2.5];\n";
    }
    out << "}\n";
    return;
  }
  const std::size_t blocks = split.blocks.size();
  out << "  label=\"" << blocks << " block" << plural(static_cast<std::int64_t>(blocks)) << " (n = " << n
      << ", m = " << edges.size()
      << ")\\nfill: the two colour sides of a block; red: the odd cycle that forces a cut, dashed: the cut edge\";\n";
  for (std::size_t b = 0; b < blocks; ++b) {
    if (only_block && static_cast<std::size_t>(*only_block - 1) != b) continue;
    const Block& block = split.blocks[b];
    out << "  subgraph cluster_" << b + 1 << " {\n    label=\"block " << b + 1 << " of " << blocks << ": edges " << block.first + 1
        << ".." << block.last + 1 << "\";\n    color=\"#888888\";\n";
    for (std::size_t i = block.colouring_begin; i < block.colouring_end; ++i)
      out << "    " << node(b, split.coloured[i]) << " [label=\"" << split.coloured[i] + 1 << "\", fillcolor=\""
          << (split.colour[i] ? "#fdd0a2" : "#9ecae1") << "\"];\n";
    std::vector<std::int32_t> on_cycle;
    if (b + 1 < blocks) {
      const Walk walk = split.cut_walks[b];
      on_cycle.assign(walk.edges, walk.edges + walk.k);
      std::sort(on_cycle.begin(), on_cycle.end());
    }
    for (std::int32_t e = block.first; e <= block.last; ++e) {
      const Edge& edge = edges[static_cast<std::size_t>(e)];
      out << "    " << node(b, edge.first) << " -- " << node(b, edge.second) << " [label=\"" << e + 1 << '"';
      if (std::binary_search(on_cycle.begin(), on_cycle.end(), e)) out << ", color=\"#d62728\", penwidth=2.5";
      out << "];\n";
    }
    if (b + 1 < blocks) {
      const std::int32_t cut = split.blocks[b + 1].first;
      const Edge& edge = edges[static_cast<std::size_t>(cut)];
      out << "    " << node(b, edge.first) << " -- " << node(b, edge.second) << " [label=\"" << cut + 1
          << " (cut)\", color=\"#d62728\", fontcolor=\"#d62728\", style=dashed, penwidth=2.5];\n";
    }
    out << "  }\n";
  }
  out << "}\n";
}

enum class Format { text, json, dot };

struct Request {
  std::string problem;
  Format format = Format::text;
  std::optional<std::int64_t> block;
  std::optional<std::string> file;
};

// Refuses, as a usage error, a drawing with more than drawable_edges edges:
// what is drawn is the loops of an instance that has them, block K with
// --block K, or else every block.
void require_drawable(const std::vector<Edge>& edges, const Split& split, std::optional<std::int64_t> block) {
  const std::size_t blocks = split.blocks.size();
  if (block) {
    if (blocks == 0 || static_cast<std::uint64_t>(*block) > blocks)
      throw tooling::UsageError("--block " + std::to_string(*block) + ": the instance has " + std::to_string(blocks) +
                                " block" + plural(static_cast<std::int64_t>(blocks)));
    const Block& asked = split.blocks[static_cast<std::size_t>(*block - 1)];
    const auto size = static_cast<std::size_t>(asked.last - asked.first) + 1;
    if (size > drawable_edges)
      throw tooling::UsageError("--block " + std::to_string(*block) + ": block " + std::to_string(*block) + " of " +
                                std::to_string(blocks) + " has " + std::to_string(size) +
                                " edges, too many to draw (at most " + std::to_string(drawable_edges) + ")");
    return;
  }
  if (!split.loops.empty()) {
    if (split.loops.size() > drawable_edges)
      throw tooling::UsageError(std::to_string(split.loops.size()) + " loops are too many to draw (at most " +
                                std::to_string(drawable_edges) + ")");
    return;
  }
  if (edges.size() <= drawable_edges) return;
  if (blocks == 1)
    throw tooling::UsageError(std::to_string(edges.size()) + " edges are too many to draw (at most " +
                              std::to_string(drawable_edges) + "), and they are all one block");
  throw tooling::UsageError(std::to_string(edges.size()) + " edges are too many to draw at once (at most " +
                            std::to_string(drawable_edges) + "); choose one of the " + std::to_string(blocks) +
                            " blocks with --block K");
}

// The split of `edges` over vertices 0..n-1 with tables sized by the vertices
// the edges name. When n is more than twice the 2m numbers the edges hold,
// those vertices are numbered 0..k-1 for the split and given their own
// numbers back in its colourings and walks: the split depends only on the
// order of the edges, so it is the same, and a tiny instance with a huge n
// costs O(m log m) time and O(m) memory instead of O(n).
Split split_of(std::int32_t n, const std::vector<Edge>& edges) {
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
  Split split = split_in_layout(static_cast<std::int32_t>(named.size()), ranked);
  for (std::size_t i = 0; i < split.colour.size(); ++i)
    split.coloured[i] = named[static_cast<std::size_t>(split.coloured[i])];
  for (std::int32_t& x : split.cut_walks.vertices) x = named[static_cast<std::size_t>(x)];
  return split;
}

void explain_bisplit(platform::TokenReader& in, const Request& request, Text& out) {
  const auto counts = bisplit::read_counts<std::int32_t>(in);
  bisplit::reject_negative_counts(counts);
  const std::vector<Edge> edges = bisplit::read_edges_lowered(in, counts);

  const Split split = split_of(counts.n, edges);
  switch (request.format) {
    case Format::json: write_bisplit_json(out, counts.n, edges, split); break;
    case Format::text: write_bisplit_text(out, counts.n, edges, split); break;
    case Format::dot:
      require_drawable(edges, split, request.block);
      write_bisplit_dot(out, counts.n, edges, split, request.block);
      break;
  }
}

// ---------------------------------------------------------------------------
// Sum chain

// Range maximum of (chain length, position) over the sorted distinct values,
// bottom-up: leaf i at slots_[leaves + i]. Entries only rise. O(log d) per
// operation, 2d pairs of memory.
class BestEnding {
 public:
  using Entry = std::pair<std::int32_t, std::int32_t>;  // length, 0-based position; (0, -1) for none

  explicit BestEnding(std::size_t distinct) : leaves_(std::max<std::size_t>(distinct, 1)), slots_(2 * leaves_, {0, -1}) {}

  void raise(std::size_t leaf, Entry entry) {
    for (std::size_t at = leaf + leaves_; at >= 1; at /= 2) {
      if (slots_[at].first >= entry.first) break;
      slots_[at] = entry;
    }
  }

  // Over leaves lo .. hi - 1.
  Entry best(std::size_t lo, std::size_t hi) const {
    Entry result{0, -1};
    for (lo += leaves_, hi += leaves_; lo < hi; lo /= 2, hi /= 2) {
      if (lo & 1) result = std::max(result, slots_[lo++], by_length);
      if (hi & 1) result = std::max(result, slots_[--hi], by_length);
    }
    return result;
  }

 private:
  static bool by_length(const Entry& a, const Entry& b) { return a.first < b.first; }

  std::size_t leaves_;
  std::vector<Entry> slots_;
};

// One longest chain, 0-based positions in increasing order. Every earlier
// element is a candidate partner: the element at position i extends the best
// chain ending at a value in [L - a_i, R - a_i] among positions before i.
std::vector<std::int32_t> longest_chain(std::int64_t L, std::int64_t R, const std::vector<std::int64_t>& values) {
  std::vector<std::int64_t> sorted(values);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  const auto rank = [&](std::int64_t x) {
    return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
  };

  BestEnding tree(sorted.size());
  std::vector<std::int32_t> before(values.size(), -1);
  BestEnding::Entry best{0, -1};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::int64_t a = values[i];
    // In range by the input format, which rejects L - a or R - a beyond 64 bits.
    const std::int64_t low = L - a, high = R - a;
    BestEnding::Entry partner{0, -1};
    if (low <= high) {
      const std::size_t hi =
          static_cast<std::size_t>(std::upper_bound(sorted.begin(), sorted.end(), high) - sorted.begin());
      partner = tree.best(rank(low), hi);
    }
    before[i] = partner.second;
    const BestEnding::Entry here{partner.first + 1, static_cast<std::int32_t>(i)};
    tree.raise(rank(a), here);
    if (here.first > best.first) best = here;
  }
  std::vector<std::int32_t> chain;
  for (std::int32_t p = best.second; p != -1; p = before[static_cast<std::size_t>(p)]) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Positions (1-based) that sumchain_window tests for element p: the leading
// window 1..min(p - 1, 499) and the trailing window max(1, p - 499)..p - 1.
bool window_sees(std::int64_t earlier, std::int64_t p) {
  return earlier <= std::min<std::int64_t>(p - 1, 499) || earlier >= std::max<std::int64_t>(1, p - 499);
}

constexpr std::int32_t window_exact_below = 1000;

void write_sumchain_text(Text& out, const sumchain::Header<std::int32_t>& header,
                         const std::vector<std::int64_t>& values, const std::vector<std::int32_t>& chain) {
  out << "sumchain: " << header.n << " value" << plural(header.n) << ", L = " << header.L << ", R = " << header.R
      << '\n';
  if (chain.empty()) {
    out << "answer: 0 (no values)\n";
    return;
  }
  out << "answer: " << chain.size() << ", the greatest chain length; one chain that has it:\n";
  const auto value_at = [&](std::int32_t p) { return values[static_cast<std::size_t>(p)]; };
  const std::size_t shown = std::min(chain.size(), shown_blocks);
  for (std::size_t i = 0; i < shown; ++i) {
    out << "  position " << chain[i] + 1 << ", value " << value_at(chain[i]);
    if (i > 0) {
      __extension__ using Wide = __int128;
      const Wide sum = Wide{value_at(chain[i - 1])} + value_at(chain[i]);
      // A sum beyond 64 bits cannot lie in [L, R]; every step's sum fits.
      out << ", sum with the one before " << static_cast<std::int64_t>(sum);
    }
    out << '\n';
  }
  if (chain.size() > shown) out << "  ... (" << chain.size() - shown << " more positions; --json lists them all)\n";

  if (header.n < window_exact_below) return;
  std::vector<std::size_t> unseen;
  for (std::size_t i = 1; i < chain.size(); ++i)
    if (!window_sees(chain[i - 1] + 1, chain[i] + 1)) unseen.push_back(i);
  if (unseen.empty()) {
    out << "sumchain_window (exact only for n <= 999) sees every step of this chain\n";
    return;
  }
  out << "sumchain_window (exact only for n <= 999) may print less: " << unseen.size() << " step"
      << plural(static_cast<std::int64_t>(unseen.size())) << " of this chain lie"
      << (unseen.size() == 1 ? "s" : "") << " outside its windows:";
  for (std::size_t i = 0; i < std::min(unseen.size(), shown_items); ++i) {
    const std::size_t step = unseen[i];
    out << (i ? "," : "") << " position " << chain[step - 1] + 1 << " to " << chain[step] + 1;
  }
  write_rest(out, unseen.size(), shown_items, "steps");
  out << '\n';
}

void explain_sumchain(platform::TokenReader& in, const Request& request, Text& out) {
  const auto header = sumchain::read_header<std::int32_t>(in);
  if (header.n < 0) platform::fail("n is negative (%d)", header.n);
  const auto values = sumchain::read_values(in, header, 0);
  const auto chain = longest_chain(header.L, header.R, values);
  if (request.format == Format::text) {
    write_sumchain_text(out, header, values, chain);
    return;
  }
  out << "{\"problem\": \"sumchain\", \"n\": " << header.n << ", \"L\": " << header.L << ", \"R\": " << header.R
      << ", \"answer\": " << chain.size() << ", \"chain\": [";
  write_numbers(out, chain.data(), chain.size());
  out << "]}\n";
}

// ---------------------------------------------------------------------------

Request parse_request(const tooling::Invocation& invocation) {
  Request request;
  request.problem = invocation.problem();
  bool json = false, dot = false;
  for (const auto& [name, value] : invocation.options()) {
    if (name == "json") json = true;
    else if (name == "dot") dot = true;
    else request.block = tooling::parse_integer(value, "--block", 1, std::numeric_limits<std::int32_t>::max());
  }
  const auto& operands = invocation.operands();
  if (operands.size() > 1)
    throw tooling::UsageError("more than one FILE (\"" + operands[0] + "\" and \"" + operands[1] + "\")");
  if (!operands.empty() && operands.front() != "-") request.file = operands.front();
  if (json && dot) throw tooling::UsageError("--json and --dot exclude each other");
  if (request.block && !dot) throw tooling::UsageError("--block needs --dot");
  request.format = json ? Format::json : dot ? Format::dot : Format::text;
  return request;
}

// What the body needs, run on the platform's own stack, and the error of a
// file that cannot be opened or of a drawing that cannot be made, which it
// leaves for run_command to report with status 2.
struct Run {
  const Request* request = nullptr;
  std::exception_ptr deferred;
};
Run the_run;

void explain_instance() {
  const Request& request = *the_run.request;
  std::optional<platform::TokenReader> in;
  if (request.file)
    in.emplace(tooling::open_readable(*request.file), request.file->c_str());
  else
    in.emplace();
  Text out;
  if (request.problem == "bisplit")
    explain_bisplit(*in, request, out);
  else
    explain_sumchain(*in, request, out);
  out.finish();
}

void explain_on_own_stack() {
  try {
    explain_instance();
  } catch (const std::runtime_error&) {
    the_run.deferred = std::current_exception();
  }
}

int explain(const tooling::Invocation& invocation) {
  const Request request = parse_request(invocation);
  the_run.request = &request;
  // As the solvers run: a stack of its own whatever the caller's limit, and
  // every failed allocation "out of memory", status 1.
  const int status =
      platform::run_program(invocation.program().c_str(), explain_on_own_stack, platform::Recursion::shallow);
  if (the_run.deferred) std::rethrow_exception(the_run.deferred);
  return status;
}

}  // namespace

tooling::Subcommand tooling::explain_subcommand(const std::string& problem) {
  if (problem == "bisplit")
    return {"explain", "show the answer of an instance with a certificate", bisplit_usage, bisplit_details,
            {{"json", false, 0}, {"dot", false, 0}, {"block", true, 0}}, explain};
  return {"explain", "show the answer of an instance with a certificate", sumchain_usage, sumchain_details,
          {{"json", false, 0}}, explain};
}
