// The verifier of a block split certificate: its reading, which judges each
// value against the instance as it ends and each block's colouring against
// the block's edges as the block ends, then the checks that need the whole
// certificate, in the order of its claims; and the same judgement of the
// stream, a line at a time, with the instance read beside it.
#include "certified/bisplit/verify.hpp"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <tuple>

#include "certified/bisplit/stream_lines.hpp"
#include "certified/invalid.hpp"
#include "certified/parallel.hpp"

namespace certified {
namespace bisplit {
namespace {

using json::JsonReader;
using json::Path;
using json::root_path;

std::string text_of(std::int64_t value) { return std::to_string(value); }
std::string text_of(std::size_t value) { return std::to_string(value); }

[[noreturn]] void violation(const std::string& what) { throw Invalid(what); }

std::string edge_text(std::int64_t e, const Edge& edge) {
  return "edge " + text_of(e) + " (" + text_of(std::int64_t{edge.first} + 1) + " " +
         text_of(std::int64_t{edge.second} + 1) + ")";
}

// "edge 4 lies" or "edges 4..6 lie".
std::string edge_range(std::int64_t first, std::int64_t last) {
  return first == last ? "edge " + text_of(first) + " lies" : "edges " + text_of(first) + ".." + text_of(last) + " lie";
}

std::string block_name(std::size_t b) { return "block " + text_of(b + 1); }

// Each vertex's mark, 2 * block + colour for the block whose colouring named
// it last (all ones before any): a vertex named twice in one colouring is
// found as its second pair arrives, and the edges of a block are judged
// against the marks of its own colouring, in O(1) each, with no colouring
// kept. Blocks are fewer than 2^31, so a mark fits 32 bits and none is all
// ones.
//
// Where a mark is kept: at the vertex's number in a table of n + 1 (direct);
// or, when n is far beyond the vertices the instance names, at the rank of
// the vertex among the ends of the instance's edges, found by halving, with
// any other vertex in an ordered map (ranked); or, where the ends are not
// known in advance, all in the map, which the stream empties before each
// block (mapped).
class Marks {
 public:
  static constexpr std::uint32_t none = ~std::uint32_t{0};

  void make_direct(std::int64_t n) {
    direct_ = true;
    const std::size_t count = static_cast<std::size_t>(n) + 1;
    // Every pair of a colouring lands on a vertex's page at random; on
    // pages of 2 MiB a table of millions of vertices costs few address
    // translation misses. Only advice, and only for a table of several.
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    const std::size_t bytes = count * sizeof(std::uint32_t);
    const std::size_t alignment = bytes >= 4 * huge_page ? huge_page : alignof(std::max_align_t);
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    direct_table_.reset(static_cast<std::uint32_t*>(std::aligned_alloc(alignment, rounded)));
    if (!direct_table_) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (alignment == huge_page) ::madvise(direct_table_.get(), rounded, MADV_HUGEPAGE);
#endif
    std::fill_n(direct_table_.get(), count, none);
  }
  void make_ranked(const std::vector<Edge>& edges) {
    named_.reserve(2 * edges.size());
    for (const auto& [u, v] : edges) {
      named_.push_back(std::int64_t{u} + 1);
      named_.push_back(std::int64_t{v} + 1);
    }
    std::sort(named_.begin(), named_.end());
    named_.erase(std::unique(named_.begin(), named_.end()), named_.end());
    table_.assign(named_.size(), none);
  }

  // The table, indexed by vertex number, when it is direct; else null.
  std::uint32_t* direct() { return direct_table_.get(); }

  // For a vertex in 1..n.
  std::uint32_t& operator()(std::int64_t vertex) {
    if (direct_) return direct_table_[static_cast<std::size_t>(vertex)];
    const auto at = std::lower_bound(named_.begin(), named_.end(), vertex);
    if (at != named_.end() && *at == vertex) return table_[static_cast<std::size_t>(at - named_.begin())];
    return others_.try_emplace(vertex, none).first->second;
  }

  // Forgets what the map holds: no block's marks but those of the next one
  // are asked for again.
  void forget_others() { others_.clear(); }

