// gen: writes one instance of a named family to standard output.
//
//   bisplit gen FAMILY --n N [--m M] [--seed S]
//   sumchain gen FAMILY --n N [--seed S] [--L X] [--R Y] [--min A] [--max B]
//
// The same arguments give the same bytes on every platform (the Rng is our
// own); the seed defaults to 1. The families and which options each takes are
// described in certified/bisplit/families.hpp and
// certified/sumchain/families.hpp, with the memory each needs. Exit status 0;
// 1 when standard output cannot be written or memory runs out; 2 with a usage
// message for arguments that cannot be followed.

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "certified/bisplit/families.hpp"
#include "certified/rng.hpp"
#include "certified/sumchain/families.hpp"
#include "cli.hpp"
#include "instance_text.hpp"

namespace {

// Turns a parsed command line into one generated instance on standard output. gen_subcommand
// describes the options each problem takes and hands over generate, which checks the family name,
// collects the options, seeds the Rng and passes the built instance to write_instance. The
// instance is complete in memory before its first byte is written, so refused arguments leave
// standard output empty. Bad arguments leave as UsageError, a failed write as std::runtime_error.
constexpr const char* bisplit_usage =
    "usage: bisplit gen FAMILY --n N [--m M] [--seed S]\n"
    "families: random bipartite triangles chain path loops\n"
    "          (--m caps chain and path, and is needed by the others)\n";

constexpr const char* sumchain_usage =
    "usage: sumchain gen FAMILY --n N [--seed S] [--L X] [--R Y] [--min A] [--max B]\n"
    "families: random equal far-pair extreme\n";

std::string details(const std::string& problem) {
  return "\n"
         "Writes one instance of FAMILY to standard output in the solvers' input\n"
         "format; the same arguments give the same bytes. S defaults to 1. Reads\n"
         "nothing. Options may also be written --n=N.\n"
         "\n"
         "Exit status: 0 written; 1 standard output not writable or out of memory;\n"
         "2 bad arguments.\n"
         "\n"
         "Example: " +
         std::string(problem == "bisplit" ? "bisplit gen triangles --n 4 --m 5 --seed 2 | bisplit_dsu\n"
                                          : "sumchain gen random --n 10 --L -5 --R 5 | sumchain_segtree\n") +
         "See " + problem + "-gen(1) for the families and their options.\n";
}

constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();

int generate(const tooling::Invocation& invocation) {
  const std::string& problem = invocation.problem();
  const auto& families = invocation.bisplit() ? certified::bisplit::families() : certified::sumchain::families();
  const auto& operands = invocation.operands();
  if (operands.empty()) throw tooling::UsageError("missing the family");
  if (operands.size() > 1) throw tooling::UsageError("unexpected argument \"" + operands[1] + "\"");
  const std::string& family = operands.front();
  if (std::find(families.begin(), families.end(), family) == families.end()) {
    const std::string near = command_line::closest(family, families);
    throw tooling::UsageError("unknown " + problem + " family \"" + family + "\"" +
                              (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
  }

  std::optional<std::int64_t> n, m, L, R, min_value, max_value;
  std::uint64_t seed = 1;
  for (const auto& [name, value] : invocation.options()) {
    const std::int64_t number = name == "seed" ? 0 : tooling::parse_integer(value, "--" + name, int64_min, int64_max);
    if (name == "n") n = number;
    else if (name == "m") m = number;
    else if (name == "L") L = number;
    else if (name == "R") R = number;
    else if (name == "min") min_value = number;
    else if (name == "max") max_value = number;
    else seed = tooling::parse_seed(value);
  }
  if (!n) throw tooling::UsageError("missing --n");

  // Each number goes out as soon as it is drawn: the instance is never held
  // whole, whatever its size.
  certified::Rng rng(seed);
  try {
    if (invocation.bisplit()) {
      tooling::EdgeWriter writer(stdout);
      certified::bisplit::make_instance(family, *n, m, rng, writer);
      writer.finish();
    } else {
      tooling::ValueWriter writer(stdout);
      certified::sumchain::make_instance(family, {*n, L, R, min_value, max_value}, rng, writer);
      writer.finish();
    }
  } catch (const std::invalid_argument& refused) {
    throw tooling::UsageError(refused.what());
  } catch (const tooling::WriteError& failed) {
    // An instance cut short is no instance, as a report that never arrived
    // is no success for the other tools.
    std::fprintf(stderr, "%s: %s\n", invocation.program().c_str(), failed.what());
    return 1;
  }
  return 0;
}

}  // namespace

tooling::Subcommand tooling::gen_subcommand(const std::string& problem) {
  const bool bisplit = problem == "bisplit";
  std::vector<command_line::Option> options{{"n", true, 0}, {"seed", true, 0}};
  if (bisplit) {
    options.push_back({"m", true, 0});
  } else {
    for (const char* name : {"L", "R", "min", "max"}) options.push_back({name, true, 0});
  }
  return {"gen", "write an instance of a named family", bisplit ? bisplit_usage : sumchain_usage, details(problem),
          options, generate};
}
