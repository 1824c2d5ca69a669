// The block split's stated differences: a loop in the instance, which the
// four solvers each answer their own way; m = 0, where bisplit_interval prints
// 0 and the others 1; n above bisplit_dsu_full's or bisplit_interval's table,
// which that solver rejects; and an instance outside the format, where the
// solvers' readings differ on purpose.

#include "stated.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "certified/bisplit/model.hpp"

namespace tooling::comparison {

std::vector<StatedDifference> bisplit_stated(InstanceTokens& tokens) {
  std::string problem;
  const auto outside = [&](const std::string& why) {
    return std::vector<StatedDifference>{
        {"outside the format: " + why, certified::bisplit::solvers(), Allowed::any_outcome}};
  };
  const auto n = tokens.next(Named{"n"}, problem);
  if (!n) return outside(problem);
  const auto m = tokens.next(Named{"m"}, problem);
  if (!m) return outside(problem);
  if (*n < 1 || *n > int32_max) return outside("n is not in 1..2147483647");
  if (*m < 0 || *m > int32_max) return outside("m is not in 0..2147483647");

  bool loop = false;
  for (std::int64_t i = 1; i <= *m; ++i) {
    const Named edge{"edge", i};
    const auto u = tokens.next(edge, problem);
    if (!u) return outside(problem);
    const auto v = tokens.next(edge, problem);
    if (!v) return outside(problem);
    if (*u < 1 || *u > *n || *v < 1 || *v > *n) return outside(edge() + " has a vertex outside 1..n");
    loop = loop || *u == *v;
  }

  std::vector<StatedDifference> stated;
  if (loop) stated.push_back({"a loop in the instance", certified::bisplit::solvers()});
  if (*m == 0) stated.push_back({"m = 0", {"bisplit_interval"}});
  if (*n > 1'000'008) stated.push_back({"n above bisplit_dsu_full's table", {"bisplit_dsu_full"}, Allowed::rejection});
  if (*n > 1'000'011) stated.push_back({"n above bisplit_interval's table", {"bisplit_interval"}, Allowed::rejection});
  return stated;
}

}  // namespace tooling::comparison