 private:
  struct Free {
    void operator()(std::uint32_t* table) const { std::free(table); }
  };
  bool direct_ = false;
  std::unique_ptr<std::uint32_t[], Free> direct_table_;  // by vertex number, when direct
  std::vector<std::uint32_t> table_;                     // by rank, when ranked
  std::vector<std::int64_t> named_;
  std::map<std::int64_t, std::uint32_t> others_;
};

// Runs body(mark) with `mark` the fastest way to a vertex's mark: the
// direct table inline, or the Marks themselves.
template <class Body>
void with_marks(Marks& marks, Body body) {
  if (std::uint32_t* const table = marks.direct())
    body([table](std::int64_t vertex) -> std::uint32_t& { return table[vertex]; });
  else
    body([&marks](std::int64_t vertex) -> std::uint32_t& { return marks(vertex); });
}

// The most pairs a colouring of block b may hold: the ends of its edges,
// when its range has been read and judged, else of all m edges.
struct PairBound {
  bool range_known;
  std::int64_t edges;
  std::size_t most() const { return static_cast<std::size_t>(2 * edges); }
  // For the message: "the 4 ends of its 2 edges".
  std::string text() const {
    return "the " + text_of(2 * edges) + " ends of " + (range_known ? "its " : "the instance's ") + text_of(edges) +
           (edges == 1 ? " edge" : " edges");
  }
};

PairBound pair_bound(bool range_known, std::int64_t first, std::int64_t last, std::int64_t m) {
  return {range_known, range_known ? last - first + 1 : m};
}

// [[v, c], ...] of block b: each vertex within 1..n and each colour 0 or 1
// as the pair ends, a vertex named twice as its second pair arrives, and no
// more pairs than `bound` allows; each pair marks its vertex. With a direct
// table of marks, each pair's mark is asked for as the pair is read and
// judged `ahead` pairs later, the pairs between held in order: a fault of
// the reading while pairs are held names theirs first, if they have one, so
// the first fault in reading order is still the one named.
template <class Mark>
void read_colouring(JsonReader& json, const Path& path, std::size_t b, std::int64_t n, const PairBound& bound,
                    Mark mark, const std::uint32_t* direct) {
  const auto own = static_cast<std::uint32_t>(2 * b);
  const std::size_t most = bound.most();
  std::size_t pairs = 0;
  const auto judge = [&](std::int64_t vertex, std::uint32_t colour) {
    std::uint32_t& at = mark(vertex);
    if ((at & ~std::uint32_t{1}) == own) violation(block_name(b) + ": vertex " + text_of(vertex) + " is coloured twice");
    if (pairs == most) violation(block_name(b) + ": the colouring has more pairs than " + bound.text());
    at = own + colour;
    ++pairs;
  };
  constexpr std::size_t ahead = 16;
  std::uint64_t held[ahead];  // vertex * 2 + colour, in the order read
  std::size_t first_held = 0, held_count = 0;
  const auto judge_held = [&] {
    for (; held_count > 0; --held_count, ++first_held) {
      const std::uint64_t pair = held[first_held % ahead];
      judge(static_cast<std::int64_t>(pair / 2), static_cast<std::uint32_t>(pair % 2));
    }
  };
  const auto fault = [&](std::int64_t vertex, std::int64_t colour) {
    judge_held();
    if (vertex < 1 || vertex > n)
      violation(block_name(b) + ": coloured vertex " + text_of(vertex) + " is outside 1.." + text_of(n));
    violation(block_name(b) + ": vertex " + text_of(vertex) + " has colour " + text_of(colour) + ", not 0 or 1");
  };
  // One test of both ranges on the path of every pair, the millions of them.
  const auto take = [&](std::int64_t vertex, std::int64_t colour) {
    if ((static_cast<std::uint64_t>(vertex) - 1 >= static_cast<std::uint64_t>(n)) |
        (static_cast<std::uint64_t>(colour) > 1))
      fault(vertex, colour);
    if (!direct) return judge(vertex, static_cast<std::uint32_t>(colour));
    __builtin_prefetch(direct + vertex);
    if (held_count == ahead) {
      const std::uint64_t pair = held[first_held % ahead];
      judge(static_cast<std::int64_t>(pair / 2), static_cast<std::uint32_t>(pair % 2));
      ++first_held;
      --held_count;
    }
    held[(first_held + held_count) % ahead] = static_cast<std::uint64_t>(vertex) * 2 + static_cast<std::uint64_t>(colour);
    ++held_count;
  };
  const auto bulk = [&](std::size_t) { return json.plain_pairs(take); };
  try {
    json.array(path, [&](std::size_t i) {
      const Path pair = path.element(i);
      std::int64_t numbers[2] = {0, 0};
      std::size_t count = 0;
      json.array(pair, [&](std::size_t j) {
        if (j > 1) json.error(pair.text() + " is not a pair [vertex, colour]");
        numbers[j] = json.integer(pair.element(j));
        count = j + 1;
      });
      if (count != 2) json.error(pair.text() + " is not a pair [vertex, colour]");
      take(numbers[0], numbers[1]);
    }, bulk);
  } catch (const Invalid&) {
    judge_held();
    throw;
  }
  judge_held();
}

// The `count` edges of block b from `edges` on, edge `first` the first of
// them: each end's mark is its block's own, own or own + 1, exactly when it
// XOR own is at most 1, and the two differ. With the direct table each mark
// is asked for `ahead` edges before its turn; the prefetches stand at their
// calls, since g++ drops a function that does nothing else.
template <class Mark>
void check_block_edges(const Edge* edges, std::size_t count, std::int64_t first, std::size_t b, Mark mark,
                       const std::uint32_t* direct) {
  constexpr std::size_t ahead = 16;
  const auto own = static_cast<std::uint32_t>(2 * b);
  for (std::size_t k = 0; k < count; ++k) {
    if (direct && k + ahead < count) {
      const auto& [u_ahead, v_ahead] = edges[k + ahead];
      __builtin_prefetch(direct + u_ahead + 1);
      __builtin_prefetch(direct + v_ahead + 1);
    }
    const auto& [u, v] = edges[k];
    const std::uint32_t at_u = mark(std::int64_t{u} + 1), at_v = mark(std::int64_t{v} + 1);
    if (((at_u ^ own) | (at_v ^ own)) > 1) {
      const auto e = first + static_cast<std::int64_t>(k);
      for (const auto& [end, at] : {std::pair{u, at_u}, std::pair{v, at_v}})
        if ((at & ~std::uint32_t{1}) != own)
          violation(block_name(b) + ": vertex " + text_of(std::int64_t{end} + 1) + " of " + edge_text(e, edges[k]) +
                    " has no colour");
    }
    if (at_u == at_v)
      violation(block_name(b) + ": " + edge_text(first + static_cast<std::int64_t>(k), edges[k]) +
                " joins two vertices of colour " + text_of(std::int64_t{at_u - own}));
  }
}

// A block's range against the blocks before it, whose edges end before
// `next`: its first edge once read, its last once both are.
void judge_first(std::size_t b, std::int64_t first, std::int64_t next) {
  if (first > next)
    violation(block_name(b) + " starts at edge " + text_of(first) + ": " + edge_range(next, first - 1) +
              " in no block");
  if (first < next)
    violation(block_name(b) + " starts at edge " + text_of(first) + ", but edge " + text_of(next) +
              " is the first one no earlier block holds");
}

void judge_last(std::size_t b, std::int64_t first, std::int64_t last, std::int64_t m) {
  if (last < first)
    violation(block_name(b) + " ends at edge " + text_of(last) + ", before its first edge " + text_of(first));
  if (last > m) violation(block_name(b) + " ends at edge " + text_of(last) + ", beyond m = " + text_of(m));
}

// Each element of a list of integers, bulk or not, goes to accept(value).
template <class Accept>
void read_integers(JsonReader& json, const Path& path, Accept accept) {
  json.array(
      path, [&](std::size_t i) { accept(json.integer(path.element(i))); },
      [&](std::size_t) { return json.plain_integers(accept); });
}

// A walk's edges or vertices, each to keep(value): no walk needs more than
// m of each, an odd cycle inside its cut's range, and since the ranges of
// the cuts share no edge but the cut edges, all walks together no more than
// 2m.
template <class Keep>
void read_walk_list(JsonReader& json, const Path& path, std::size_t t, const char* what, std::int64_t m,
                    std::size_t& total, Keep keep) {
  const auto most = static_cast<std::size_t>(m);
  std::size_t count = 0;
  read_integers(json, path, [&](std::int64_t value) {
    const auto name = [t] { return "cut " + text_of(t + 1); };
    if (count == most) violation(name() + ": the walk has more " + what + " than m = " + text_of(m));
    if (total == 2 * most) violation(name() + ": the walks have more " + what + " than 2m = " + text_of(2 * m) + " together");
    ++count;
    ++total;
    keep(value);
  });
}

// Cut t's walk, given as its vertices and its edges (edge i joining vertex
// i to vertex i + 1, the last one back to the first), inside the range
// first..cut: an odd closed walk there shows those edges are not bipartite,
// so any split cuts somewhere after `first` and at or before `cut`.
// ends(i) is walk edge i's edge of the instance, asked only once that edge
// is known to lie in the range.
template <class Vertices, class Edges, class Ends>
void check_walk(std::size_t t, std::int64_t first, std::int64_t cut, std::size_t vertex_count, Vertices vertex,
                std::size_t edge_count, Edges edge, Ends ends) {
  // Spelt only for a message: a cut every few edges makes it a cost.
  const auto name = [t] { return "cut " + text_of(t + 1); };
  const std::size_t k = edge_count;
  if (vertex_count != k)
    violation(name() + ": the walk has " + text_of(vertex_count) + " vertices but " + text_of(k) + " edges");
  if (k % 2 == 0) violation(name() + ": the walk has " + text_of(k) + " edges, an even number");
  for (std::size_t i = 0; i < k; ++i) {
    const std::int64_t e = edge(i);
    if (e < first || e > cut)
      violation(name() + ": walk edge " + text_of(e) + " lies outside edges " + text_of(first) + ".." + text_of(cut));
    const std::int64_t from = vertex(i);
    const std::int64_t to = vertex((i + 1) % k);
    const Edge& joined = ends(i);
    const std::int64_t a = joined.first + 1, b = joined.second + 1;
    if ((a == from && b == to) || (a == to && b == from)) continue;
    if (i + 1 == k)
      violation(name() + ": the walk does not close: its last edge, " + edge_text(e, joined) + ", does not join vertex " +
                text_of(from) + " back to vertex " + text_of(to));
    violation(name() + ": walk " + edge_text(e, joined) + " does not join vertices " + text_of(from) + " and " +
              text_of(to));
  }
}

void answer_in_range(std::int64_t answer, std::int64_t m) {
  const std::int64_t lowest = m == 0 ? 0 : 1;
  if (answer < lowest || answer > m)
    violation("answer: " + text_of(answer) + " is outside " + text_of(lowest) + ".." + text_of(m));
}

[[noreturn]] void loop_not_named(std::int64_t e, const Edge& edge) {
  violation("loops: " + edge_text(e, edge) + " is a loop that loops does not name");
}

// ---------------------------------------------------------------------------
// The certificate in one document

// The instance a certificate is read against, and what its reading has
// judged so far. Every check that needs no more of the certificate than the
// value just read is made here, as the value ends: a list that no valid
// certificate of the instance holds ends the run at its first element too
// many, so the tables never outgrow the certificate of a valid one.
struct Reading {
  Reading(json::CertificateStream& text, std::int64_t n_, std::int64_t m_, const std::vector<Edge>& edges_,
          Certificate& into)
      : json(text), n(n_), m(m_), edges(edges_), c(into) {
    for (const auto& [u, v] : edges) instance_has_loops = instance_has_loops || u == v;
    // A table by vertex number when n is within twice what the edges can
    // name, so that a tiny instance costs little whatever n says.
    if (static_cast<std::uint64_t>(n) <= 4 * std::uint64_t{edges.size()} + 1024)
      marks.make_direct(n);
    else
      marks.make_ranked(edges);
  }

