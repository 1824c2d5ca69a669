// Where the test suite finds the binaries it runs.
#pragma once

#include <string>
#include <vector>

#ifndef SOLVER_BIN_DIR
#error "SOLVER_BIN_DIR must name the directory of the built solvers"
#endif

inline std::string solver_path(const std::string& name) { return std::string(SOLVER_BIN_DIR) + "/" + name; }

// Every program the suite builds and installs: the eight solvers, then the
// two problem commands.
inline const std::vector<std::string>& suite_programs() {
  static const std::vector<std::string> programs{
      "bisplit_dsu",     "bisplit_dsu_full", "bisplit_recheck", "bisplit_interval", "sumchain_segtree",
      "sumchain_hashed", "sumchain_bounds",  "sumchain_window", "bisplit",          "sumchain"};
  return programs;
}

// The subcommands of each problem command.
inline const std::vector<std::string>& suite_subcommands() {
  static const std::vector<std::string> subcommands{"gen", "compare", "stress", "explain", "check"};
  return subcommands;
}

// "PROGRAM (bisplit-sumchain) VERSION" and a line feed.
inline std::string version_line(const std::string& program) {
  return program + " (bisplit-sumchain) " SUITE_VERSION "\n";
}
