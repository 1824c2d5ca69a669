// gen: writes one instance of a named family to standard output.
//
//   gen bisplit FAMILY --n N [--m M] [--seed S]
//   gen sumchain FAMILY --n N [--seed S] [--L X] [--R Y] [--min A] [--max B]
//
// The same arguments give the same bytes on every platform (the Rng is our
// own); the seed defaults to 1. The families and which options each takes are
// described in families.hpp. Exit status 0, or 2 with a usage message for
// arguments that cannot be followed.

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli.hpp"
#include "families.hpp"

namespace {

constexpr const char* usage =
    "usage: gen bisplit FAMILY --n N [--m M] [--seed S]\n"
    "       gen sumchain FAMILY --n N [--seed S] [--L X] [--R Y] [--min A] [--max B]\n"
    "bisplit families:  random bipartite triangles chain path loops\n"
    "                   (--m caps chain and path, and is needed by the others)\n"
    "sumchain families: random equal far-pair extreme\n";

constexpr const char* details =
    "\n"
    "Writes one instance of FAMILY to standard output in the solvers' input\n"
    "format; the same arguments give the same bytes. S defaults to 1. Reads\n"
    "nothing.\n"
    "\n"
    "Exit status: 0 written; 2 bad arguments or standard output not writable.\n"
    "\n"
    "Example: gen bisplit triangles --n 4 --m 5 --seed 2 | bisplit_dsu\n"
    "See gen(1) for the families and their options.\n";

constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();

const std::vector<std::string>& families_of(const std::string& problem) {
  if (problem == "bisplit") return tooling::bisplit_families();
  if (problem == "sumchain") return tooling::sumchain_families();
  throw tooling::UsageError("unknown problem \"" + problem + "\" (bisplit or sumchain)");
}

int generate(tooling::Arguments& arguments) {
  const std::string problem = arguments.take("the problem (bisplit or sumchain)");
  const auto& families = families_of(problem);
  const std::string family = arguments.take("the family");
  if (std::find(families.begin(), families.end(), family) == families.end())
    throw tooling::UsageError("unknown " + problem + " family \"" + family + "\"");

  std::optional<std::int64_t> n, m, L, R, min_value, max_value;
  std::uint64_t seed = 1;
  while (!arguments.done()) {
    const std::string option = arguments.take("an option");
    const auto number = [&] {
      return tooling::parse_integer(arguments.value_of(option), option, int64_min, int64_max);
    };
    const bool bisplit = problem == "bisplit";
    if (option == "--n") n = number();
    else if (option == "--seed") seed = tooling::parse_seed(arguments.value_of(option));
    else if (bisplit && option == "--m") m = number();
    else if (!bisplit && option == "--L") L = number();
    else if (!bisplit && option == "--R") R = number();
    else if (!bisplit && option == "--min") min_value = number();
    else if (!bisplit && option == "--max") max_value = number();
    else throw tooling::UsageError(std::string("unknown option \"").append(option).append("\" for ").append(problem));
  }
  if (!n) throw tooling::UsageError("missing --n");

  tooling::Rng rng(seed);
  bool written = false;
  try {
    if (problem == "bisplit") {
      written = tooling::write_instance(stdout, tooling::make_bisplit(family, *n, m, rng));
    } else {
      const tooling::SumchainRequest request{*n, L, R, min_value, max_value};
      written = tooling::write_instance(stdout, tooling::make_sumchain(family, request, rng));
    }
  } catch (const std::invalid_argument& refused) {
    throw tooling::UsageError(refused.what());
  }
  if (!written) throw std::runtime_error("cannot write standard output");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tooling::run_tool("gen", usage, generate, argc, argv, details); }