  JsonReader json;
  std::int64_t n, m;
  const std::vector<Edge>& edges;
  bool instance_has_loops = false;
  Certificate& c;
  Marks marks;
  std::int64_t last_loop = 0;   // the loop named last, or 0
  std::int64_t next_edge = 1;   // the first edge that no block read so far holds
  bool blocks_read = false;     // the whole list, and judged
  std::size_t walk_edges_total = 0, walk_vertices_total = 0;
  std::vector<std::int64_t> walk_vertices, walk_edges;  // of a cut verified as it is read
};

// Refuses a loop of the instance after `after` and before `before`: loops
// has passed it by, and names it nowhere else.
void no_loop_skipped(const Reading& r, std::int64_t after, std::int64_t before) {
  for (std::int64_t e = after + 1; e < before; ++e) {
    const Edge& edge = r.edges[static_cast<std::size_t>(e - 1)];
    if (edge.first == edge.second) loop_not_named(e, edge);
  }
}

// Edge numbers that increase within 1..m, each a loop, with none of the
// instance's loops left out: judged as each arrives, the loops after the
// last one once the list ends. So the list never holds more than the
// instance's loops.
void read_loops(Reading& r) {
  read_integers(r.json, root_path.member("loops"), [&](std::int64_t e) {
    if (e < 1 || e > r.m) violation("loops: " + text_of(e) + " is not an edge number in 1.." + text_of(r.m));
    if (e <= r.last_loop) violation("loops: " + text_of(e) + " does not come after " + text_of(r.last_loop));
    const Edge& edge = r.edges[static_cast<std::size_t>(e - 1)];
    if (edge.first != edge.second) violation("loops: " + edge_text(e, edge) + " is not a loop");
    no_loop_skipped(r, r.last_loop, e);
    r.last_loop = e;
    ++r.c.loops;
  });
  if (r.instance_has_loops) no_loop_skipped(r, r.last_loop, r.m + 1);
}

// null with loops in the instance; else the count of blocks, which is at
// least 1 and at most m when there are edges, 0 when there are none.
void read_answer(Reading& r) {
  r.c.answer = r.json.null_or_integer(root_path.member("answer"));
  const auto& answer = r.c.answer;
  if (r.instance_has_loops) {
    if (answer) violation("answer is " + text_of(*answer) + ", but with loops no split exists: it must be null");
    return;
  }
  if (!answer) violation("answer is null, but the instance has no loop");
  answer_in_range(*answer, r.m);
}

// With loops in the instance, a block or a cut is a fault as it starts.
void no_split_with_loops(const Reading& r) {
  if (r.instance_has_loops) violation("with loops there is no split, yet blocks or cuts are given");
}

// Block b: its range judged as it is read, its colouring marking its
// vertices, and once the block ends, each of its edges against the marks.
void read_block(Reading& r, const Path& path, std::size_t b) {
  no_split_with_loops(r);
  // Every block holds an edge of its own.
  if (b == static_cast<std::size_t>(r.m)) violation("blocks: more blocks than m = " + text_of(r.m));
  JsonReader& json = r.json;
  CertificateBlock parsed;
  bool first = false, last = false, colouring = false, range_judged = false;
  const auto judge_range = [&] {
    if (range_judged || !first || !last) return;
    judge_last(b, parsed.first, parsed.last, r.m);
    range_judged = true;
  };
  const auto read_first = [&] {
    parsed.first = json.integer(path.member("first"));
    first = true;
    judge_first(b, parsed.first, r.next_edge);
    judge_range();
  };
  const auto read_last = [&] {
    parsed.last = json.integer(path.member("last"));
    last = true;
    judge_range();
  };
  const auto read_pairs = [&] {
    const PairBound bound = pair_bound(range_judged, parsed.first, parsed.last, r.m);
    with_marks(r.marks,
               [&](auto mark) { read_colouring(json, path.member("colouring"), b, r.n, bound, mark, r.marks.direct()); });
    colouring = true;
  };
  // Its three members as explain writes them, taken without a look-up.
  const auto lead = [&](json::KeySet& keys) {
    json.skip_space();
    if (!json.take_member(keys, "{\"first\": ", "first")) return false;
    read_first();
    if (json.take_member(keys, ", \"last\": ", "last")) {
      read_last();
      if (json.take_member(keys, ", \"colouring\": ", "colouring")) read_pairs();
    }
    return true;
  };
  json.object(path, lead, [&](const std::string& key) {
    if (key == "first") {
      read_first();
    } else if (key == "last") {
      read_last();
    } else if (key == "colouring") {
      read_pairs();
    } else {
      json.skip_value(path.member(std::string_view(key)));
    }
  });
  if (!first || !last || !colouring) json.error(path.text() + " needs \"first\", \"last\" and \"colouring\"");
  const Edge* const block_edges = r.edges.data() + (parsed.first - 1);
  const auto count = static_cast<std::size_t>(parsed.last - parsed.first + 1);
  std::uint32_t* const direct = r.marks.direct();
  with_marks(r.marks, [&](auto mark) { check_block_edges(block_edges, count, parsed.first, b, mark, direct); });
  r.next_edge = parsed.last + 1;
  r.c.blocks.push_back(parsed);
}

void read_blocks(Reading& r) {
  const Path blocks_path = root_path.member("blocks");
  r.json.array(blocks_path, [&](std::size_t b) { read_block(r, blocks_path.element(b), b); });
  if (!r.instance_has_loops && r.next_edge <= r.m)
    violation(edge_range(r.next_edge, r.m) + " in no block" + (r.c.blocks.empty() ? "" : ", after the last one"));
  r.blocks_read = true;
}

// Cut t, read after the blocks: at the first edge of block t + 1, which
// starts at `next_first`, with its walk inside block t's first edge..the cut.
void check_cut(std::size_t t, std::int64_t first, std::int64_t next_first, std::int64_t edge,
               const std::vector<std::int64_t>& vertices, const std::vector<std::int64_t>& walk,
               const std::vector<Edge>& edges) {
  if (edge != next_first)
    violation("cut " + text_of(t + 1) + " is at edge " + text_of(edge) + ", but block " + text_of(t + 2) +
              " starts at edge " + text_of(next_first));
  check_walk(
      t, first, edge, vertices.size(), [&](std::size_t k) { return vertices[k]; }, walk.size(),
      [&](std::size_t k) { return walk[k]; },
      [&](std::size_t k) -> const Edge& { return edges[static_cast<std::size_t>(walk[k] - 1)]; });
}

// Cut t's walk, into the certificate's tables, or, with `now`, into the
// reading's own, for its verification as the cut ends.
void read_walk(Reading& r, const Path& path, std::size_t t, CertificateCut& cut, bool now) {
  bool vertices = false, edges = false;
  const auto read_vertices = [&] {
    r.walk_vertices.clear();
    cut.vertices_begin = r.c.walk_vertices.size();
    read_walk_list(r.json, path.member("vertices"), t, "vertices", r.m, r.walk_vertices_total, [&](std::int64_t value) {
      if (now)
        r.walk_vertices.push_back(value);
      else
        r.c.walk_vertices.push_back(value);
    });
    cut.vertices_end = r.c.walk_vertices.size();
    vertices = true;
  };
  const auto read_edges = [&] {
    r.walk_edges.clear();
    cut.edges_begin = r.c.walk_edges.size();
    read_walk_list(r.json, path.member("edges"), t, "edges", r.m, r.walk_edges_total, [&](std::int64_t value) {
      if (now)
        r.walk_edges.push_back(value);
      else
        r.c.walk_edges.push_back(value);
    });
    cut.edges_end = r.c.walk_edges.size();
    edges = true;
  };
  const auto lead = [&](json::KeySet& keys) {
    r.json.skip_space();
    if (!r.json.take_member(keys, "{\"vertices\": ", "vertices")) return false;
    read_vertices();
    if (r.json.take_member(keys, ", \"edges\": ", "edges")) read_edges();
    return true;
  };
  r.json.object(path, lead, [&](const std::string& key) {
    if (key == "vertices") {
      read_vertices();
    } else if (key == "edges") {
      read_edges();
    } else {
      r.json.skip_value(path.member(std::string_view(key)));
    }
  });
  if (!vertices || !edges) r.json.error(path.text() + " needs \"vertices\" and \"edges\"");
}

void read_cut(Reading& r, const Path& path, std::size_t t) {
  no_split_with_loops(r);
  // m blocks at most, so m - 1 cuts.
  const std::int64_t most = std::max<std::int64_t>(r.m - 1, 0);
  if (static_cast<std::int64_t>(t) == most) violation("cuts: more cuts than m - 1 = " + text_of(most));
  // After the blocks, a cut that has a block after it is verified at once.
  const bool now = r.blocks_read && t + 1 < r.c.blocks.size();
  CertificateCut parsed;
  bool edge = false, walk = false;
  const auto read_edge = [&] {
    parsed.edge = r.json.integer(path.member("edge"));
    edge = true;
  };
  const auto read_the_walk = [&] {
    read_walk(r, path.member("walk"), t, parsed, now);
    walk = true;
  };
  const auto lead = [&](json::KeySet& keys) {
    r.json.skip_space();
    if (!r.json.take_member(keys, "{\"edge\": ", "edge")) return false;
    read_edge();
    if (r.json.take_member(keys, ", \"walk\": ", "walk")) read_the_walk();
    return true;
  };
  r.json.object(path, lead, [&](const std::string& key) {
    if (key == "edge") {
      read_edge();
    } else if (key == "walk") {
      read_the_walk();
    } else {
      r.json.skip_value(path.member(std::string_view(key)));
    }
  });
  if (!edge || !walk) r.json.error(path.text() + " needs \"edge\" and \"walk\"");
  if (!now) return r.c.cuts.push_back(parsed);
  check_cut(t, r.c.blocks[t].first, r.c.blocks[t + 1].first, parsed.edge, r.walk_vertices, r.walk_edges, r.edges);
  ++r.c.cuts_verified;
}

void check_cuts(const Certificate& c, const std::vector<Edge>& edges) {
  const std::size_t needed = c.blocks.empty() ? 0 : c.blocks.size() - 1;
  const std::size_t given = c.cuts_verified + c.cuts.size();
  if (given != needed)
    violation(text_of(c.blocks.size()) + " blocks need " + text_of(needed) + " cuts, the certificate has " +
              text_of(given));
  for (std::size_t i = 0; i < c.cuts.size(); ++i) {
    const auto& cut = c.cuts[i];
    const std::size_t t = c.cuts_verified + i;
    if (cut.edge != c.blocks[t + 1].first)
      violation("cut " + text_of(t + 1) + " is at edge " + text_of(cut.edge) + ", but block " + text_of(t + 2) +
                " starts at edge " + text_of(c.blocks[t + 1].first));
    check_walk(
        t, c.blocks[t].first, cut.edge, cut.vertices_end - cut.vertices_begin,
        [&](std::size_t k) { return c.walk_vertices[cut.vertices_begin + k]; }, cut.edges_end - cut.edges_begin,
        [&](std::size_t k) { return c.walk_edges[cut.edges_begin + k]; },
        [&](std::size_t k) -> const Edge& { return edges[static_cast<std::size_t>(c.walk_edges[cut.edges_begin + k] - 1)]; });
  }
}

// ---------------------------------------------------------------------------
// The stream

// The instance's edges in order, a buffer at a time, never beyond the m.
class EdgeFeed {
 public:
  EdgeFeed(const EdgeSource& source, const EdgeSource& at_hand, std::int64_t m)
      : source_(source), at_hand_(at_hand), m_(m) {}

