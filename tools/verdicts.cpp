/*
 * Turns the outcome of each solver's run into a Run and decides how the runs of one instance
 * compare. run_of reduces an outcome to trimmed output, status and at most one exceeded limit, and
 * sets a first verdict from that limit. judge then leaves out runs over a limit, sorts the others
 * by whether a stated difference covers them, marks the row and has give_verdicts settle the rest.
 * All comparison goes through Run::key, so runs that end with the same error status match just as
 * equal outputs do.
 */
#include "verdicts.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

namespace tooling::comparison {
namespace {

// The whole text must be one decimal number that fits: "12" gives 12, while "12 7", "+5", an empty
// text or an overflowing one give none.
std::optional<long long> number_in(const std::string& answer) {
  long long value = 0;
  const auto [stop, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
  if (error != std::errc() || stop != answer.data() + answer.size()) return std::nullopt;
  return value;
}

bool allows(Allowed allowed, const Run& run) {
  switch (allowed) {
    case Allowed::any_outcome: return !run.signalled;
    // A rejection is exit status 1 exactly; no kind of difference accepts a run ended by a signal.
    case Allowed::rejection: return run.exited(1);
    case Allowed::any_answer:
    case Allowed::smaller_answer: return run.exited(0);
  }
  return false;
}

// The stated difference that lets `run` give its outcome, preferring one that
// allows any answer over one that allows only a smaller one; null when none
// does.
const StatedDifference* covering_difference(const std::vector<StatedDifference>& stated, const Run& run) {
  const StatedDifference* covering = nullptr;
  for (const auto& difference : stated) {
    const bool names_solver =
        std::find(difference.solvers.begin(), difference.solvers.end(), run.solver) != difference.solvers.end();
    if (!names_solver || !allows(difference.allowed, run)) continue;
    // Once a difference that allows more than a smaller answer is found it stays; among several
    // that allow only a smaller one, the last wins. The pointer leads into `stated`, which must
    // outlive it.
    if (covering == nullptr || covering->allowed == Allowed::smaller_answer) covering = &difference;
  }
  return covering;
}

// The answer most of `answers` give, when one is given more often than any
// other.
std::optional<std::string> most_given(const std::vector<std::string>& answers) {
  std::map<std::string, std::size_t> counts;
  for (const auto& answer : answers) ++counts[answer];
  std::optional<std::string> most;
  std::size_t highest = 0;
  bool tied = false;
  for (const auto& [answer, count] : counts) {
    if (count > highest) {
      most = answer;
      highest = count;
      // A higher count clears an earlier tie, so counts 1, 1, 2 still have a winner, while 2, 2, 1
      // have none.
      tied = false;
    } else if (count == highest) {
      tied = true;
    }
  }
  if (tied) return std::nullopt;
  return most;
}

// Each compared run's verdict once the runs are sorted: a plain run agrees
// with the answer most plain runs give, or differs; a covered run agrees with
// that answer (with the one most covered runs give when no run is plain), or
// when all runs are `alike`, and is stated otherwise; a smaller one is stated.
void give_verdicts(const std::vector<Run*>& plain_runs, const std::vector<Run*>& covered_runs,
                   const std::vector<Run*>& smaller_runs, bool alike) {
  std::vector<std::string> given;
  given.reserve(plain_runs.size() + covered_runs.size());
  for (const Run* run : plain_runs) given.push_back(run->key());
  // Covered runs choose the reference only when no run is plain, and only those that exited with
  // 0, so a permitted rejection never becomes the answer others are held to.
  if (given.empty())
    for (const Run* run : covered_runs)
      if (run->exited(0)) given.push_back(run->key());
  const auto reference = most_given(given);
  for (Run* run : plain_runs)
    run->verdict = reference && run->key() == *reference ? Verdict::agrees : Verdict::differs;
  for (Run* run : covered_runs)
    run->verdict =
        alike || (reference && run->exited(0) && run->key() == *reference) ? Verdict::agrees : Verdict::stated;
  for (Run* run : smaller_runs) run->verdict = Verdict::stated;
}

}  // namespace

const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::agrees: return "agrees";
    case Verdict::stated: return "stated";
    case Verdict::differs: return "differs";
    case Verdict::time_limit: return "time limit";
    case Verdict::memory_limit: return "memory limit";
    case Verdict::output_limit: return "output limit";
    case Verdict::failed: return "failed";
  }
  return "";
}


