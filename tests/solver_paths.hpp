// Where the test suite finds the binaries it runs.
#pragma once

#include <string>

#ifndef SOLVER_BIN_DIR
#error "SOLVER_BIN_DIR must name the directory of the built solvers"
#endif

inline std::string solver_path(const std::string& name) { return std::string(SOLVER_BIN_DIR) + "/" + name; }