  // The number of the next edge to be taken, from 1; m + 1 once all are.
  std::int64_t next() const { return std::max(taken_, passed_) + 1; }

  // Edges 1..last count as taken, though none of those not yet taken is
  // read until an edge after them is asked for: then they are read from the
  // source and passed over (they are known to hold no fault).
  void pass_to(std::int64_t last) { passed_ = std::max(passed_, last); }

  // Up to `most` (at least 1) of the edges from next() on that lie in the
  // buffer, at least one while any is left. No more is asked of the source
  // than `most`, so that a fault in the instance is met in reading order,
  // after every fault of the lines before it; the buffer is topped up with
  // the edges the reader has at hand, which hold no fault.
  std::pair<const Edge*, std::size_t> run(std::size_t most) {
    while (taken_ < passed_) {
      if (position_ == filled_) refill(static_cast<std::size_t>(passed_ - taken_));
      take(std::min(filled_ - position_, static_cast<std::size_t>(passed_ - taken_)));
    }
    if (position_ == filled_) refill(most);
    return {buffer_ + position_, std::min(most, filled_ - position_)};
  }
  void take(std::size_t count) {
    position_ += count;
    taken_ += static_cast<std::int64_t>(count);
  }
  // The next edge, left to be taken.
  const Edge& peek() { return *run(1).first; }

 private:
  void refill(std::size_t most) {
    const auto left = static_cast<std::uint64_t>(m_ - taken_);
    position_ = 0;
    filled_ = source_(buffer_, static_cast<std::size_t>(std::min<std::uint64_t>({left, capacity, most})));
    if (at_hand_ && filled_ < left)
      filled_ += at_hand_(buffer_ + filled_, static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity) - filled_));
  }

  static constexpr std::size_t capacity = 4096;
  const EdgeSource& source_;
  const EdgeSource& at_hand_;
  std::int64_t m_;
  std::int64_t taken_ = 0, passed_ = 0;
  Edge buffer_[capacity];
  std::size_t position_ = 0, filled_ = 0;
};

// A piece of block lines with, for each line, whether a thread found it
// sound by itself and its edges (judge_lines_alone).
struct JudgedPiece {
  LinePiece lines;
  std::vector<std::uint8_t> sure;

  void clear() {
    lines.clear();
    sure.clear();
  }
};

// Line `line` of `piece`, its pairs and walk from those indices on, against
// the edges low.. of the instance at `edges`, which hold all of the line's
// and its cut edge: each vertex coloured once, both ends of each of its
// edges coloured and apart, and with a cut, the walk as check_walk judges
// it. `colour` is a table of 1 + colour by vertex, all 0, and left so.
bool sound_alone(const LinePiece& piece, const StreamBlockLine& line, std::size_t pairs, std::size_t vertices,
                 std::size_t walk_edges, const Edge* edges, std::int64_t low, std::uint8_t* colour) {
  std::size_t k = pairs;
  bool sound = true;
  for (; k < line.pairs_end; ++k) {
    const std::uint32_t pair = piece.pairs[k];
    std::uint8_t& at = colour[pair >> 1];
    if (at != 0) {
      sound = false;
      break;
    }
    at = static_cast<std::uint8_t>(1 + (pair & 1));
  }
  for (std::int64_t e = line.first; sound && e <= line.last; ++e) {
    const Edge& edge = edges[e - low];
    const std::uint8_t at_u = colour[std::int64_t{edge.first} + 1], at_v = colour[std::int64_t{edge.second} + 1];
    sound = at_u != 0 && at_v != 0 && at_u != at_v;
  }
  if (sound && line.cut != 0) {
    const std::int64_t* const walk_vertex = piece.walk_vertices.data() + vertices;
    const std::int64_t* const walk_edge = piece.walk_edges.data() + walk_edges;
    try {
      check_walk(
          0, line.first, line.cut, line.vertices_end - vertices, [&](std::size_t i) { return walk_vertex[i]; },
          line.edges_end - walk_edges, [&](std::size_t i) { return walk_edge[i]; },
          [&](std::size_t i) -> const Edge& { return edges[walk_edge[i] - low]; });
    } catch (const Invalid&) {
      sound = false;
    }
  }
  for (std::size_t j = pairs; j < k; ++j) colour[piece.pairs[j] >> 1] = 0;
  return sound;
}

// A thread's table of a byte per vertex, all 0 between the lines it judges,
// kept from piece to piece: taken zeroed from the allocator, so that its
// pages are taken only as its marks are written.
class ColourTable {
 public:
  ColourTable() = default;
  ColourTable(const ColourTable&) = delete;
  ColourTable& operator=(const ColourTable&) = delete;
  ~ColourTable() { std::free(bytes_); }

  std::uint8_t* at_least(std::size_t count) {
    if (count_ < count) {
      std::free(bytes_);
      count_ = 0;
      bytes_ = static_cast<std::uint8_t*>(std::calloc(count, 1));
      if (!bytes_) throw std::bad_alloc();
      count_ = count;
    }
    return bytes_;
  }

