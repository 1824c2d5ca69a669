// stress: checks every solver of a problem against its brute-force model
// (certified/bisplit/model.hpp, certified/sumchain/model.hpp) on many small
// seeded random instances.
//
//   bisplit stress [--cases N] [--seed S] [--max-n K] [--time T] [--jobs J] [--solver NAME=PATH]...
//   sumchain stress [--cases N] [--seed S] [--max-n K] [--time T] [--jobs J] [--solver NAME=PATH]...
//
// N defaults to 1000 (no bound when only --time is given), S to 1, K (the
// largest ordinary n) to 8. Cases are numbered from 1, and case c is built
// from (S, c) alone. With --time, no case starts after T seconds, the runs
// still going then are ended and their cases left out, and the summary says
// how many cases were run in the budget; a budget that ends before one case
// is judged passes nothing (status 1). The cases run on J workers, by default
// as many as the CPUs of the process's affinity. The instances lean on the
// edges of the definitions: loops, m = 0, repeated edges and n = 1 for the
// block split; n = 0, equal values, L > R, values beyond 32 bits and at the
// 64-bit edge of the format for the sum chain, plus a rare n around 1000
// where sumchain_window's windows matter.
//
// Each case stays well under a second: a case beyond what a model checks
// quickly (the block split models are O(m (n + m)), as bisplit_recheck is;
// the sum chain models O(n^2)) is skipped for every solver, and one beyond
// bisplit_interval's worst case O(m^2 (n + m)) for that solver; the summary
// counts them. sumchain_window needs no cap: its model has the same windows.
//
// A run passes when it exits 0 with exactly the model's bytes on standard
// output and nothing on standard error; one killed after 10 s or past 64 MiB
// of output fails with that limit said. On the first failing case (the lowest
// case number, whatever order the parallel runs finish in), named as soon as
// the cases below it have passed, the instance is shrunk, with the failing solver alone, by dropping edges or values in ever
// smaller runs and by lowering n, as long as it still fails; the seed, the
// case, the minimal instance and both outputs are printed and the exit
// status is 1. Otherwise one summary line and status 0; 2 for bad arguments;
// 1 too when standard output cannot be written, whatever was found.
// On a terminal a progress line on standard error shows the cases done and
// the longest run in progress. SIGINT, SIGTERM and SIGHUP end the solvers that
// run, report what was found so far and end stress by that same signal.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "certified/bisplit/families.hpp"
#include "certified/bisplit/model.hpp"
#include "certified/parallel.hpp"
#include "certified/rng.hpp"
#include "certified/sumchain/families.hpp"
#include "certified/sumchain/model.hpp"
#include "cli.hpp"
#include "instance_text.hpp"
#include "process.hpp"
#include "supervisor.hpp"

