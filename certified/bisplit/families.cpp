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

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void refuse(const std::string& message) { throw std::invalid_argument(message); }

int vertex_between(Rng& rng, int lo, int hi) { return static_cast<int>(rng.between(lo, hi)); }

// Uniform pair of distinct vertices of 1..n, n >= 2. Always inlined, as the
// edge loops call it once per edge: left to itself, g++ finds it too large
// once the Rng's draws are inlined into it and calls it; declared just inline,
// it is inlined, but then the triangles loop keeps its vector's end in memory.
// Either costs gen a few per cent.
[[gnu::always_inline]] inline std::pair<int, int> distinct_pair(Rng& rng, int n) {
  const int u = vertex_between(rng, 1, n);
  int v = vertex_between(rng, 1, n - 1);
  if (v >= u) ++v;
  return {u, v};
}

// 1..n in an order drawn uniformly (Fisher-Yates on the Rng).
std::vector<int> shuffled_vertices(Rng& rng, int n) {
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 1);
  for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.below(i)]);
  return order;
}

std::size_t capped(std::size_t natural, std::optional<std::int64_t> cap) {
  return cap ? std::min(natural, static_cast<std::size_t>(*cap)) : natural;
}

// The edges of the path order[0], order[1], ..., each with its ends as given.
void append_path(std::vector<std::pair<int, int>>& edges, const std::vector<int>& order, std::size_t limit) {
  for (std::size_t i = 0; i + 1 < order.size() && edges.size() < limit; ++i)
    edges.emplace_back(order[i], order[i + 1]);
}

Instance chain(int n, std::optional<std::int64_t> cap) {
  Instance instance{n, {}};
  const std::size_t limit = capped(static_cast<std::size_t>(n >= 3 ? n : n - 1), cap);
  // Edge j joins j and j + 1 with the odd vertex first. A fresh odd vertex
  // ties in rank with the even one it meets, so it takes that vertex's root
  // under itself: 1 ends up under 3, 3 under 5, and so on.
  for (int j = 1; j < n && instance.edges.size() < limit; ++j)
    instance.edges.push_back(j % 2 == 1 ? std::pair{j, j + 1} : std::pair{j + 1, j});
  if (instance.edges.size() < limit) instance.edges.emplace_back(1, n);
  return instance;
}

}  // namespace

const std::vector<std::string>& families() {
  static const std::vector<std::string> names{"random", "bipartite", "triangles", "chain", "path", "loops"};
  return names;
}

Instance make_instance(const std::string& family, std::int64_t vertices, std::optional<std::int64_t> edges,
                       Rng& rng) {
  if (vertices < 1 || vertices > int32_max) refuse("n must lie in 1..2147483647");
  if (edges && (*edges < 0 || *edges > int32_max)) refuse("m must lie in 0..2147483647");
  const int n = static_cast<int>(vertices);

  if (family == "chain") return chain(n, edges);
  if (family == "path") {
    Instance instance{n, {}};
    append_path(instance.edges, shuffled_vertices(rng, n), capped(static_cast<std::size_t>(n - 1), edges));
    return instance;
  }

  if (!edges) refuse(family + " needs --m");
  const auto m = static_cast<std::size_t>(*edges);
  Instance instance{n, {}};
  instance.edges.reserve(m);
  if (family == "random") {
    if (m > 0 && n < 2) refuse("random needs n >= 2 for edges without loops");
    while (instance.edges.size() < m) instance.edges.push_back(distinct_pair(rng, n));
  } else if (family == "bipartite") {
    if (m > 0 && n < 2) refuse("bipartite needs n >= 2 for two non-empty halves");
    const int half = n / 2;
    while (instance.edges.size() < m) {
      const int left = vertex_between(rng, 1, half);
      const int right = vertex_between(rng, half + 1, n);
      instance.edges.push_back(rng.one_in(2) ? std::pair{left, right} : std::pair{right, left});
    }
  } else if (family == "triangles") {
    if (m > 0 && n < 3) refuse("triangles needs n >= 3");
    const auto [a, b] = distinct_pair(rng, n);
    int c = vertex_between(rng, 1, n - 2);
    for (const int taken : {std::min(a, b), std::max(a, b)})
      if (c >= taken) ++c;
    const std::array<std::pair<int, int>, 3> triangle{{{a, b}, {b, c}, {c, a}}};
    for (std::size_t i = 0; i < m; ++i) instance.edges.push_back(triangle[i % 3]);
  } else if (family == "loops") {
    bool looped = false;
    while (instance.edges.size() < m) {
      if (n == 1 || rng.one_in(20)) {
        const int x = vertex_between(rng, 1, n);
        instance.edges.emplace_back(x, x);
        looped = true;
      } else {
        instance.edges.push_back(distinct_pair(rng, n));
      }
    }
    // Few edges may draw no loop at all; then one edge becomes one, drawn
    // after the others so that instances that have a loop stay as they were.
    if (!looped && m > 0) {
      auto& edge = instance.edges[rng.below(m)];
      edge.second = edge.first;
    }
  } else {
    refuse("unknown bisplit family \"" + family + "\"");
  }
  return instance;
}

}  // namespace bisplit
}  // namespace certified