 private:
  std::uint8_t* bytes_ = nullptr;
  std::size_t count_ = 0;
};

// Which lines of the piece are sound by themselves and the instance's edges
// they span, taken from `ranged`: none when those are more than
// longest_piece_edges or `ranged` is not sure of them.
void judge_lines_alone(JudgedPiece& judged, std::int64_t n, const EdgeRange& ranged) {
  const LinePiece& piece = judged.lines;
  judged.sure.assign(piece.lines.size(), 0);
  if (piece.lines.empty()) return;
  std::int64_t low = piece.lines.front().first, high = low;
  for (const StreamBlockLine& line : piece.lines) {
    low = std::min(low, line.first);
    high = std::max(high, line.cut != 0 ? line.cut : line.last);
  }
  const auto count = static_cast<std::uint64_t>(high - low + 1);
  if (count > longest_piece_edges) return;
  thread_local std::vector<Edge> edges;
  thread_local ColourTable colours;
  if (edges.size() < count) edges.resize(static_cast<std::size_t>(count));
  if (!ranged(low, static_cast<std::size_t>(count), edges.data())) return;
  std::uint8_t* colour = nullptr;
  try {
    colour = colours.at_least(static_cast<std::size_t>(n) + 1);
  } catch (const std::bad_alloc&) {
    return;  // no table: the lines are judged on the calling thread, which has its own
  }
  std::size_t pairs = 0, vertices = 0, walk_edges = 0;
  for (std::size_t k = 0; k < piece.lines.size(); ++k) {
    const StreamBlockLine& line = piece.lines[k];
    judged.sure[k] = sound_alone(piece, line, pairs, vertices, walk_edges, edges.data(), low, colour);
    pairs = line.pairs_end;
    vertices = line.vertices_end;
    walk_edges = line.edges_end;
  }
}

class StreamCheck {
 public:
  StreamCheck(json::CertificateStream& text, std::int64_t n, std::int64_t m, const EdgeSource& source,
              const EdgeSource& at_hand, const EdgeRange& ranged)
      : text_(text), json_(text), n_(n), m_(m), feed_(source, at_hand, m), ranged_(ranged) {
    // A table by vertex number unless n is far beyond what the edges can
    // name; then only the open block's vertices, in the map.
    if (static_cast<std::uint64_t>(n) <= 4 * static_cast<std::uint64_t>(m) + (std::uint64_t{1} << 20))
      marks_.make_direct(n);
  }

  Verdict run() {
    read_header();
    // A line too wide for the pieces stops them; taken whole, the pieces
    // go on after it.
    while (take_pieces() && take_wide_line()) {
    }
    for (;;) {
      if (json_.at_end()) violation("the certificate ended before its answer");
      if (read_line()) break;
    }
    if (!json_.at_end()) json_.error("text after the line of the answer");
    if (loops_ > 0) return {loops_, 0, 0};
    return {0, blocks_, blocks_ == 0 ? 0 : blocks_ - 1};
  }

 private:
  enum class Kind { unknown, block, loop, answer };

  void read_header() {
    bool problem = false, n = false, m = false;
    json_.object(root_path, [&](const std::string& key) {
      if (key == "problem") {
        json::require_problem(json_, "bisplit");
        problem = true;
      } else if (key == "n") {
        const std::int64_t given = json_.integer(root_path.member("n"));
        if (given != n_) violation("n is " + text_of(given) + " in the certificate but " + text_of(n_) + " in the instance");
        n = true;
      } else if (key == "m") {
        const std::int64_t given = json_.integer(root_path.member("m"));
        if (given != m_) violation("m is " + text_of(given) + " in the certificate but " + text_of(m_) + " in the instance");
        m = true;
      } else {
        json_.skip_value(root_path.member(std::string_view(key)));
      }
    });
    if (!problem || !n || !m) json_.error("the first line needs \"problem\", \"n\" and \"m\"");
    json_.line_end();
  }

  // One line after the header; true for the answer's, the last.
  bool read_line() {
    Kind kind = Kind::unknown;
    std::string_view kind_key;
    const auto be = [&](Kind wanted, std::string_view key) {
      if (kind != Kind::unknown && kind != wanted)
        json_.error("a line holds both \"" + std::string(kind_key) + "\" and \"" + std::string(key) + "\"");
      if (kind == Kind::unknown) start_line(wanted);
      kind = wanted;
      kind_key = key;
    };
    // A block's line as explain writes it, its members taken without a
    // look-up.
    const auto lead = [&](json::KeySet& keys) {
      json_.skip_space();
      if (!json_.take_member(keys, "{\"block\": ", block_keys[0])) return false;
      be(Kind::block, block_keys[0]);
      block_value(0);
      // Each literal spelt at its call, so that its comparison is a few
      // words compared in place rather than a call of memcmp.
      if (!json_.take_member(keys, ", \"first\": ", block_keys[1])) return true;
      block_value(1);
      if (!json_.take_member(keys, ", \"last\": ", block_keys[2])) return true;
      block_value(2);
      if (!json_.take_member(keys, ", \"colouring\": ", block_keys[3])) return true;
      block_value(3);
      if (json_.take_member(keys, ", \"cut\": ", block_keys[4])) block_value(4);
      return true;
    };
    json_.object(root_path, lead, [&](const std::string& key) {
      for (int k = 0; k < 5; ++k)
        if (key == block_keys[k]) {
          be(Kind::block, block_keys[k]);
          return block_value(k);
        }
      if (key == "loop") {
        be(Kind::loop, "loop");
        return loop_value();
      }
      if (key == "answer") {
        be(Kind::answer, "answer");
        return answer_value();
      }
      json_.skip_value(root_path.member(std::string_view(key)));
    });
    switch (kind) {
      case Kind::unknown: json_.error("a line that is neither a block, a loop nor the answer");
      case Kind::block: end_block(); break;
      case Kind::loop: break;
      case Kind::answer: end_answer(); return true;
    }
    json_.line_end();
    return false;
  }

  void start_line(Kind kind) {
    if (kind != Kind::block) return;
    const std::size_t b = blocks_;
    if (loops_ > 0) violation("with loops there is no split, yet " + block_name(b) + " follows loop " + text_of(last_loop_));
    if (last_block_ends_all_)
      violation(block_name(b) + " follows " + block_name(b - 1) + ", which has no cut and ends at edge m = " + text_of(m_));
    open_ = OpenBlock{};
    walk_vertices_.clear();
    walk_edges_.clear();
    if (!marks_.direct()) marks_.forget_others();
  }

  // ---- a block's line

  struct OpenBlock {
    bool number = false, first = false, last = false, colouring = false, cut = false, range_judged = false;
    std::int64_t first_edge = 0, last_edge = 0;
    bool has_cut = false, cut_edge_given = false, walk = false, cut_judged = false;
    std::int64_t cut_edge = 0;
  };

  // Views, whose lengths are known without a count of their bytes.
  static constexpr std::string_view block_keys[] = {"block", "first", "last", "colouring", "cut"};

  // The value of block_keys[key].
  void block_value(int key) {
    const std::size_t b = blocks_;
    OpenBlock& o = open_;
    if (key == 0) {
      const std::int64_t given = json_.integer(root_path.member("block"));
      if (given != static_cast<std::int64_t>(b + 1)) violation(block_name(b) + " is numbered " + text_of(given));
      o.number = true;
    } else if (key == 1) {
      o.first_edge = json_.integer(root_path.member("first"));
      o.first = true;
      judge_first(b, o.first_edge, next_edge_);
      judge_range();
    } else if (key == 2) {
      o.last_edge = json_.integer(root_path.member("last"));
      o.last = true;
      judge_range();
    } else if (key == 3) {
      const PairBound bound = pair_bound(o.range_judged, o.first_edge, o.last_edge, m_);
      with_marks(marks_,
                 [&](auto mark) { read_colouring(json_, root_path.member("colouring"), b, n_, bound, mark, marks_.direct()); });
      o.colouring = true;
    } else {
      read_cut_value();
      o.cut = true;
    }
  }

  void judge_range() {
    OpenBlock& o = open_;
    if (o.range_judged || !o.first || !o.last) return;
    judge_last(blocks_, o.first_edge, o.last_edge, m_);
    o.range_judged = true;
    judge_cut_edge();
  }

  // The cut is at the edge after the block, which the next block starts at.
  void judge_cut_edge() {
    OpenBlock& o = open_;
    if (o.cut_judged || !o.range_judged || !o.cut_edge_given) return;
    o.cut_judged = true;
    const std::size_t t = blocks_;
    if (o.cut_edge != o.last_edge + 1)
      violation("cut " + text_of(t + 1) + " is at edge " + text_of(o.cut_edge) + ", but block " + text_of(t + 2) +
                " starts at edge " + text_of(o.last_edge + 1));
    if (o.cut_edge > m_)
      violation("cut " + text_of(t + 1) + " is at edge " + text_of(o.cut_edge) + ", beyond m = " + text_of(m_));
  }

