// The runs of compare and their verdicts: what is kept of one run, and how the
// runs of one instance are judged against each other and the stated
// differences (stated.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "process.hpp"
#include "stated.hpp"

namespace tooling::comparison {

enum class Verdict { agrees, stated, differs, time_limit, memory_limit, output_limit, failed };
constexpr std::size_t verdict_count = 7;

const char* verdict_name(Verdict verdict);

// What compare keeps of one run: the outcome without the output it has read,
// which would count in the next solver's peak.
struct Run {
  std::string solver;
  // Standard output without the white space around it, as far as it was
  // kept: all of it when `output_whole`; else its first bytes, and its length
  // and digest tell it from others.
  std::string output;
  bool output_whole = true;
  long long output_bytes = 0;
  std::uint64_t output_digest = 0;
  std::string message;  // the first line of standard error
  bool signalled = false;
  int code = -1;  // the exit status or the signal
  bool over_time = false, over_memory = false, over_output = false;
  double wall_seconds = 0.0, cpu_seconds = 0.0;
  long peak_kib = 0;
  Verdict verdict = Verdict::agrees;

  bool exited(int status) const { return !signalled && code == status; }
  bool compared() const { return !over_time && !over_memory && !over_output; }
  std::string status_text() const { return (signalled ? "signal " : "exit ") + std::to_string(code); }
  // The answer as the report gives it: an output not kept whole is its first
  // bytes and "... (N bytes)".
  std::string answer() const;
  // What the runs are compared by: the answer, and for an output not kept
  // whole its digest too.
  std::string key() const;
};

struct RunLimits {
  double seconds = 10.0;
  std::optional<long> kib;
};

Run run_of(const std::string& solver, const tooling::Outcome& outcome, const RunLimits& limits);

struct Row {
  std::string instance;
  std::vector<Run> runs;
  std::string mark;
  bool unstated = false;
};

// Fills row.mark: empty when the compared runs all give the same answer or
// fail alike (they then all agree), else the stated
// reasons, or UNSTATED when the answers that no reason covers disagree, a
// covered answer goes beyond what its reason allows, or a run failed where no
// reason allows it. Then each run's verdict: a run that no reason covers
// agrees with the answer most such runs give, or differs (every one of them
// when no answer is given most); a covered run agrees with that answer, or
// with the one most runs give when every run is covered, or is stated.
void judge(Row& row, const std::vector<StatedDifference>& stated);

}  // namespace tooling::comparison
