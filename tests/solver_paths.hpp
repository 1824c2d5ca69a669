// Where the test suite finds the binaries it runs.
#pragma once

#include <string>
#include <vector>

#ifndef SOLVER_BIN_DIR
#error "SOLVER_BIN_DIR must name the directory of the built solvers"
#endif

inline std::string solver_path(const std::string& name) { return std::string(SOLVER_BIN_DIR) + "/" + name; }

// Every program the suite builds and installs: the eight solvers, then the tools.
inline const std::vector<std::string>& suite_programs() {
  static const std::vector<std::string> programs{
      "bisplit_dsu",      "bisplit_dsu_full", "bisplit_recheck", "bisplit_interval", "sumchain_segtree",
      "sumchain_hashed",  "sumchain_bounds",  "sumchain_window", "gen",              "compare",
      "stress",           "explain",          "check"};
  return programs;
}