  // null for the last block, else {"edge": E, "walk": {"vertices": [...], "edges": [...]}}.
  void read_cut_value() {
    const Path path = root_path.member("cut");
    if (!json_.peek_is('{')) {
      if (const auto given = json_.null_or_integer(path))
        json_.error("cut: " + text_of(*given) + " where an object or null should be");
      return;
    }
    OpenBlock& o = open_;
    o.has_cut = true;
    const std::size_t t = blocks_;
    bool edge = false;
    const auto read_edge = [&] {
      o.cut_edge = json_.integer(path.member("edge"));
      o.cut_edge_given = edge = true;
      judge_cut_edge();
    };
    const auto read_walk = [&] {
      read_walk_value(path.member("walk"), t);
      o.walk = true;
    };
    const auto lead = [&](json::KeySet& keys) {
      if (!json_.take_member(keys, "{\"edge\": ", "edge")) return false;
      read_edge();
      if (json_.take_member(keys, ", \"walk\": ", "walk")) read_walk();
      return true;
    };
    json_.object(path, lead, [&](const std::string& key) {
      if (key == "edge") {
        read_edge();
      } else if (key == "walk") {
        read_walk();
      } else {
        json_.skip_value(path.member(std::string_view(key)));
      }
    });
    if (!edge || !o.walk) json_.error(path.text() + " needs \"edge\" and \"walk\"");
  }

  void read_walk_value(const Path& path, std::size_t t) {
    bool vertices = false, edges = false;
    const auto read_vertices = [&] {
      walk_vertices_.clear();
      read_walk_list(json_, path.member("vertices"), t, "vertices", m_, walk_vertices_total_,
                     [&](std::int64_t value) { walk_vertices_.push_back(value); });
      vertices = true;
    };
    const auto read_edges = [&] {
      walk_edges_.clear();
      read_walk_list(json_, path.member("edges"), t, "edges", m_, walk_edges_total_,
                     [&](std::int64_t value) { walk_edges_.push_back(value); });
      edges = true;
    };
    const auto lead = [&](json::KeySet& keys) {
      json_.skip_space();
      if (!json_.take_member(keys, "{\"vertices\": ", "vertices")) return false;
      read_vertices();
      if (json_.take_member(keys, ", \"edges\": ", "edges")) read_edges();
      return true;
    };
    json_.object(path, lead, [&](const std::string& key) {
      if (key == "vertices") {
        read_vertices();
      } else if (key == "edges") {
        read_edges();
      } else {
        json_.skip_value(path.member(std::string_view(key)));
      }
    });
    if (!vertices || !edges) json_.error(path.text() + " needs \"vertices\" and \"edges\"");
  }

  // Once the line has ended: its edges, read from the instance, against its
  // colouring, then its cut's walk against them and the cut edge after them.
  void end_block() {
    OpenBlock& o = open_;
    if (!o.number || !o.first || !o.last || !o.colouring || !o.cut)
      json_.error("a block's line needs \"block\", \"first\", \"last\", \"colouring\" and \"cut\"");
    if (!o.has_cut && o.last_edge < m_)
      violation(edge_range(o.last_edge + 1, m_) + " in no block, after the last one");
    if (o.has_cut && !o.cut_judged) judge_cut_edge();
    judge_block_edges(o.first_edge, o.last_edge, o.has_cut, o.cut_edge, walk_vertices_.data(), walk_vertices_.size(),
                      walk_edges_.data(), walk_edges_.size());
  }

  // The edges first..last of the open block, read from the instance,
  // against the marks of its colouring, then, with a cut, the walk of its
  // `vertex_count` vertices and `edge_count` edges against them and the cut
  // edge after them; and the block is closed.
  void judge_block_edges(std::int64_t first, std::int64_t last, bool has_cut, std::int64_t cut, const std::int64_t* vertices,
                         std::size_t vertex_count, const std::int64_t* walk_edges, std::size_t edge_count) {
    const std::size_t b = blocks_;
    // Where each walk edge lies in the instance, asked in the order of the
    // edges as they are read: (edge, place in the walk), sorted. An edge
    // outside the range is left for check_walk to name.
    walk_order_.clear();
    walk_ends_.assign(edge_count, Edge{});
    for (std::size_t i = 0; i < edge_count; ++i)
      if (walk_edges[i] >= first && walk_edges[i] <= last + 1) walk_order_.emplace_back(walk_edges[i], i);
    std::sort(walk_order_.begin(), walk_order_.end());
    auto wanted = walk_order_.begin();

    std::uint32_t* const direct = marks_.direct();
    std::int64_t e = first;
    Edge cut_edge{};
    bool cut_edge_read = false;
    if (ranged_ && last - first + 1 >= wide_block_edges)
      e = judge_wide_block(first, last, has_cut, b, wanted, cut_edge, cut_edge_read);
    for (; e <= last;) {
      const auto piece = feed_.run(static_cast<std::size_t>(last - e + 1));
      const Edge* const edges = piece.first;
      const std::size_t count = piece.second;
      with_marks(marks_, [&](auto mark) { check_block_edges(edges, count, e, b, mark, direct); });
      const std::int64_t past = e + static_cast<std::int64_t>(count);
      for (; wanted != walk_order_.end() && wanted->first < past; ++wanted)
        walk_ends_[wanted->second] = edges[wanted->first - e];
      feed_.take(count);
      e = past;
    }
    if (has_cut) {
      if (!cut_edge_read) cut_edge = feed_.peek();
      for (; wanted != walk_order_.end(); ++wanted) walk_ends_[wanted->second] = cut_edge;
      check_walk(
          b, first, cut, vertex_count, [&](std::size_t i) { return vertices[i]; }, edge_count,
          [&](std::size_t i) { return walk_edges[i]; }, [&](std::size_t i) -> const Edge& { return walk_ends_[i]; });
    }
    ++blocks_;
    next_edge_ = last + 1;
    last_block_ends_all_ = !has_cut;
  }

  // The edges first..last of block b, and with a cut the edge after them,
  // read by `ranged_` in runs on several threads and judged here in order
  // against the marks, each walk edge among them kept as judge_block_edges
  // keeps it: the edge from which the feed is to go on, last + 1 when all
  // were read (the cut edge then in `cut_edge`), or the first of a run that
  // `ranged_` was not sure of (the feed then reads on from there, as it
  // would have, and meets its fault).
  template <class Wanted>
  std::int64_t judge_wide_block(std::int64_t first, std::int64_t last, bool has_cut, std::size_t b, Wanted& wanted,
                                Edge& cut_edge, bool& cut_edge_read) {
    const std::int64_t end = last + (has_cut ? 1 : 0);
    const auto runs = static_cast<std::size_t>((end - first + wide_run_edges) / wide_run_edges);
    const unsigned threads = room_for_threads() ? std::min(usable_processors(), 16U) : 1U;
    std::int64_t next = first;
    std::mutex spare_mutex;
    std::vector<std::vector<Edge>> spare;
    struct Unsure {};
    std::uint32_t* const direct = marks_.direct();
    const auto own = static_cast<std::uint32_t>(2 * b);
    // A run read is judged where it was read, against the block's marks,
    // which nothing writes while its edges are judged; one that is not plain
    // there is judged again in turn, so that its fault is named in order.
    // On one processor the runs are judged in turn alone, as before.
    struct Run {
      std::vector<Edge> edges;
      bool clean = false;
    };
    try {
      in_order(
          runs, threads, 2 * std::size_t{threads},
          [&](std::size_t i) {
            Run run;
            {
              const std::lock_guard<std::mutex> lock(spare_mutex);
              if (!spare.empty()) {
                run.edges = std::move(spare.back());
                spare.pop_back();
              }
            }
            const std::int64_t from = first + static_cast<std::int64_t>(i) * wide_run_edges;
            run.edges.resize(static_cast<std::size_t>(std::min<std::int64_t>(end - from + 1, wide_run_edges)));
            if (!ranged_(from, run.edges.size(), run.edges.data())) {
              run.edges.clear();
              return run;
            }
            if (direct && threads > 1) {
              const auto in_block = static_cast<std::size_t>(
                  std::min<std::int64_t>(static_cast<std::int64_t>(run.edges.size()), last - from + 1));
              run.clean = true;
              for (std::size_t k = 0; k < in_block; ++k) {
                const std::uint32_t at_u = direct[run.edges[k].first + 1], at_v = direct[run.edges[k].second + 1];
                if ((((at_u ^ own) | (at_v ^ own)) > 1) | (at_u == at_v)) {
                  run.clean = false;
                  break;
                }
              }
            }
            return run;
          },
          [&](std::size_t, Run taken) {
            std::vector<Edge>& run = taken.edges;
            if (run.empty()) throw Unsure{};
            const std::int64_t in_block = std::min<std::int64_t>(static_cast<std::int64_t>(run.size()), last - next + 1);
            if (!taken.clean)
              with_marks(marks_, [&](auto mark) {
                check_block_edges(run.data(), static_cast<std::size_t>(in_block), next, b, mark, direct);
              });
            const std::int64_t past = next + in_block;
            for (; wanted != walk_order_.end() && wanted->first < past; ++wanted)
              walk_ends_[wanted->second] = run[static_cast<std::size_t>(wanted->first - next)];
            if (past > last && has_cut) {
              cut_edge = run.back();
              cut_edge_read = true;
            }
            next = past;
            const std::lock_guard<std::mutex> lock(spare_mutex);
            spare.push_back(std::move(run));
          });
    } catch (const Unsure&) {
    } catch (const std::system_error&) {
      // No thread to be had: the feed reads on.
    }
    feed_.pass_to(next - 1);
    return next;
  }

