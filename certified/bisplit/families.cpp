#include "families.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace tooling {
namespace {

__extension__ using Wide = __int128;  // bound arithmetic that may leave 64 bits

constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void refuse(const std::string& message) { throw std::invalid_argument(message); }

std::int64_t clamp_to_int64(Wide x) {
  if (x < int64_min) return int64_min;
  if (x > int64_max) return int64_max;
  return static_cast<std::int64_t>(x);
}

int vertex_between(Rng& rng, int lo, int hi) { return static_cast<int>(rng.between(lo, hi)); }

// Uniform pair of distinct vertices of 1..n, n >= 2.
std::pair<int, int> distinct_pair(Rng& rng, int n) {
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

models::BisplitInstance chain(int n, std::optional<std::int64_t> cap) {
  models::BisplitInstance instance{n, {}};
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

const std::vector<std::string>& bisplit_families() {
  static const std::vector<std::string> names{"random", "bipartite", "triangles", "chain", "path", "loops"};
  return names;
}

models::BisplitInstance make_bisplit(const std::string& family, std::int64_t vertices,
                                     std::optional<std::int64_t> edges, Rng& rng) {
  if (vertices < 1 || vertices > int32_max) refuse("n must lie in 1..2147483647");
  if (edges && (*edges < 0 || *edges > int32_max)) refuse("m must lie in 0..2147483647");
  const int n = static_cast<int>(vertices);

  if (family == "chain") return chain(n, edges);
  if (family == "path") {
    models::BisplitInstance instance{n, {}};
    append_path(instance.edges, shuffled_vertices(rng, n), capped(static_cast<std::size_t>(n - 1), edges));
    return instance;
  }

  if (!edges) refuse(family + " needs --m");
  const auto m = static_cast<std::size_t>(*edges);
  models::BisplitInstance instance{n, {}};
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

// ---------------------------------------------------------------------------

const std::vector<std::string>& sumchain_families() {
  static const std::vector<std::string> names{"random", "equal", "far-pair", "extreme"};
  return names;
}

bool within_sumchain_format(const models::SumchainInstance& instance) {
  for (const std::int64_t a : instance.values)
    for (const std::int64_t bound : {instance.L, instance.R}) {
      const Wide partner = Wide{bound} - a;
      if (partner < int64_min || partner > int64_max) return false;
    }
  return true;
}

namespace {

void refuse_options(const std::string& family, const SumchainRequest& request, bool bounds, bool range) {
  if ((bounds && (request.lower_bound || request.upper_bound)) ||
      (range && (request.min_value || request.max_value)))
    refuse(family + " takes no " + (bounds ? "--L, --R" : "") + (bounds && range ? ", " : "") +
           (range ? "--min, --max" : ""));
}

// The values a for which L - a and R - a both stay inside 64 bits:
// a >= max(L, R) - INT64_MAX and a <= min(L, R) - INT64_MIN. Never empty.
std::pair<std::int64_t, std::int64_t> admissible_values(std::int64_t L, std::int64_t R) {
  return {clamp_to_int64(Wide{std::max(L, R)} - int64_max), clamp_to_int64(Wide{std::min(L, R)} - int64_min)};
}

models::SumchainInstance extreme(const SumchainRequest& request, Rng& rng) {
  static constexpr std::array<std::int64_t, 9> edges{
      int64_min, int64_min + 1, -(std::int64_t{1} << 62), -1, 0, 1, std::int64_t{1} << 62, int64_max - 1,
      int64_max};
  const auto pick_edge = [&] { return edges[rng.below(edges.size())]; };
  std::int64_t L = request.lower_bound.value_or(pick_edge());
  std::int64_t R = request.upper_bound.value_or(pick_edge());
  // A proper window, so that chains form; only given bounds make L > R. The
  // draw once kept L > R in one case of four; it stays, so that every seed
  // whose bounds came out in order keeps its instance.
  if (!request.lower_bound && !request.upper_bound && L > R) {
    rng.below(4);
    std::swap(L, R);
  }

  const auto [lo, hi] = admissible_values(L, R);
  models::SumchainInstance instance{L, R, {}};
  auto& values = instance.values;
  values.reserve(static_cast<std::size_t>(request.count));
  while (values.size() < static_cast<std::size_t>(request.count)) {
    switch (values.empty() ? rng.below(2) : rng.below(3)) {
      case 0: {
        // The range may be as narrow as one value.
        const Wide inward = static_cast<int>(rng.below(3));
        const Wide near_end = rng.one_in(2) ? Wide{lo} + inward : Wide{hi} - inward;
        values.push_back(static_cast<std::int64_t>(std::clamp<Wide>(near_end, lo, hi)));
        break;
      }
      case 1: values.push_back(rng.between(lo, hi)); break;
      default: {
        // A partner whose sum with an earlier value meets a bound exactly or
        // just misses it.
        const std::int64_t earlier = values[rng.below(values.size())];
        const Wide target = Wide{rng.one_in(2) ? L : R} + static_cast<int>(rng.below(3)) - 1;
        values.push_back(static_cast<std::int64_t>(std::clamp<Wide>(target - earlier, lo, hi)));
        break;
      }
    }
  }
  return instance;
}

}  // namespace

models::SumchainInstance make_sumchain(const std::string& family, const SumchainRequest& request, Rng& rng) {
  if (request.count < 0 || request.count > int32_max) refuse("n must lie in 0..2147483647");
  const auto n = static_cast<std::size_t>(request.count);

  models::SumchainInstance instance;
  if (family == "random" || family == "equal") {
    const std::int64_t min_value = request.min_value.value_or(-1'000'000'000);
    const std::int64_t max_value = request.max_value.value_or(1'000'000'000);
    if (min_value > max_value) refuse("--min is above --max");
    if (family == "random") {
      instance.L = request.lower_bound.value_or(-100'000'000);
      instance.R = request.upper_bound.value_or(100'000'000);
      // Both ends of the value range decide whether some L - a leaves 64 bits.
      if (!within_sumchain_format({instance.L, instance.R, {min_value, max_value}}))
        refuse("L - a or R - a leaves 64 bits for some a in [min, max]");
      instance.values.reserve(n);
      while (instance.values.size() < n) instance.values.push_back(rng.between(min_value, max_value));
    } else {
      const std::int64_t v = rng.between(min_value, max_value);
      const Wide twice = Wide{v} * 2;
      if ((!request.lower_bound || !request.upper_bound) && (twice < int64_min || twice > int64_max))
        refuse("2v leaves 64 bits for v = " + std::to_string(v) + "; give --L and --R");
      instance.L = request.lower_bound.value_or(static_cast<std::int64_t>(twice));
      instance.R = request.upper_bound.value_or(static_cast<std::int64_t>(twice));
      instance.values.assign(n, v);
      if (!within_sumchain_format(instance)) refuse("L - v or R - v leaves 64 bits");
    }
  } else if (family == "far-pair") {
    refuse_options(family, request, true, true);
    if (n < 1000) refuse("far-pair needs n >= 1000");
    instance.values.assign(n, 1'000'000'000);
    instance.values[n - 1] = -5;
    const auto position = static_cast<std::size_t>(rng.between(500, static_cast<std::int64_t>(n) - 500));
    instance.values[position - 1] = 5;
  } else if (family == "extreme") {
    refuse_options(family, request, false, true);
    instance = extreme(request, rng);
  } else {
    refuse("unknown sumchain family \"" + family + "\"");
  }
  return instance;
}

// ---------------------------------------------------------------------------

namespace {

// Appends decimal integers to a large buffer and hands it to stdio in big
// pieces: millions of numbers cost a few passes over memory, not a call each.
class NumberWriter {
 public:
  explicit NumberWriter(std::FILE* out) : out_(out) {}

  template <class Int>
  void number(Int value) {
    if (buffer_.size() - used_ < 24) flush();
    used_ = static_cast<std::size_t>(std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), value).ptr -
                                     buffer_.data());
  }

  void character(char c) {
    if (used_ == buffer_.size()) flush();
    buffer_[used_++] = c;
  }

  bool finish() {
    flush();
    return ok_ && std::fflush(out_) == 0;
  }

 private:
  void flush() {
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, out_) != used_) ok_ = false;
    used_ = 0;
  }

  std::FILE* out_;
  std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 20);
  std::size_t used_ = 0;
  bool ok_ = true;
};

}  // namespace

bool write_instance(std::FILE* out, const models::BisplitInstance& instance) {
  NumberWriter writer(out);
  writer.number(instance.n);
  writer.character(' ');
  writer.number(instance.edges.size());
  writer.character('\n');
  for (const auto& [u, v] : instance.edges) {
    writer.number(u);
    writer.character(' ');
    writer.number(v);
    writer.character('\n');
  }
  return writer.finish();
}

bool write_instance(std::FILE* out, const models::SumchainInstance& instance) {
  NumberWriter writer(out);
  writer.number(instance.values.size());
  writer.character(' ');
  writer.number(instance.L);
  writer.character(' ');
  writer.number(instance.R);
  writer.character('\n');
  for (std::size_t i = 0; i < instance.values.size(); ++i) {
    if (i > 0) writer.character(' ');
    writer.number(instance.values[i]);
  }
  writer.character('\n');
  return writer.finish();
}

}  // namespace tooling
