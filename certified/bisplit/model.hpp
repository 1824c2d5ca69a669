// Brute-force models of what each solver prints, written straight from the
// problem statements and each solver's stated behaviour at the edges of the
// definition (loops, m = 0, n = 0, sumchain_window's two windows). Small and
// slow on purpose: quadratic or worse. The test suite and `stress` both check
// the solvers against these, and nothing else.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace models {

// ---------------------------------------------------------------------------
// Bipartite block split

struct BisplitInstance {
  int n = 0;
  std::vector<std::pair<int, int>> edges;  // vertex numbers as in the input, 1..n
};

inline const std::vector<std::string>& bisplit_solvers() {
  static const std::vector<std::string> names{"bisplit_dsu", "bisplit_dsu_full", "bisplit_recheck",
                                              "bisplit_interval"};
  return names;
}

inline std::string to_text(const BisplitInstance& instance) {
  std::string text = std::to_string(instance.n) + " " + std::to_string(instance.edges.size()) + "\n";
  for (const auto& [u, v] : instance.edges) text += std::to_string(u) + " " + std::to_string(v) + "\n";
  return text;
}

// Whole-graph two-colouring of `edges` over vertices 1..n; a loop is an odd cycle.
inline bool bipartite(int n, const std::vector<std::pair<int, int>>& edges) {
  std::vector<std::vector<int>> adjacent(static_cast<std::size_t>(n) + 1);
  for (const auto& [u, v] : edges) {
    if (u == v) return false;
    adjacent[static_cast<std::size_t>(u)].push_back(v);
    adjacent[static_cast<std::size_t>(v)].push_back(u);
  }
  std::vector<int> colour(static_cast<std::size_t>(n) + 1, -1);
  for (int start = 0; start <= n; ++start) {
    if (colour[static_cast<std::size_t>(start)] != -1) continue;
    colour[static_cast<std::size_t>(start)] = 0;
    std::vector<int> stack{start};
    while (!stack.empty()) {
      const int x = stack.back();
      stack.pop_back();
      for (const int y : adjacent[static_cast<std::size_t>(x)]) {
        int& cy = colour[static_cast<std::size_t>(y)];
        if (cy == -1) {
          cy = 1 - colour[static_cast<std::size_t>(x)];
          stack.push_back(y);
        } else if (cy == colour[static_cast<std::size_t>(x)]) {
          return false;
        }
      }
    }
  }
  return true;
}

// The number `solver` prints for `instance` (without its line end).
inline long long bisplit_answer(const std::string& solver, const BisplitInstance& instance) {
  const auto& edges = instance.edges;
  if (solver == "bisplit_interval") {
    if (edges.empty()) return 0;
    for (const auto& [u, v] : edges)
      if (u == v) return 1000111222;
  }
  // Greedy cut with a from-scratch test of the whole block after every edge.
  long long blocks = 1;
  std::vector<std::pair<int, int>> block;
  int poisoned = -1;  // bisplit_dsu_full: the vertex whose loop's flag lingers in this block
  for (const auto& edge : edges) {
    const auto [u, v] = edge;
    if (solver == "bisplit_dsu" && u == v) {
      // A loop ends the block and opens an empty one.
      ++blocks;
      block.clear();
      continue;
    }
    if (solver == "bisplit_dsu_full") {
      if (u == v) {
        ++blocks;
        block.clear();
        poisoned = u;
        continue;
      }
      if (poisoned != -1 && (u == poisoned || v == poisoned)) {
        ++blocks;
        block.assign(1, edge);
        poisoned = -1;
        continue;
      }
    }
    block.push_back(edge);
    if (!bipartite(instance.n, block)) {
      // The breaking edge opens the next block alone (loop included, in
      // bisplit_recheck, where it fails the next test in turn).
      ++blocks;
      block.assign(1, edge);
      poisoned = -1;  // the rebuild for the new block wipes the lingering flag too
    }
  }
  return blocks;
}

inline std::string bisplit_expected_output(const std::string& solver, const BisplitInstance& instance) {
  return std::to_string(bisplit_answer(solver, instance)) + "\n";
}

// ---------------------------------------------------------------------------
// Sum chain

struct SumchainInstance {
  std::int64_t L = 0;
  std::int64_t R = 0;
  std::vector<std::int64_t> values;
};

inline const std::vector<std::string>& sumchain_solvers() {
  static const std::vector<std::string> names{"sumchain_segtree", "sumchain_hashed", "sumchain_bounds",
                                              "sumchain_window"};
  return names;
}

inline std::string to_text(const SumchainInstance& instance) {
  std::string text = std::to_string(instance.values.size()) + " " + std::to_string(instance.L) + " " +
                     std::to_string(instance.R) + "\n";
  for (std::size_t i = 0; i < instance.values.size(); ++i)
    text += (i ? " " : "") + std::to_string(instance.values[i]);
  return text + "\n";
}

// L <= a + b <= R, exactly, for any two 64-bit values.
inline bool sum_within(std::int64_t a, std::int64_t b, std::int64_t L, std::int64_t R) {
  __extension__ using Wide = __int128;
  const Wide sum = Wide{a} + b;
  return Wide{L} <= sum && sum <= Wide{R};
}

// The number `solver` prints: the longest chain by the quadratic programme
// over all earlier elements, or for sumchain_window over its two windows of
// earlier positions (1-based: below min(i, 500), and above max(0, i - 500)).
inline long long sumchain_answer(const std::string& solver, const SumchainInstance& instance) {
  const auto& a = instance.values;
  const bool windowed = solver == "sumchain_window";
  std::vector<long long> chain(a.size(), 1);
  long long best = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t position = i + 1;
    for (std::size_t j = 0; j < i; ++j) {
      const std::size_t earlier = j + 1;
      const bool seen = !windowed || earlier < std::min<std::size_t>(position, 500) ||
                        earlier + 500 > position;
      if (seen && sum_within(a[i], a[j], instance.L, instance.R)) chain[i] = std::max(chain[i], chain[j] + 1);
    }
    best = std::max(best, chain[i]);
  }
  return best;
}

inline std::string sumchain_expected_output(const std::string& solver, const SumchainInstance& instance) {
  return std::to_string(sumchain_answer(solver, instance)) + (solver == "sumchain_hashed" ? "" : "\n");
}

}  // namespace models