namespace {

std::string usage(const std::string& problem) {
  return "usage: " + problem + " stress [--cases N] [--seed S] [--max-n K] [--time T] [--jobs J]\n" +
         std::string(problem.size() + 15, ' ') + "[--solver NAME=PATH]...\n" +
         "N defaults to 1000, S to 1, K to 8, J to the CPUs stress may run on.\n";
}

std::string details(const std::string& problem) {
  return "\n"
    "Checks every solver against a brute-force model of its stated\n"
    "behaviour on N small random instances built from seed S, n mostly up to K:\n"
    "a run passes with exactly the model's bytes, exit status 0 and nothing on\n"
    "standard error. The first failing case is shrunk to a minimal instance that\n"
    "still fails and printed with the expected and the actual output; otherwise\n"
    "one summary line. The solvers are found beside " + problem + ", then on PATH;\n"
    "--solver NAME=PATH runs PATH in place of the solver NAME.\n"
    "\n"
    "--time T stops after T seconds and reports the cases run (with only --time,\n"
    "N has no bound); a budget that ends before one case is judged passes\n"
    "nothing. A run is killed after 10 s or past 64 MiB of output and fails its\n"
    "case; every process it starts ends with it, and with stress. --jobs J runs\n"
    "the cases on J workers. A case too large to check well within a second is\n"
    "skipped for the solvers it is too large for, and the summary says how many\n"
    "and why:\n" +
    std::string(problem == "bisplit"
                    ? "every solver above m (n + m) = 2,000,000, where the models get slow, and\n"
                      "bisplit_interval above m^2 (n + m) = 10^8.\n"
                    : "every solver above n = 5000, where the models get slow.\n") +
    "On a terminal a progress line on standard error shows the cases done.\n"
    "\n"
    "Exit status: 0 all match; 1 a mismatch, no case judged in the budget, or\n"
    "standard output cannot be written; 2 bad arguments or a missing solver.\n"
    "SIGINT, SIGTERM or SIGHUP ends the solvers, reports the cases run so far and\n"
    "ends stress by that same signal.\n"
    "\n"
    "Example: " + problem + " stress --cases 2000 --seed 2026\n"
    "See " + problem + "-stress(1).\n";
}

using Instance = std::variant<certified::bisplit::Instance, certified::sumchain::Instance>;

constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();

// ---------------------------------------------------------------------------
// Case generation

certified::bisplit::Instance bisplit_case(certified::Rng& rng, int max_n) {
  const int n = rng.one_in(12) ? 1 : static_cast<int>(rng.between(1, max_n));
  const auto m = static_cast<std::size_t>(rng.one_in(10) ? 0 : rng.between(1, 3 * static_cast<std::int64_t>(max_n)));
  if (rng.one_in(5)) {
    // A named family on small numbers; each has its own n requirement.
    const auto& families = certified::bisplit::families();
    const std::string& family = families[rng.below(families.size())];
    const int needed = family == "triangles" ? 3 : family == "random" || family == "bipartite" ? 2 : 1;
    return certified::bisplit::make_instance(family, std::max(n, needed), static_cast<std::int64_t>(m), rng);
  }

  // Loops from never to often; a small pool of pairs makes repeats common.
  const std::uint64_t loop_odds = std::vector<std::uint64_t>{0, 20, 4}[rng.below(3)];
  std::vector<std::pair<int, int>> pool;
  if (rng.one_in(3))
    for (auto size = rng.between(1, 3); size > 0; --size)
      pool.emplace_back(static_cast<int>(rng.between(1, n)), static_cast<int>(rng.between(1, n)));

  certified::bisplit::Instance instance{n, {}};
  while (instance.edges.size() < m) {
    std::pair<int, int> edge;
    if (!pool.empty()) {
      edge = pool[rng.below(pool.size())];
    } else if (n == 1 || (loop_odds != 0 && rng.one_in(loop_odds))) {
      const int x = static_cast<int>(rng.between(1, n));
      edge = {x, x};
    } else {
      do edge = {static_cast<int>(rng.between(1, n)), static_cast<int>(rng.between(1, n))};
      while (edge.first == edge.second);
    }
    if (rng.one_in(2)) std::swap(edge.first, edge.second);
    instance.edges.push_back(edge);
  }
  return instance;
}

// About 1000 values, almost all of one value that pairs with nothing, and a
// few small ones that may chain among themselves. For n >= 1000 two of them
// sit 500 or more positions apart with the first at position 500 or later,
// where only a jump over the middle joins them and sumchain_window's
// windows may not see it.
certified::sumchain::Instance sumchain_window_case(certified::Rng& rng) {
  const auto n = rng.between(995, 1010);
  certified::sumchain::Instance instance{rng.between(-3, 0), rng.between(0, 3),
                                         std::vector<std::int64_t>(static_cast<std::size_t>(n), 1'000'000'000)};
  const auto place_small = [&](std::int64_t position) {
    instance.values[static_cast<std::size_t>(position - 1)] = rng.between(-3, 3);
  };
  if (n >= 1000) {
    const auto early = rng.between(500, n - 500);
    place_small(early);
    place_small(rng.between(early + 500, n));
  }
  for (auto few = rng.between(0, 4); few > 0; --few) place_small(rng.between(1, n));
  return instance;
}

certified::sumchain::Instance sumchain_case(certified::Rng& rng, int max_n) {
  if (rng.one_in(100)) return sumchain_window_case(rng);
  const std::int64_t n = rng.one_in(10) ? 0 : rng.between(1, max_n);
  certified::sumchain::Request request;
  request.count = n;
  switch (rng.below(5)) {
    case 0:  // small values and bounds, in either order
      request.min_value = -5;
      request.max_value = 5;
      request.lower_bound = rng.between(-6, 6);
      request.upper_bound = rng.between(-6, 6);
      return certified::sumchain::make_instance("random", request, rng);
    case 1: {  // all equal, with 2v inside the bounds or just outside
      request.min_value = -5;
      request.max_value = 5;
      auto instance = certified::sumchain::make_instance("equal", request, rng);
      instance.L += rng.between(-1, 1);
      instance.R += rng.between(-1, 1);
      return instance;
    }
    case 2: {  // L > R: no pair qualifies
      request.min_value = -5;
      request.max_value = 5;
      request.upper_bound = rng.between(-6, 5);
      request.lower_bound = *request.upper_bound + rng.between(1, 3);
      return certified::sumchain::make_instance("random", request, rng);
    }
    case 3: {  // beyond 32 bits: values near +-3e9, sums near +-6e9
      const std::int64_t base = (rng.one_in(2) ? 1 : -1) * 3'000'000'000LL;
      request.min_value = base - 3;
      request.max_value = base + 3;
      request.lower_bound = 2 * base + rng.between(-4, 1);
      request.upper_bound = *request.lower_bound + rng.between(0, 4);
      return certified::sumchain::make_instance("random", request, rng);
    }
    default: {  // at the 64-bit edge of the format, now and then with L > R
      auto instance = certified::sumchain::make_instance("extreme", request, rng);
      if (rng.one_in(9)) std::swap(instance.L, instance.R);
      return instance;
    }
  }
}

Instance make_case(const std::string& problem, std::uint64_t seed, std::uint64_t number, int max_n) {
  certified::Rng rng(seed ^ (0x9e3779b97f4a7c15ULL * number));
  if (problem == "bisplit") return bisplit_case(rng, max_n);
  return sumchain_case(rng, max_n);
}

// ---------------------------------------------------------------------------
// Checking

std::string expected_output(const std::string& solver, const Instance& instance) {
  if (const auto* bisplit = std::get_if<certified::bisplit::Instance>(&instance))
    return certified::bisplit::model_output(solver, *bisplit);
  return certified::sumchain::model_output(solver, std::get<certified::sumchain::Instance>(instance));
}

std::string text_of(const Instance& instance) {
  return std::visit([](const auto& each) { return tooling::to_text(each); }, instance);
}

class Checker {
 public:
  Checker(const tooling::SolverPaths& paths, const tooling::Limits& limits) : paths_(paths), limits_(limits) {}
  const tooling::Limits& limits() const { return limits_; }

  // The solver's outcome when it fails on `instance`.
  std::optional<tooling::Outcome> failure(const std::string& solver, const Instance& instance,
                                          const std::atomic<bool>* abandon = nullptr) const {
    tooling::Limits limits = limits_;
    limits.abandon = abandon;
    tooling::Outcome outcome = tooling::run(paths_.path(solver), {}, text_of(instance), limits);
    if (outcome.exited(0) && outcome.err_bytes == 0 && outcome.out_whole() &&
        outcome.out == expected_output(solver, instance))
      return std::nullopt;
    return outcome;
  }

 private:
  const tooling::SolverPaths& paths_;
  tooling::Limits limits_;
};

// ---------------------------------------------------------------------------
// Shrinking

using StillFails = std::function<bool(const Instance&)>;

std::size_t item_count(const Instance& instance) {
  if (const auto* bisplit = std::get_if<certified::bisplit::Instance>(&instance)) return bisplit->edges.size();
  return std::get<certified::sumchain::Instance>(instance).values.size();
}

Instance without(const Instance& instance, std::size_t start, std::size_t count) {
  Instance smaller = instance;
  std::visit(
      [&](auto& each) {
        if constexpr (std::is_same_v<std::decay_t<decltype(each)>, certified::bisplit::Instance>) {
          each.edges.erase(each.edges.begin() + static_cast<std::ptrdiff_t>(start),
                           each.edges.begin() + static_cast<std::ptrdiff_t>(start + count));
        } else {
          each.values.erase(each.values.begin() + static_cast<std::ptrdiff_t>(start),
                            each.values.begin() + static_cast<std::ptrdiff_t>(start + count));
        }
      },
      smaller);
  return smaller;
}

// Drops runs of edges or values, all of them first, then halving the run
// length whenever no run of the current length can go, down to single items:
// a failure that needs only a few of many items is found in O(k log n) runs
// rather than O(n^2).
bool drop_items(Instance& instance, const StillFails& still_fails) {
  bool shrunk = false;
  std::size_t run = std::max<std::size_t>(1, item_count(instance));
  while (item_count(instance) > 0) {
    bool dropped = false;
    for (std::size_t start = 0; start < item_count(instance);) {
      Instance candidate = without(instance, start, std::min(run, item_count(instance) - start));
      if (still_fails(candidate)) {
        instance = std::move(candidate);
        dropped = shrunk = true;
      } else {
        start += run;
      }
    }
    if (!dropped) {
      if (run == 1) break;
      run /= 2;
    }
  }
  return shrunk;
}

// Lowers n of a block split instance: first to its largest vertex, then by
// numbering the vertices in use 1, 2, ... in their order.
bool lower_vertex_count(Instance& instance, const StillFails& still_fails) {
  auto* bisplit = std::get_if<certified::bisplit::Instance>(&instance);
  if (bisplit == nullptr) return false;
  std::map<int, int> renumbered;
  for (const auto& [u, v] : bisplit->edges) renumbered[u] = renumbered[v] = 0;
  int next = 0;
  for (auto& entry : renumbered) entry.second = ++next;

  bool shrunk = false;
  const int largest = renumbered.empty() ? 1 : renumbered.rbegin()->first;
  if (largest < bisplit->n) {
    certified::bisplit::Instance candidate{largest, bisplit->edges};
    if (still_fails(candidate)) {
      *bisplit = std::move(candidate);
      shrunk = true;
    }
  }
  if (std::max(next, 1) < bisplit->n) {
    certified::bisplit::Instance candidate{std::max(next, 1), {}};
    for (const auto& [u, v] : bisplit->edges) candidate.edges.emplace_back(renumbered[u], renumbered[v]);
    if (still_fails(candidate)) {
      *bisplit = std::move(candidate);
      shrunk = true;
    }
  }
  return shrunk;
}

Instance shrink(Instance instance, const StillFails& still_fails) {
  for (;;) {
    const bool dropped = drop_items(instance, still_fails);
    const bool lowered = lower_vertex_count(instance, still_fails);
    if (!dropped && !lowered) return instance;
  }
}

// ---------------------------------------------------------------------------
// Reporting

// How a failing run ended, for the report: its status, or the limit it was
// killed at.
std::string ending(const tooling::Outcome& outcome, const tooling::Limits& limits) {
  if (outcome.timed_out) return "time limit, killed after " + tooling::elapsed_text(limits.timeout_seconds);
  if (outcome.output_exceeded)
    return "output limit, killed past " + std::to_string(*limits.output_bytes >> 20) + " MiB of output";
  return outcome.status_text();
}

// The report's first line, printed as soon as the failing case is known.
std::string headline(const std::string& problem, const std::string& solver, std::uint64_t seed,
                     std::uint64_t number) {
  return problem + " stress: " + solver + " fails on case " + std::to_string(number) + " of seed " +
         std::to_string(seed) + "\n";
}

// The rest of the report; `label` heads the instance: "minimal instance" once
// it is shrunk.
void report(const std::string& solver, std::size_t original_items, const std::string& label,
            const Instance& minimal, const tooling::Outcome& actual, const tooling::Limits& limits,
            tooling::Supervisor& supervisor) {
  const bool bisplit = std::holds_alternative<certified::bisplit::Instance>(minimal);
  std::string text;
  const std::size_t items = item_count(minimal);
  text += label + " (" + std::to_string(items) + " " + (bisplit ? "edge" : "value") + (items == 1 ? "" : "s") +
          ", shrunk from " + std::to_string(original_items) + "):\n" + text_of(minimal);
  text += "expected output: " + tooling::quoted(expected_output(solver, minimal)) + ", exit 0\n";
  text += "actual output:   " + tooling::quoted(actual.out, 300, actual.out_bytes) + ", " + ending(actual, limits) +
          "\n";
  if (actual.err_bytes != 0) text += "standard error:  " + tooling::quoted(actual.first_err_line()) + "\n";
  supervisor.print(text);
}

// A size above which a case is not run for `solver` ("" for every solver, when
// it is the models that get slow), so that each case stays well under a
// second. Measured on this machine's Release build, the limits below take
// about 0.1 s each.
struct SizeCap {
  std::string solver;
  std::string measure;  // how the size is written: "m (n + m)"
  double limit;
  std::string limit_text;
  std::string why;
  double (*size)(const Instance&);
};

double bisplit_vertices(const Instance& instance) { return std::get<certified::bisplit::Instance>(instance).n; }
double bisplit_edges(const Instance& instance) {
  return static_cast<double>(std::get<certified::bisplit::Instance>(instance).edges.size());
}

const std::vector<SizeCap>& size_caps(const std::string& problem) {
  static const std::vector<SizeCap> bisplit{
      {"", "m (n + m)", 2e6, "2,000,000", "the models' cost O(m (n + m))",
       [](const Instance& i) { return bisplit_edges(i) * (bisplit_vertices(i) + bisplit_edges(i)); }},
      {"bisplit_interval", "m^2 (n + m)", 1e8, "100,000,000", "its cost O(m^2 (n + m))",
       [](const Instance& i) {
         return bisplit_edges(i) * bisplit_edges(i) * (bisplit_vertices(i) + bisplit_edges(i));
       }},
  };
  static const std::vector<SizeCap> sumchain{
      {"", "n", 5000, "5000", "the models' cost O(n^2)",
       [](const Instance& i) {
         return static_cast<double>(std::get<certified::sumchain::Instance>(i).values.size());
       }},
  };
  return problem == "bisplit" ? bisplit : sumchain;
}

// Where the workers are, for the progress line: the cases done, the time, and
// the run in progress that started first once it takes a second or more: the
// one a slow solver holds up.
class Progress {
 public:
  Progress(unsigned workers, std::uint64_t cases, bool bounded, std::optional<double> budget)
      : slots_(workers), cases_(cases), bounded_(bounded), budget_(budget) {}

  void running(unsigned worker, std::uint64_t number, const std::string& solver) {
    const std::lock_guard<std::mutex> guard(lock_);
    slots_[worker] = {number, solver, std::chrono::steady_clock::now()};
  }
  void idle(unsigned worker) {
    const std::lock_guard<std::mutex> guard(lock_);
    slots_[worker].number = 0;
  }
  void shrinking(const std::string& what) {
    const std::lock_guard<std::mutex> guard(lock_);
    shrinking_ = what;
  }
  std::atomic<std::uint64_t> done{0};

  std::string describe() {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto now = std::chrono::steady_clock::now();
    const auto seconds = [&](auto since) { return std::chrono::duration<double>(now - since).count(); };
    std::string text = shrinking_.empty() ? std::to_string(done) + (bounded_ ? " of " + std::to_string(cases_) : "") +
                                                " cases"
                                          : shrinking_;
    text += ", " + tooling::elapsed_text(seconds(started_));
    if (budget_) text += " of " + tooling::elapsed_text(*budget_);
    const Slot* oldest = nullptr;
    for (const auto& slot : slots_)
      if (slot.number != 0 && (oldest == nullptr || slot.started < oldest->started)) oldest = &slot;
    // Only a run that holds things up is worth the room.
    if (oldest != nullptr && seconds(oldest->started) >= 1)
      text += ", " + oldest->solver + " on case " + std::to_string(oldest->number) + " for " +
              tooling::elapsed_text(seconds(oldest->started));
    return text;
  }

 private:
  struct Slot {
    std::uint64_t number = 0;  // 0: no run
    std::string solver;
    std::chrono::steady_clock::time_point started;
  };
  std::mutex lock_;
  std::vector<Slot> slots_;
  std::string shrinking_;
  std::uint64_t cases_;
  bool bounded_;
  std::optional<double> budget_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

std::string seconds_given(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// What the command line asks of a run. With a budget and no --cases, the
// count is unbounded.
struct Request {
  std::uint64_t cases = 1000, seed = 1;
  int max_n = 8;
  std::optional<double> budget;
  bool bounded = true;
  unsigned jobs = tooling::available_cpus();
};

Request parse_request(const tooling::Invocation& invocation, tooling::SolverPaths& paths) {
  Request request;
  if (!invocation.operands().empty())
    throw tooling::UsageError("unexpected argument \"" + invocation.operands().front() + "\"");
  for (const auto& [name, value] : invocation.options()) {
    const auto number = [&, &option_value = value, &option_name = name](std::int64_t highest) {
      return tooling::parse_integer(option_value, "--" + option_name, 1, highest);
    };
    if (name == "cases") request.cases = static_cast<std::uint64_t>(number(int64_max));
    else if (name == "seed") request.seed = tooling::parse_seed(value);
    else if (name == "max-n") request.max_n = static_cast<int>(number(100'000));
    else if (name == "time") request.budget = tooling::parse_seconds(value, "--time");
    else if (name == "jobs") request.jobs = tooling::parse_jobs(value);
    else paths.replace(value);
  }
  request.bounded = !request.budget || invocation.has("cases");
  if (!request.bounded) request.cases = std::numeric_limits<std::uint64_t>::max();
  return request;
}

// One line per size cap that skipped a case: who, how many, above what, why.
std::string skip_lines(const std::vector<SizeCap>& caps, const std::vector<std::atomic<std::uint64_t>>& skipped,
                       std::size_t solver_count) {
  std::string skips;
  for (std::size_t i = 0; i < caps.size(); ++i) {
    if (skipped[i] == 0) continue;
    skips += (caps[i].solver.empty() ? "all " + std::to_string(solver_count) + " solvers" : caps[i].solver) +
             " skipped " + std::to_string(skipped[i]) + " case" + (skipped[i] == 1 ? "" : "s") + " with " +
             caps[i].measure + " above " + caps[i].limit_text + ", " + caps[i].why + "\n";
  }
  return skips;
}

// The summary of a run in which every solver matched its model.
std::string passing_summary(const std::string& problem, const Request& request, std::uint64_t done_count,
                            const tooling::Supervisor& supervisor, std::size_t solver_count) {
  const std::string from_seed = " from seed " + std::to_string(request.seed);
  const std::string all_match = ", all " + std::to_string(solver_count) + " solvers match their models";
  const std::string done = std::to_string(done_count);
  const std::string of_cases = request.bounded ? " of " + std::to_string(request.cases) : "";
  const std::string summary = problem + " stress: ";
  if (supervisor.interrupted())
    return summary + "interrupted by " + supervisor.signal_name() + " after " + done + of_cases + " cases" +
           from_seed + all_match + " so far";
  if (request.budget && done_count < request.cases)
    return summary + done + of_cases + " cases" + from_seed + " in the " + seconds_given(*request.budget) +
           " s budget" + all_match;
  return summary + done + " cases" + from_seed + all_match;
}

// Shrinks the lowest failing case with the failing solver alone, unless a
// signal came, and reports it after the headline already printed; status 1.
int shrink_and_report(const tooling::Invocation& invocation, const Request& request, const Checker& checker,
                      Progress& progress, tooling::Supervisor& supervisor, std::uint64_t first_failure,
                      const std::string& failing_solver, const tooling::Outcome& failing_outcome) {
  const std::string& problem = invocation.problem();
  const std::uint64_t seed = request.seed;
  const int max_n = request.max_n;
  const tooling::Limits& limits = checker.limits();
  const Instance original = make_case(problem, seed, first_failure, max_n);
  Instance minimal = original;
  tooling::Outcome actual = failing_outcome;
  if (!supervisor.interrupted()) {
    std::size_t runs = 0;
    minimal = shrink(original, [&](const Instance& candidate) {
      progress.shrinking("shrinking case " + std::to_string(first_failure) + " for " + failing_solver + ", " +
                         std::to_string(++runs) + " runs");
      if (supervisor.interrupted()) return false;
      const auto failure = checker.failure(failing_solver, candidate);
      // A signal may have come while the candidate ran.
      // cppcheck-suppress identicalConditionAfterEarlyExit
      if (!failure || supervisor.interrupted()) return false;
      actual = *failure;
      return true;
    });
  }
  supervisor.status(nullptr);
  if (supervisor.interrupted()) {
    report(failing_solver, item_count(original),
           "smallest failing instance found before " + supervisor.signal_name(), minimal, actual, limits,
           supervisor);
    supervisor.finish();
    return supervisor.exit_status(1);
  }
  // The minimal instance failed when it was kept; it is run once more for
  // the outcome to show, which a solver that fails only now and then may not
  // repeat.
  const auto again = checker.failure(failing_solver, minimal);
  if (supervisor.interrupted()) {
    report(failing_solver, item_count(original), "minimal instance", minimal, actual, limits, supervisor);
    supervisor.finish();
    return supervisor.exit_status(1);
  }
  if (!again) {
    supervisor.print(invocation.program() + ": " + failing_solver + " failed on case " +
                     std::to_string(first_failure) + " of seed " + std::to_string(seed) +
                     ", but not when run again:\n" + text_of(minimal));
  } else {
    report(failing_solver, item_count(original), "minimal instance", minimal, *again, limits, supervisor);
  }
  supervisor.finish();
  return supervisor.exit_status(1);
}

// The cases on their workers: each worker takes the next case and runs the
// solvers on it; a worker stops taking cases beyond the lowest failure seen,
// and a run of a case beyond it is abandoned, so that the lowest one, the one
// reported, is known as soon as the cases below it are judged. A case whose
// runs were ended by the budget or a signal is left out.
class CaseRunner {
 public:
  CaseRunner(const std::string& problem, const Request& request, const std::vector<std::string>& solvers,
             const Checker& checker, const std::vector<SizeCap>& caps, std::vector<std::atomic<std::uint64_t>>& skipped,
             Progress& progress, const tooling::Supervisor& supervisor, std::function<bool()> budget_spent,
             unsigned workers)
      : problem_(problem), request_(request), solvers_(solvers), checker_(checker), caps_(caps), skipped_(skipped),
        progress_(progress), supervisor_(supervisor), budget_spent_(std::move(budget_spent)), workers_(workers),
        current_(workers, 0), abandon_(workers) {}

  // A worker whose thread cannot be had (a memory limit with no room for
  // its stack) is done without: the others take its cases.
  void run() {
    certified::on_threads(workers_, [this](std::size_t i) { work(static_cast<unsigned>(i)); });
  }

  // What was found, once run() is over.
  std::uint64_t first_failure = std::numeric_limits<std::uint64_t>::max();
  std::string failing_solver;
  tooling::Outcome failing_outcome;
  std::string budget_ended;  // the lowest case whose run the budget ended: "SOLVER on case N"

 private:
  void work(unsigned worker) {
    while (!supervisor_.interrupted() && !budget_spent_()) {
      const std::uint64_t number = next_case_++;
      {
        const std::lock_guard<std::mutex> guard(lock_);
        if (number > request_.cases || number > first_failure) return;
        current_[worker] = number;
        abandon_[worker] = false;
      }
      if (judged(worker, number)) ++progress_.done;
    }
  }

  // Runs the solvers on case `number`; false when the case is left out.
  bool judged(unsigned worker, std::uint64_t number) {
    const Instance instance = make_case(problem_, request_.seed, number, request_.max_n);
    for (const auto& solver : solvers_) {
      const auto cap = std::find_if(caps_.begin(), caps_.end(), [&](const SizeCap& each) {
        return (each.solver.empty() || each.solver == solver) && each.size(instance) > each.limit;
      });
      if (cap != caps_.end()) {
        ++skipped_[static_cast<std::size_t>(cap - caps_.begin())];
        if (cap->solver.empty()) return true;
        continue;
      }
      progress_.running(worker, number, solver);
      const auto failure = checker_.failure(solver, instance, &abandon_[worker]);
      progress_.idle(worker);
      const std::lock_guard<std::mutex> guard(lock_);
      if (supervisor_.interrupted() || abandon_[worker]) return false;
      if (failure && failure->timed_out && budget_spent_()) {
        if (number < budget_ended_case_) {
          budget_ended_case_ = number;
          budget_ended = solver + " on case " + std::to_string(number);
        }
        return false;
      }
      if (!failure) continue;
      if (number < first_failure) {
        first_failure = number;
        failing_solver = solver;
        failing_outcome = *failure;
        for (unsigned other = 0; other < workers_; ++other)
          if (current_[other] > number) abandon_[other] = true;
      }
      return true;
    }
    return true;
  }

  const std::string& problem_;
  const Request& request_;
  const std::vector<std::string>& solvers_;
  const Checker& checker_;
  const std::vector<SizeCap>& caps_;
  std::vector<std::atomic<std::uint64_t>>& skipped_;
  Progress& progress_;
  const tooling::Supervisor& supervisor_;
  std::function<bool()> budget_spent_;
  unsigned workers_;
  std::atomic<std::uint64_t> next_case_{1};
  std::mutex lock_;
  std::vector<std::uint64_t> current_;  // each worker's case, under lock_
  std::vector<std::atomic<bool>> abandon_;
  std::uint64_t budget_ended_case_ = std::numeric_limits<std::uint64_t>::max();
};

// What a run of stress keeps of a solver's output, and where it ends one:
// a model's output is one short line.
constexpr std::size_t kept_bytes = 4096;
constexpr long long output_limit_bytes = 64LL << 20;

int stress(const tooling::Invocation& invocation) {
  const std::string& problem = invocation.problem();
  const auto& solvers = tooling::solvers_of(problem);
  tooling::SolverPaths paths(solvers);
  const Request request = parse_request(invocation, paths);
  const std::uint64_t cases = request.cases, seed = request.seed;
  const std::optional<double> budget = request.budget;
  const bool bounded = request.bounded;

  paths.require_executables();
  tooling::Supervisor supervisor(invocation.program());
  tooling::Limits limits;
  limits.timeout_seconds = 10.0;
  limits.kept_bytes = kept_bytes;
  limits.output_bytes = output_limit_bytes;
  const Checker checker(paths, limits);
  tooling::Limits budget_limits = limits;
  if (budget)
    budget_limits.deadline = std::chrono::steady_clock::now() +
                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(*budget));
  const Checker budget_checker(paths, budget_limits);
  const auto budget_spent = [&] {
    return budget_limits.deadline && std::chrono::steady_clock::now() >= *budget_limits.deadline;
  };

  const auto& caps = size_caps(problem);
  std::vector<std::atomic<std::uint64_t>> skipped(caps.size());
  const unsigned workers = request.jobs;
  Progress progress(workers, cases, bounded, budget);
  supervisor.status([&progress] { return progress.describe(); });

  CaseRunner runner{problem, request, solvers, budget_checker, caps, skipped, progress, supervisor, budget_spent,
                    workers};
  runner.run();
  const std::string& failing_solver = runner.failing_solver;
  const std::string& budget_ended = runner.budget_ended;
  const std::uint64_t first_failure = runner.first_failure;
  const tooling::Outcome& failing_outcome = runner.failing_outcome;

  const std::string skips = skip_lines(caps, skipped, solvers.size());
  if (failing_solver.empty()) {
    supervisor.status(nullptr);
    // A budget that ended before any case was judged passed nothing.
    if (budget && progress.done == 0 && !supervisor.interrupted()) {
      supervisor.print(problem + " stress: no case was judged in the " + seconds_given(*budget) +
                       " s budget, so none passed\n" +
                       (budget_ended.empty() ? "" : budget_ended + " was still running when it ended\n") + skips);
      supervisor.finish();
      return supervisor.exit_status(1);
    }
    supervisor.print(passing_summary(problem, request, progress.done, supervisor, solvers.size()) + "\n" + skips);
    supervisor.finish();
    return supervisor.exit_status(0);
  }
  // The failing case is known: said at once, before the shrinking, which may
  // take long for a solver that runs to its time limit.
  supervisor.print(headline(problem, failing_solver, seed, first_failure));
  return shrink_and_report(invocation, request, checker, progress, supervisor, first_failure, failing_solver,
                           failing_outcome);
}

}  // namespace

tooling::Subcommand tooling::stress_subcommand(const std::string& problem) {
  return {"stress", "test every solver against its model on random instances", usage(problem), details(problem),
          {{"cases", true, 0},
           {"seed", true, 0},
           {"max-n", true, 0},
           {"time", true, 0},
           {"jobs", true, 0},
           {"solver", true, 0}},
          stress};
}
