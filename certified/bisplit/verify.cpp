// The verifier of a block split certificate: its reading into the tables of
// verify.hpp, which judges each value against the instance as it ends, then
// the checks that need the whole certificate, in the order of its claims.
#include "certified/bisplit/verify.hpp"

#include <algorithm>
#include <string>
#include <tuple>

#include "certified/invalid.hpp"

namespace certified {
namespace bisplit {
namespace {

using json::JsonReader;
using json::Path;
using json::root_path;

std::string text_of(std::int64_t value) { return std::to_string(value); }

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
  }

  JsonReader json;
  std::int64_t n, m;
  const std::vector<Edge>& edges;
  bool instance_has_loops = false;
  Certificate& c;
  std::int64_t last_loop = 0;  // the loop named last, or 0
  std::size_t walk_edges_total = 0, walk_vertices_total = 0;
};

[[noreturn]] void violation(const std::string& what) { throw Invalid(what); }

std::string edge_text(const std::vector<Edge>& edges, std::int64_t e);

// Each element of a list of integers, bulk or not, goes to accept(value).
template <class Accept>
void read_integers(JsonReader& json, const Path& path, Accept accept) {
  json.array(
      path, [&](std::size_t i) { accept(json.integer(path.element(i))); },
      [&](std::size_t) { return json.plain_integers(accept); });
}

// Refuses a loop of the instance after `after` and before `before`: loops
// has passed it by, and names it nowhere else.
void no_loop_skipped(const Reading& r, std::int64_t after, std::int64_t before) {
  for (std::int64_t e = after + 1; e < before; ++e) {
    const auto& [u, v] = r.edges[static_cast<std::size_t>(e - 1)];
    if (u == v) violation("loops: " + edge_text(r.edges, e) + " is a loop that loops does not name");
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
    const auto& [u, v] = r.edges[static_cast<std::size_t>(e - 1)];
    if (u != v) violation("loops: " + edge_text(r.edges, e) + " is not a loop");
    no_loop_skipped(r, r.last_loop, e);
    r.last_loop = e;
    r.c.loops.push_back(e);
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
  const std::int64_t lowest = r.m == 0 ? 0 : 1;
  if (*answer < lowest || *answer > r.m)
    violation("answer: " + text_of(*answer) + " is outside " + text_of(lowest) + ".." + text_of(r.m));
}

// [[v, c], ...] of block b: each vertex within 1..n and each colour 0 or 1
// as the pair ends, and no more pairs than the n vertices.
void read_colouring(Reading& r, const Path& path, std::size_t b) {
  JsonReader& json = r.json;
  Colouring& colouring = r.c.colouring;
  const std::int64_t n = r.n;
  const std::size_t most = colouring.size() + static_cast<std::size_t>(n);
  const auto name = [b] { return "block " + text_of(static_cast<std::int64_t>(b + 1)); };
  const auto fault = [&](std::int64_t vertex, std::int64_t colour) {
    if (vertex < 1 || vertex > n)
      violation(name() + ": coloured vertex " + text_of(vertex) + " is outside 1.." + text_of(n));
    if (colour != 0 && colour != 1)
      violation(name() + ": vertex " + text_of(vertex) + " has colour " + text_of(colour) + ", not 0 or 1");
    violation(name() + ": the colouring has more pairs than n = " + text_of(n));
  };
  // One test of all three on the path of every pair, the millions of them.
  const auto take = [&](std::int64_t vertex, std::int64_t colour) {
    if ((static_cast<std::uint64_t>(vertex) - 1 >= static_cast<std::uint64_t>(n)) |
        (static_cast<std::uint64_t>(colour) > 1) | (colouring.size() == most))
      fault(vertex, colour);
    colouring.push_back(vertex, colour);
  };
  const auto bulk = [&](std::size_t) { return json.plain_pairs(take); };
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
}

// With loops in the instance, a block or a cut is a fault as it starts.
void no_split_with_loops(const Reading& r) {
  if (r.instance_has_loops) violation("with loops there is no split, yet blocks or cuts are given");
}

void read_block(Reading& r, const Path& path, std::size_t b) {
  no_split_with_loops(r);
  // Every block holds an edge of its own.
  if (b == static_cast<std::size_t>(r.m)) violation("blocks: more blocks than m = " + text_of(r.m));
  JsonReader& json = r.json;
  CertificateBlock parsed;
  bool first = false, last = false, colouring = false;
  parsed.colouring_begin = r.c.colouring.size();
  json.object(path, [&](const std::string& key) {
    if (key == "first") {
      parsed.first = json.integer(path.member("first"));
      first = true;
    } else if (key == "last") {
      parsed.last = json.integer(path.member("last"));
      last = true;
    } else if (key == "colouring") {
      read_colouring(r, path.member("colouring"), b);
      colouring = true;
    } else {
      json.skip_value(path.member(std::string_view(key)));
    }
  });
  if (!first || !last || !colouring) json.error(path.text() + " needs \"first\", \"last\" and \"colouring\"");
  parsed.colouring_end = r.c.colouring.size();
  r.c.blocks.push_back(parsed);
}

// A walk's edges or vertices, into `into`: no walk needs more than m of
// each, an odd cycle inside its cut's range, and since the ranges of the
// cuts share no edge but the cut edges, all walks together no more than 2m.
void read_walk_list(Reading& r, const Path& path, std::size_t t, const char* what, Pieces<std::int64_t>& into,
                    std::size_t& total) {
  const std::size_t begin = into.size();
  const auto most = static_cast<std::size_t>(r.m);
  read_integers(r.json, path, [&](std::int64_t value) {
    const auto name = [t] { return "cut " + text_of(static_cast<std::int64_t>(t + 1)); };
    if (into.size() - begin == most) violation(name() + ": the walk has more " + what + " than m = " + text_of(r.m));
    if (total == 2 * most)
      violation(name() + ": the walks have more " + what + " than 2m = " + text_of(2 * r.m) + " together");
    ++total;
    into.push_back(value);
  });
}

void read_walk(Reading& r, const Path& path, std::size_t t, CertificateCut& cut) {
  bool vertices = false, edges = false;
  r.json.object(path, [&](const std::string& key) {
    if (key == "vertices") {
      cut.vertices_begin = r.c.walk_vertices.size();
      read_walk_list(r, path.member("vertices"), t, "vertices", r.c.walk_vertices, r.walk_vertices_total);
      cut.vertices_end = r.c.walk_vertices.size();
      vertices = true;
    } else if (key == "edges") {
      cut.edges_begin = r.c.walk_edges.size();
      read_walk_list(r, path.member("edges"), t, "edges", r.c.walk_edges, r.walk_edges_total);
      cut.edges_end = r.c.walk_edges.size();
      edges = true;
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
  CertificateCut parsed;
  bool edge = false, walk = false;
  r.json.object(path, [&](const std::string& key) {
    if (key == "edge") {
      parsed.edge = r.json.integer(path.member("edge"));
      edge = true;
    } else if (key == "walk") {
      read_walk(r, path.member("walk"), t, parsed);
      walk = true;
    } else {
      r.json.skip_value(path.member(std::string_view(key)));
    }
  });
  if (!edge || !walk) r.json.error(path.text() + " needs \"edge\" and \"walk\"");
  r.c.cuts.push_back(parsed);
}

std::string edge_text(const std::vector<Edge>& edges, std::int64_t e) {
  const auto& [u, v] = edges[static_cast<std::size_t>(e - 1)];
  return "edge " + text_of(e) + " (" + text_of(u + 1) + " " + text_of(v + 1) + ")";
}

// "edge 4" or "edges 4..6".
std::string edge_range(std::int64_t first, std::int64_t last) {
  return first == last ? "edge " + text_of(first) + " lies" : "edges " + text_of(first) + ".." + text_of(last) + " lie";
}

void check_cover(const Certificate& c) {
  std::int64_t next = 1;
  for (std::size_t b = 0; b < c.blocks.size(); ++b) {
    const auto& block = c.blocks[b];
    const std::string name = "block " + text_of(static_cast<std::int64_t>(b + 1));
    if (block.first > next)
      violation(name + " starts at edge " + text_of(block.first) + ": " + edge_range(next, block.first - 1) +
                " in no block");
    if (block.first < next)
      violation(name + " starts at edge " + text_of(block.first) + ", but edge " + text_of(next) +
                " is the first one no earlier block holds");
    if (block.last < block.first)
      violation(name + " ends at edge " + text_of(block.last) + ", before its first edge " + text_of(block.first));
    if (block.last > c.m) violation(name + " ends at edge " + text_of(block.last) + ", beyond m = " + text_of(c.m));
    next = block.last + 1;
  }
  if (next <= c.m)
    violation(edge_range(next, c.m) + " in no block" +
              (c.blocks.empty() ? "" : ", after the last one"));
}

// Where check_colourings keeps each vertex's mark. When n is within twice
// the vertex numbers the two files hold, at the number itself; else at its
// rank among the numbers that an edge or a colouring names, found by binary
// search, so that a tiny instance costs little whatever n says.
class VertexSlots {
 public:
  VertexSlots(const Certificate& c, const std::vector<Edge>& edges) {
    const std::uint64_t held = 2 * std::uint64_t{edges.size()} + c.colouring.size();
    if (static_cast<std::uint64_t>(c.n) <= 2 * held + 1024) {
      size_ = static_cast<std::size_t>(c.n) + 1;
      return;
    }
    ranked_ = true;
    named_.reserve(static_cast<std::size_t>(held));
    for (const auto& [u, v] : edges) {
      named_.push_back(std::int64_t{u} + 1);
      named_.push_back(std::int64_t{v} + 1);
    }
    for (std::size_t i = 0; i < c.colouring.size(); ++i)
      if (c.colouring[i].first >= 1 && c.colouring[i].first <= c.n) named_.push_back(c.colouring[i].first);
    std::sort(named_.begin(), named_.end());
    named_.erase(std::unique(named_.begin(), named_.end()), named_.end());
    size_ = named_.size();
  }

  std::size_t size() const { return size_; }
  // True when every vertex in 1..n is its own slot.
  bool direct() const { return !ranked_; }
  // For a vertex in 1..n that an edge or a colouring names.
  std::size_t operator()(std::int64_t vertex) const {
    if (!ranked_) return static_cast<std::size_t>(vertex);
    return static_cast<std::size_t>(std::lower_bound(named_.begin(), named_.end(), vertex) - named_.begin());
  }

 private:
  bool ranked_ = false;
  std::vector<std::int64_t> named_;
  std::size_t size_ = 0;
};

// One mark per vertex, 2 * block + colour, says which block's colouring the
// colour belongs to, so the colourings of all blocks are checked in
// O(n + their total size), or with a log factor and no n when n is large.
// Called once check_cover has passed: every block then holds an edge, so
// there are at most m < 2^31 of them, and each mark fits 32 bits, none of
// them all ones, the mark of no block.
//
// `direct` says that slot(vertex) is the vertex itself: the marks are then
// read in no order, and each is asked for `ahead` entries before its turn
// (ranking a vertex costs a search, which asking ahead would only repeat).
// The prefetches stand at their calls: g++ drops a function that does
// nothing else, taking it for one without effect.
template <bool direct, class Slot>
void check_marks(const Certificate& c, const std::vector<Edge>& edges, std::size_t slots, Slot slot) {
  std::vector<std::uint32_t> mark(slots, ~std::uint32_t{0});
  constexpr std::size_t ahead = 16;
  const std::int64_t n = c.n;
  // The mark of a coloured vertex to be read soon; a number beyond n, which
  // will be reported when its turn comes, asks for the last one instead.
  // Every edge's ends lie in 1..n, as the instance reader requires.
  const auto mark_ahead = [&](std::uint64_t vertex) {
    return mark.data() + std::min(vertex, static_cast<std::uint64_t>(n));
  };
  for (std::size_t b = 0; b < c.blocks.size(); ++b) {
    const auto& block = c.blocks[b];
    const auto name = [b] { return "block " + text_of(static_cast<std::int64_t>(b + 1)); };
    const auto own = static_cast<std::uint32_t>(2 * b);
    c.colouring.packed_runs(block.colouring_begin, block.colouring_end,
                            [&](std::size_t first, const std::uint32_t* entries, std::size_t count) {
      for (std::size_t k = 0; k < count; ++k) {
        if (direct && k + ahead < count) __builtin_prefetch(mark_ahead(entries[k + ahead] / 2));
        const std::uint32_t entry = entries[k];
        std::int64_t vertex = entry / 2, side = entry % 2;
        if (entry == Colouring::other) std::tie(vertex, side) = c.colouring[first + k];
        if (vertex < 1 || vertex > n)
          violation(name() + ": coloured vertex " + text_of(vertex) + " is outside 1.." + text_of(n));
        if (side != 0 && side != 1)
          violation(name() + ": vertex " + text_of(vertex) + " has colour " + text_of(side) + ", not 0 or 1");
        auto& at = mark[slot(vertex)];
        if ((at & ~std::uint32_t{1}) == own) violation(name() + ": vertex " + text_of(vertex) + " is coloured twice");
        at = own + static_cast<std::uint32_t>(side);
      }
    });
    // The block's edges lie together; each end's mark is its own block's,
    // own or own + 1, exactly when it XOR own is at most 1.
    const Edge* const block_edges = edges.data() + (block.first - 1);
    const auto count = static_cast<std::size_t>(block.last - block.first + 1);
    for (std::size_t k = 0; k < count; ++k) {
      if (direct && k + ahead < count) {
        const auto& [u_ahead, v_ahead] = block_edges[k + ahead];
        __builtin_prefetch(mark.data() + u_ahead + 1);
        __builtin_prefetch(mark.data() + v_ahead + 1);
      }
      const auto& [u, v] = block_edges[k];
      const std::uint32_t at_u = mark[slot(std::int64_t{u} + 1)], at_v = mark[slot(std::int64_t{v} + 1)];
      if (((at_u ^ own) | (at_v ^ own)) > 1) {
        const auto e = block.first + static_cast<std::int64_t>(k);
        for (const auto& [end, at] : {std::pair{u, at_u}, std::pair{v, at_v}})
          if ((at & ~std::uint32_t{1}) != own)
            violation(name() + ": vertex " + text_of(end + 1) + " of " + edge_text(edges, e) + " has no colour");
      }
      if (at_u == at_v)
        violation(name() + ": " + edge_text(edges, block.first + static_cast<std::int64_t>(k)) +
                  " joins two vertices of colour " + text_of(at_u - own));
    }
  }
}

void check_colourings(const Certificate& c, const std::vector<Edge>& edges) {
  const VertexSlots slots(c, edges);
  if (slots.direct())
    check_marks<true>(c, edges, slots.size(), [](std::int64_t vertex) { return static_cast<std::size_t>(vertex); });
  else
    check_marks<false>(c, edges, slots.size(), slots);
}

// An odd closed walk inside edges first..cut shows those edges are not
// bipartite, so any split cuts somewhere after `first` and at or before `cut`.
void check_cuts(const Certificate& c, const std::vector<Edge>& edges) {
  const std::size_t needed = c.blocks.empty() ? 0 : c.blocks.size() - 1;
  if (c.cuts.size() != needed)
    violation(text_of(static_cast<std::int64_t>(c.blocks.size())) + " blocks need " +
              text_of(static_cast<std::int64_t>(needed)) + " cuts, the certificate has " +
              text_of(static_cast<std::int64_t>(c.cuts.size())));
  for (std::size_t t = 0; t < c.cuts.size(); ++t) {
    const auto& cut = c.cuts[t];
    const std::string name = "cut " + text_of(static_cast<std::int64_t>(t + 1));
    const std::int64_t first = c.blocks[t].first;
    if (cut.edge != c.blocks[t + 1].first)
      violation(name + " is at edge " + text_of(cut.edge) + ", but block " + text_of(static_cast<std::int64_t>(t + 2)) +
                " starts at edge " + text_of(c.blocks[t + 1].first));
    const std::size_t k = cut.edges_end - cut.edges_begin;
    if (cut.vertices_end - cut.vertices_begin != k)
      violation(name + ": the walk has " + text_of(static_cast<std::int64_t>(cut.vertices_end - cut.vertices_begin)) +
                " vertices but " + text_of(static_cast<std::int64_t>(k)) + " edges");
    if (k % 2 == 0) violation(name + ": the walk has " + text_of(static_cast<std::int64_t>(k)) + " edges, an even number");
    for (std::size_t i = 0; i < k; ++i) {
      const std::int64_t e = c.walk_edges[cut.edges_begin + i];
      if (e < first || e > cut.edge)
        violation(name + ": walk edge " + text_of(e) + " lies outside edges " + text_of(first) + ".." +
                  text_of(cut.edge));
      const std::int64_t from = c.walk_vertices[cut.vertices_begin + i];
      const std::int64_t to = c.walk_vertices[cut.vertices_begin + (i + 1) % k];
      const auto& [u, v] = edges[static_cast<std::size_t>(e - 1)];
      const std::int64_t a = u + 1, b = v + 1;
      if ((a == from && b == to) || (a == to && b == from)) continue;
      if (i + 1 == k)
        violation(name + ": the walk does not close: its last edge, " + edge_text(edges, e) +
                  ", does not join vertex " + text_of(from) + " back to vertex " + text_of(to));
      violation(name + ": walk " + edge_text(edges, e) + " does not join vertices " + text_of(from) + " and " +
                text_of(to));
    }
  }
}

}  // namespace

Certificate read_certificate(json::CertificateStream& text, std::int64_t n, std::int64_t m,
                             const std::vector<Edge>& edges) {
  Certificate c;
  Reading r(text, n, m, edges, c);
  JsonReader& json = r.json;
  const Path blocks_path = root_path.member("blocks");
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
      json.array(blocks_path, [&](std::size_t b) { read_block(r, blocks_path.element(b), b); });
    } else if (key == "cuts") {
      json.array(cuts_path, [&](std::size_t t) { read_cut(r, cuts_path.element(t), t); });
    } else {
      json.skip_value(root_path.member(std::string_view(key)));
    }
  });
  return c;
}

Verdict verify(const std::vector<Edge>& edges, const Certificate& c) {
  // n, m, the loops, the answer's form and range and each list's length
  // were judged as they were read.
  if (!c.loops.empty()) return {c.loops.size(), 0, 0};
  if (*c.answer != static_cast<std::int64_t>(c.blocks.size()))
    violation("answer is " + text_of(*c.answer) + " but " + text_of(static_cast<std::int64_t>(c.blocks.size())) +
              " blocks are given");
  check_cover(c);
  check_colourings(c, edges);
  check_cuts(c, edges);
  return {0, c.blocks.size(), c.cuts.size()};
}

}  // namespace bisplit
}  // namespace certified
