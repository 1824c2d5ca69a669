// How the explain and check tests of both problems run the two commands and
// the solvers, and show what came of a run when it is not what they expect.
#pragma once

#include <string>
#include <vector>

#include "process.hpp"
#include "solver_paths.hpp"

// `PROBLEM TOOL ARGUMENTS...` for run(TOOL, {PROBLEM, ARGUMENTS...}); a
// solver is run as it is.
inline tooling::Outcome run(const std::string& tool, std::vector<std::string> arguments, const std::string& input = "") {
  tooling::Limits limits;
  limits.timeout_seconds = 120;
  std::string program = tool;
  if (tool == "explain" || tool == "check" || tool == "gen") {
    program = arguments.at(0);
    arguments[0] = tool;
  }
  return tooling::run(solver_path(program), arguments, input, limits);
}

inline std::string describe(const tooling::Outcome& outcome) {
  return outcome.status_text() + ", stdout \"" + outcome.out.substr(0, 2000) + "\", stderr \"" + outcome.err + "\"";
}