  // Blocks of this many edges or more have theirs read by several threads,
  // in runs of wide_run_edges.
  static constexpr std::int64_t wide_block_edges = std::int64_t{1} << 16;
  static constexpr std::int64_t wide_run_edges = std::int64_t{1} << 16;

  // ---- the block lines in pieces

  // Thrown by the taking of a piece at the first line it leaves to the
  // reading of read_line.
  struct Resume {};

  // The block lines after the header, while they are plain (stream_lines.hpp),
  // parsed in pieces of the file on several threads and judged here in
  // order, against the instance as read_line and end_block judge them; from
  // the first line that the pieces leave, or that is in any doubt here, the
  // reading goes on with read_line, from the state the lines before it
  // left, so that a fault is named as that reading alone names it. Only
  // where size_for_threads allows. True where the pieces stopped at a line
  // too long for them, every line before it taken: take_wide_line's to try.
  bool take_pieces() {
    const int fd = text_.descriptor();
    const std::uint64_t from = text_.offset(), size = size_for_threads();
    if (size <= from) return false;
    // Where the lines are judged here, that sets the pace: five threads
    // parse faster than it takes the pieces, and every thread more that
    // waits for room in the window is one more to wake as each piece is
    // taken. Where the threads judge them too, they set it, as many as
    // 1 GiB of their tables of a byte per vertex allows.
    const auto judging = static_cast<unsigned>(
        std::clamp<std::uint64_t>((std::uint64_t{1} << 30) / (static_cast<std::uint64_t>(n_) + 1), 2, 16));
    const unsigned threads = std::min(usable_processors(), ranged_ ? judging : 6U);
    const std::uint64_t lines_before = text_.where().first - 1;
    // About eight pieces a thread, so that each has work to the end, of at
    // most 512 KiB, so that the pieces in flight (two a thread) stay a few
    // MiB whatever the stream's size; smaller ones cost more in the waking
    // of the threads than they save.
    const std::uint64_t bytes = size - from;
    const std::uint64_t piece = std::clamp<std::uint64_t>(bytes / (8 * std::uint64_t{threads}), 512, std::uint64_t{1} << 19);
    const auto count = static_cast<std::size_t>((bytes + piece - 1) / piece);
    std::uint64_t resume = from, lines_taken = 0;
    bool too_long = false;
    // The pieces taken, handed back to be filled again.
    Spares<JudgedPiece> spare;
    try {
      in_order(
          count, threads, 2 * std::size_t{threads},
          [&](std::size_t i) {
            JudgedPiece made = spare.take();
            const std::uint64_t begin = from + i * piece;
            read_stream_piece(fd, from, begin, std::min(size, begin + piece), n_, m_, made.lines);
            if (ranged_) judge_lines_alone(made, n_, ranged_);
            else made.sure.assign(made.lines.lines.size(), 0);
            return made;
          },
          [&](std::size_t, JudgedPiece judged) {
            const LinePiece& taken = judged.lines;
            std::size_t pairs = 0, vertices = 0, edges = 0;
            for (std::size_t k = 0; k < taken.lines.size(); ++k) {
              const StreamBlockLine& line = taken.lines[k];
              if (!(judged.sure[k] && stitch(line, line.vertices_end - vertices, line.edges_end - edges)) &&
                  !take_block_line(taken, line, pairs, vertices, edges))
                throw Resume{};
              pairs = line.pairs_end;
              vertices = line.vertices_end;
              edges = line.edges_end;
              resume = line.end;
              ++lines_taken;
            }
            if (taken.stopped) {
              too_long = taken.too_long;
              throw Resume{};
            }
            spare.give(std::move(judged));
          });
    } catch (const Resume&) {
    } catch (const std::system_error&) {
      // No thread to be had: the lines not yet taken are read in turn.
    }
    text_.restart_at(resume, lines_before + lines_taken);
    return too_long;
  }

  // The line at the reading's place, if it is a block line that
  // read_wide_line takes and take_block_line closes: then the reading goes
  // on after it. False, with nothing of it judged, for any other line, which
  // read_line then reads from its first byte.
  bool take_wide_line() {
    const int fd = text_.descriptor();
    const std::uint64_t from = text_.offset();
    if (size_for_threads() <= from) return false;
    const unsigned threads = std::min(usable_processors(), 16U);
    // A plain line of a colouring that names each vertex once and a walk
    // within the block is well under this; a longer one is left alone.
    const std::uint64_t most_bytes = 80 * (static_cast<std::uint64_t>(n_) + 1) + (std::uint64_t{1} << 20);
    LinePiece piece;
    if (!read_wide_line(fd, from, n_, m_, threads, most_bytes, piece) || piece.lines.size() != 1) return false;
    const std::uint64_t lines_before = text_.where().first - 1;
    const StreamBlockLine& line = piece.lines[0];
    if (!in_place(line, line.vertices_end, line.edges_end) || !mark_wide(piece.pairs, threads) ||
        !take_block_line(piece, line, 0, 0, 0, true))
      return false;
    text_.restart_at(piece.lines[0].end, lines_before + 1);
    return true;
  }

  // The size of the stream's file, when it is read by threads: a regular
  // file opened by name (standard input may start anywhere in its file,
  // where the pieces count from its first byte), the direct table of marks,
  // more than one processor and room for their threads; else 0.
  std::uint64_t size_for_threads() {
    const int fd = text_.descriptor();
    struct stat status;
    if (fd < 0 || fd == STDIN_FILENO || !marks_.direct() || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        usable_processors() < 2 || !room_for_threads())
      return 0;
    return static_cast<std::uint64_t>(status.st_size);
  }

