// The differences between solvers that the problem statement leaves open,
// read off an instance: shared here, each problem's own in its folder
// (bisplit/stated.cpp, sumchain/stated.cpp).
#pragma once

#include <string>
#include <vector>

#include "instance_tokens.hpp"

namespace tooling::comparison {

// A difference the problem statement leaves to some solvers: on this
// instance `solvers` may give another outcome than the rest, within `allowed`.
enum class Allowed {
  any_outcome,     // any answer, a rejection or any other failing status
  any_answer,      // any answer (status 0)
  rejection,       // exit 1: the instance is beyond that solver's table
  smaller_answer,  // a chain length below the others', at least 1
};

struct StatedDifference {
  std::string reason;
  std::vector<std::string> solvers;
  Allowed allowed = Allowed::any_answer;
};

// The stated differences of one instance of each problem, read from `tokens`;
// an instance outside the format is one difference that allows any outcome.
std::vector<StatedDifference> bisplit_stated(InstanceTokens& tokens);
std::vector<StatedDifference> sumchain_stated(InstanceTokens& tokens);

}  // namespace tooling::comparison