Run run_of(const std::string& solver, const tooling::Outcome& outcome, const RunLimits& limits) {
  Run run;
  run.solver = solver;
  const auto first = outcome.out.find_first_not_of(" \t\r\n");
  run.output_whole = outcome.out_whole();
  // Output of white space alone leaves `output` empty. When the output was cut, only its front is
  // trimmed, since the end of the kept part is not the real end.
  if (first != std::string::npos)
    run.output = run.output_whole ? outcome.out.substr(first, outcome.out.find_last_not_of(" \t\r\n") - first + 1)
                                  : outcome.out.substr(first);
  run.output_bytes = outcome.trimmed_bytes;
  run.output_digest = outcome.trimmed_digest;
  run.message = outcome.first_err_line();
  run.signalled = outcome.signalled;
  run.code = outcome.signalled ? outcome.signal : outcome.exit_code;
  run.wall_seconds = outcome.wall_seconds;
  run.cpu_seconds = outcome.cpu_seconds;
  run.peak_kib = outcome.peak_kib;
  // Over the limit that ended the run, or else the one it went beyond.
  run.over_output = outcome.output_exceeded && !outcome.timed_out && !outcome.memory_exceeded;
  // The three flags depend on each other and must be set in this order. A run that finished by
  // itself but went beyond both memory and processor time counts as over memory only.
  run.over_memory = !outcome.timed_out && !run.over_output &&
                    (outcome.memory_exceeded || (limits.kib && outcome.peak_kib > *limits.kib));
  run.over_time =
      outcome.timed_out || (!run.over_memory && !run.over_output && outcome.cpu_seconds > limits.seconds);
  if (run.over_time) run.verdict = Verdict::time_limit;
  if (run.over_memory) run.verdict = Verdict::memory_limit;
  if (run.over_output) run.verdict = Verdict::output_limit;
  return run;
}

std::string Run::answer() const {
  if (over_time || over_output) return "killed";
  // A run that went over the memory limit yet exited with 0 still shows its answer.
  if (over_memory && !exited(0)) return "killed";
  if (!exited(0)) return "error: " + status_text();
  if (output_bytes == 0) return "(no output)";
  return output_whole ? output : output + "... (" + std::to_string(output_bytes) + " bytes)";
}

std::string Run::key() const {
  if (!exited(0) || output_whole) return answer();
  // Holds a space, 16 hexadecimal digits and the terminating null, 18 bytes in all.
  char digest[24];
  std::snprintf(digest, sizeof digest, " %016llx", static_cast<unsigned long long>(output_digest));
  return answer() + digest;
}

void judge(Row& row, const std::vector<StatedDifference>& stated) {
  std::vector<std::string> reasons;
  std::set<std::string> answers, plain_answers;
  // These pointers lead into row.runs, which must not grow or shrink until the verdicts are given.
  std::vector<Run*> plain_runs, covered_runs, smaller_runs;
  std::vector<std::pair<Run*, const StatedDifference*>> only_smaller;
  const auto add_reason = [&](const std::string& reason) {
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(reason);
  };
  bool failed = false;
  for (auto& run : row.runs) {
    // Runs over a limit keep the verdict run_of gave them and count neither as an answer nor as a
    // failure.
    if (!run.compared()) continue;
    const std::string answer = run.key();
    answers.insert(answer);
    const StatedDifference* covering = covering_difference(stated, run);
    if (covering == nullptr && !run.exited(0)) {
      failed = true;
      run.verdict = Verdict::failed;
    }
    if (covering == nullptr) {
      // An uncovered failure adds its error text here too, but joins none of the run lists, so
      // give_verdicts leaves its verdict alone.
      plain_answers.insert(answer);
      if (run.exited(0)) plain_runs.push_back(&run);
    } else if (covering->allowed == Allowed::smaller_answer) {
      only_smaller.emplace_back(&run, covering);
    } else {
      add_reason(covering->reason);
      covered_runs.push_back(&run);
    }
  }
  // These wait for a second pass because the plain answer they must stay below is known only once
  // every run has been sorted.
  for (const auto& [run, difference] : only_smaller) {
    const std::string answer = run->key();
    const auto smaller = number_in(answer);
    const auto plain = plain_answers.size() == 1 ? number_in(*plain_answers.begin()) : std::nullopt;
    // With a single plain answer of 12, a 9 is stated; a 12 joins the plain runs and agrees; a 0
    // or a 15 joins them as a second plain answer, which makes the row unstated.
    if (plain && smaller && *smaller >= 1 && *smaller < *plain) {
      add_reason(difference->reason);
      smaller_runs.push_back(run);
    } else if (!plain_answers.empty()) {
      plain_answers.insert(answer);
      plain_runs.push_back(run);
    } else {
      covered_runs.push_back(run);
    }
  }

  // An uncovered failure marks the row even when all runs fail alike. Otherwise mark and unstated
  // are left untouched, so the row should arrive with their defaults.
  if (answers.size() > 1 || failed) {
    row.unstated = failed || plain_answers.size() > 1;
    if (row.unstated) {
      row.mark = "UNSTATED";
    } else {
      row.mark = "stated:";
      for (std::size_t i = 0; i < reasons.size(); ++i) row.mark += (i ? "; " : " ") + reasons[i];
    }
  }

  // Runs that all behave alike agree, whatever a reason would allow them.
  give_verdicts(plain_runs, covered_runs, smaller_runs, answers.size() == 1 && !failed);
}

}  // namespace tooling::comparison
