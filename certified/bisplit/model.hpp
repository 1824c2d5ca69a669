// Brute-force models of what each block split solver prints, written straight
// from the problem statement and each solver's stated behaviour at the edges
// of the definition (loops, m = 0). Small and slow on purpose: bipartite is
// O(n + m), model_answer O(m (n + m)). The test suite and `stress` both check
// the solvers against these, and nothing else. Nothing here throws but
// std::bad_alloc; vertices must lie in 1..n.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace certified {
namespace bisplit {

struct Instance {
  int n = 0;
  std::vector<std::pair<int, int>> edges;  // vertex numbers as in the input, 1..n
};

// The four solvers, in the order the tools list them.
inline const std::vector<std::string>& solvers() {
  static const std::vector<std::string> names{"bisplit_dsu", "bisplit_dsu_full", "bisplit_recheck",
                                              "bisplit_interval"};
  return names;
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
inline long long model_answer(const std::string& solver, const Instance& instance) {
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

// All that `solver` writes to standard output for `instance`.
inline std::string model_output(const std::string& solver, const Instance& instance) {
  return std::to_string(model_answer(solver, instance)) + "\n";
}

}  // namespace bisplit
}  // namespace certified