  // Whether the address space and the data limit leave the threads what
  // they take (a stack and an arena of the allocator each, reserved in tens
  // of MiB, which a data limit counts too): under a limit below 1 GiB the
  // stream is read a line after another, as the sequential reading needs
  // no more than its tables.
  static bool room_for_threads() {
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
      rlimit limit{};
      if (::getrlimit(resource, &limit) != 0) return false;
      if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < (rlim_t{1} << 30)) return false;
    }
    return true;
  }

  // A line that a thread found sound by itself and its edges, with walks of
  // these lengths: what is left to judge of it is its place among the lines
  // before it, and then it is closed without a look at its edges; false, with
  // nothing of it taken, where that is not plain.
  bool stitch(const StreamBlockLine& line, std::size_t vertex_count, std::size_t edge_count) {
    if (!in_place(line, vertex_count, edge_count)) return false;
    walk_vertices_total_ += vertex_count;
    walk_edges_total_ += edge_count;
    ++blocks_;
    next_edge_ = line.last + 1;
    last_block_ends_all_ = line.cut == 0;
    feed_.pass_to(line.last);
    return true;
  }

  // Whether a line with walks of these lengths may follow the lines before
  // it, as far as its own values say.
  bool in_place(const StreamBlockLine& line, std::size_t vertex_count, std::size_t edge_count) const {
    const auto most = static_cast<std::size_t>(2 * m_);
    return !(loops_ > 0 || last_block_ends_all_ || line.block != static_cast<std::int64_t>(blocks_ + 1) ||
             line.first != next_edge_ || walk_vertices_total_ + vertex_count > most ||
             walk_edges_total_ + edge_count > most);
  }

  // The pairs of a wide line marked on several threads, each mark set by an
  // exchange, so that a vertex named twice, in one range or two, finds its
  // own mark; false, with every one of them unmarked, for that or where no
  // thread is to be had.
  bool mark_wide(const std::vector<std::uint32_t>& pairs, unsigned threads) {
    std::uint32_t* const table = marks_.direct();
    const auto own = static_cast<std::uint32_t>(2 * blocks_);
    constexpr std::size_t chunk = std::size_t{1} << 18;
    bool twice = false;
    try {
      in_order(
          (pairs.size() + chunk - 1) / chunk, threads, 2 * std::size_t{threads},
          [&](std::size_t i) {
            const std::size_t end = std::min(pairs.size(), (i + 1) * chunk);
            bool found = false;
            for (std::size_t k = i * chunk; k < end; ++k) {
              const std::uint32_t pair = pairs[k];
              const std::uint32_t was = __atomic_exchange_n(table + (pair >> 1), own + (pair & 1), __ATOMIC_RELAXED);
              found |= (was & ~std::uint32_t{1}) == own;
            }
            return found;
          },
          [&](std::size_t, bool found) { twice |= found; });
    } catch (const std::system_error&) {
      twice = true;
    }
    if (!twice) return true;
    for (const std::uint32_t pair : pairs) table[pair >> 1] = Marks::none;
    return false;
  }

  // One line of a piece, its pairs and walk from those indices on: judged
  // against the lines before it and the instance, true once it is closed;
  // false, with nothing of it judged or marked, where it has a fault or may
  // have one that only read_line words.
  // With `marked`, the line's colouring has been marked already (the marks
  // of a wide line, set on several threads).
  bool take_block_line(const LinePiece& piece, const StreamBlockLine& line, std::size_t pairs, std::size_t vertices,
                       std::size_t edges, bool marked = false) {
    const std::size_t b = blocks_;
    const std::size_t vertex_count = line.vertices_end - vertices, edge_count = line.edges_end - edges;
    if (!in_place(line, vertex_count, edge_count)) return false;
    if (!marked) {
      // The colouring's marks, each asked for ahead of its turn; a vertex
      // named twice takes back those of this block.
      std::uint32_t* const table = marks_.direct();
      const auto own = static_cast<std::uint32_t>(2 * b);
      constexpr std::size_t ahead = 16;
      for (std::size_t k = pairs; k < line.pairs_end; ++k) {
        if (k + ahead < line.pairs_end) __builtin_prefetch(table + (piece.pairs[k + ahead] >> 1));
        const std::uint32_t pair = piece.pairs[k];
        std::uint32_t& at = table[pair >> 1];
        if ((at & ~std::uint32_t{1}) == own) {
          for (std::size_t j = pairs; j < k; ++j) table[piece.pairs[j] >> 1] = Marks::none;
          return false;
        }
        at = own + (pair & 1);
      }
    }
    walk_vertices_total_ += vertex_count;
    walk_edges_total_ += edge_count;
    judge_block_edges(line.first, line.last, line.cut != 0, line.cut, piece.walk_vertices.data() + vertices, vertex_count,
                      piece.walk_edges.data() + edges, edge_count);
    return true;
  }

  // ---- a loop's line

  // An edge number after the blocks and the loops before it, whose edge is
  // a loop, with no loop between them left out.
  void loop_value() {
    const std::int64_t e = json_.integer(root_path.member("loop"));
    if (e < 1 || e > m_) violation("loops: " + text_of(e) + " is not an edge number in 1.." + text_of(m_));
    if (e <= last_loop_) violation("loops: " + text_of(e) + " does not come after " + text_of(last_loop_));
    if (e < feed_.next()) violation("loops: edge " + text_of(e) + " lies in a block, which holds no loop");
    no_loop_before(e);
    const Edge edge = feed_.peek();
    if (edge.first != edge.second) violation("loops: " + edge_text(e, edge) + " is not a loop");
    feed_.take(1);
    last_loop_ = e;
    ++loops_;
  }

  // Reads the instance up to edge `before`, refusing a loop among them.
  void no_loop_before(std::int64_t before) {
    while (feed_.next() < before) {
      const auto [edges, count] = feed_.run(static_cast<std::size_t>(before - feed_.next()));
      for (std::size_t k = 0; k < count; ++k)
        if (edges[k].first == edges[k].second) loop_not_named(feed_.next() + static_cast<std::int64_t>(k), edges[k]);
      feed_.take(count);
    }
  }

  // ---- the answer's line

  void answer_value() {
    answer_ = json_.null_or_integer(root_path.member("answer"));
    if (loops_ > 0) {
      if (answer_) violation("answer is " + text_of(*answer_) + ", but with loops no split exists: it must be null");
      return;
    }
    if (answer_) answer_in_range(*answer_, m_);
  }

  void end_answer() {
    if (!answer_) {
      // Every loop after the last one named is left out; with none named, a
      // loop anywhere is, and without any the answer is wrong.
      no_loop_before(m_ + 1);
      if (loops_ == 0) violation("answer is null, but the instance has no loop");
      return;
    }
    if (next_edge_ <= m_)
      violation(edge_range(next_edge_, m_) + " in no block" + (blocks_ == 0 ? "" : ", after the last one"));
    if (*answer_ != static_cast<std::int64_t>(blocks_))
      violation("answer is " + text_of(*answer_) + " but " + text_of(blocks_) + " blocks are given");
  }

  json::CertificateStream& text_;
  JsonReader json_;
  std::int64_t n_, m_;
  EdgeFeed feed_;
  const EdgeRange& ranged_;
  Marks marks_;
  OpenBlock open_;
  std::vector<std::int64_t> walk_vertices_, walk_edges_;
  std::vector<std::pair<std::int64_t, std::size_t>> walk_order_;
  std::vector<Edge> walk_ends_;
  std::size_t walk_vertices_total_ = 0, walk_edges_total_ = 0;
  std::size_t blocks_ = 0, loops_ = 0;
  std::int64_t next_edge_ = 1, last_loop_ = 0;
  bool last_block_ends_all_ = false;
  std::optional<std::int64_t> answer_;
};

}  // namespace

Certificate read_certificate(json::CertificateStream& text, std::int64_t n, std::int64_t m,
                             const std::vector<Edge>& edges) {
  Certificate c;
  Reading r(text, n, m, edges, c);
  JsonReader& json = r.json;
  const Path cuts_path = root_path.member("cuts");
  json::read_certificate(json, {"problem", "n", "m", "answer", "loops", "blocks", "cuts"}, [&](const std::string& key) {
    if (key == "problem") {
      json::require_problem(json, "bisplit");
    } else if (key == "n") {
      c.n = json.integer(root_path.member("n"));
      if (c.n != n) violation("n is " + text_of(c.n) + " in the certificate but " + text_of(n) + " in the instance");
    } else if (key == "m") {
      c.m = json.integer(root_path.member("m"));
      if (c.m != m) violation("m is " + text_of(c.m) + " in the certificate but " + text_of(m) + " in the instance");
    } else if (key == "answer") {
      read_answer(r);
    } else if (key == "loops") {
      read_loops(r);
    } else if (key == "blocks") {
      read_blocks(r);
    } else if (key == "cuts") {
      json.array(cuts_path, [&](std::size_t t) { read_cut(r, cuts_path.element(t), t); });
    } else {
      json.skip_value(root_path.member(std::string_view(key)));
    }
  });
  return c;
}

Verdict verify(const std::vector<Edge>& edges, const Certificate& c) {
  // n, m, the loops, the answer's form and range, each list's length, the
  // blocks' ranges and their colourings were judged as they were read.
  if (c.loops > 0) return {c.loops, 0, 0};
  if (*c.answer != static_cast<std::int64_t>(c.blocks.size()))
    violation("answer is " + text_of(*c.answer) + " but " + text_of(c.blocks.size()) + " blocks are given");
  check_cuts(c, edges);
  return {0, c.blocks.size(), c.cuts_verified + c.cuts.size()};
}

Verdict check_stream(json::CertificateStream& text, std::int64_t n, std::int64_t m, const EdgeSource& edges,
                     const EdgeSource& at_hand, const EdgeRange& ranged) {
  return StreamCheck(text, n, m, edges, at_hand, ranged).run();
}

}  // namespace bisplit
}  // namespace certified
