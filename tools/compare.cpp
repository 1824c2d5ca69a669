// compare: runs the four solvers of one problem on instance files and prints
// their answers side by side, with wall time and peak memory of every run.
//
//   bisplit compare [--timeout SECONDS] [--solver NAME=PATH]... FILE...
//   sumchain compare [--timeout SECONDS] [--solver NAME=PATH]... FILE...
// Each run is killed after the time-out
// (default 10 s). Every row where the answers differ is marked, and the mark
// says whether the difference is a stated one, read off the instance itself:
//
//   bisplit   a loop in the instance: the four solvers each answer it their
//             own way; m = 0: bisplit_interval prints 0, the others 1;
//             n above bisplit_dsu_full's or bisplit_interval's table: that
//             solver rejects it
//   sumchain  n >= 1000: sumchain_window's windows miss partners in between,
//             so it may print a smaller length;
//             more values than sumchain_hashed holds, or more distinct values
//             than sumchain_segtree holds: that solver rejects it
//   both      an instance outside the format, where the solvers' readings
//             differ on purpose
//
// A run ended by a signal is never stated. A run that timed out has no answer
// and is left out of the comparison. Exit status: 0 when every difference is
// stated, 1 when some row has another, 2 for bad arguments, a missing solver
// or an instance file that cannot be read. The solvers are found beside
// compare, then on PATH (cli.hpp).

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli.hpp"
#include "models.hpp"
#include "process.hpp"

namespace {

std::string usage(const std::string& problem) {
  return "usage: " + problem + " compare [--timeout SECONDS] [--solver NAME=PATH]... FILE...\n" +
         "Each solver is the binary of its name beside " + problem + ", else the one on PATH.\n";
}

std::string details(const std::string& problem) {
  return "\n"
    "Runs the four solvers on each instance FILE (- for standard input) and prints one row per\n"
    "file: every answer with its wall time and peak memory, then a mark where the\n"
    "answers differ, \"stated: REASON\" for a difference the solvers are meant to\n"
    "have and UNSTATED for any other; a summary line ends the table. A run is\n"
    "killed after SECONDS (default 10). --solver NAME=PATH runs PATH in place of\n"
    "the solver NAME.\n"
    "\n"
    "Exit status: 0 every difference stated; 1 some difference unstated;\n"
    "2 bad arguments, a missing solver or an unreadable FILE.\n"
    "\n"
    "Example: " + problem + " compare instance.txt\n"
    "See " + problem + "-compare(1).\n";
}

// A difference the problem statement leaves to some solvers: on this
// instance `solvers` may give another answer than the rest, within `allowed`.
enum class Allowed {
  any_answer,
  rejection,       // exit 1: the instance is beyond that solver's table
  smaller_answer,  // a chain length below the others', at least 1
};

struct StatedDifference {
  std::string reason;
  std::vector<std::string> solvers;
  Allowed allowed = Allowed::any_answer;
};

// The instance's tokens, read as the solvers read them: whitespace-separated
// decimal integers, an optional sign, nothing after the last needed token.
class InstanceTokens {
 public:
  explicit InstanceTokens(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    text_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // The next token as a 64-bit integer, or a reason why there is none.
  std::optional<std::int64_t> next(const std::string& what, std::string& problem) {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
    if (at_ == text_.size()) {
      problem = "the input ends before " + what;
      return std::nullopt;
    }
    const std::size_t start = at_;
    while (at_ < text_.size() && !is_space(text_[at_])) ++at_;
    std::size_t digits = start;
    if (text_[digits] == '+' && digits + 1 < at_ && text_[digits + 1] != '-') ++digits;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(text_.data() + digits, text_.data() + at_, value);
    if (error != std::errc() || stop != text_.data() + at_) {
      problem = what + " is not a 64-bit integer";
      return std::nullopt;
    }
    return value;
  }

 private:
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

  std::string text_;
  std::size_t at_ = 0;
};

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

std::vector<StatedDifference> bisplit_stated(const std::string& path) {
  InstanceTokens tokens(path);
  std::string problem;
  const auto outside = [&](const std::string& why) {
    return std::vector<StatedDifference>{{"outside the format: " + why, models::bisplit_solvers()}};
  };
  const auto n = tokens.next("n", problem);
  if (!n) return outside(problem);
  const auto m = tokens.next("m", problem);
  if (!m) return outside(problem);
  if (*n < 1 || *n > int32_max) return outside("n is not in 1..2147483647");
  if (*m < 0 || *m > int32_max) return outside("m is not in 0..2147483647");

  bool loop = false;
  for (std::int64_t i = 1; i <= *m; ++i) {
    const std::string edge = "edge " + std::to_string(i);
    const auto u = tokens.next(edge, problem);
    if (!u) return outside(problem);
    const auto v = tokens.next(edge, problem);
    if (!v) return outside(problem);
    if (*u < 1 || *u > *n || *v < 1 || *v > *n) return outside(edge + " has a vertex outside 1..n");
    loop = loop || *u == *v;
  }

  std::vector<StatedDifference> stated;
  if (loop) stated.push_back({"a loop in the instance", models::bisplit_solvers()});
  if (*m == 0) stated.push_back({"m = 0", {"bisplit_interval"}});
  if (*n > 1'000'008) stated.push_back({"n above bisplit_dsu_full's table", {"bisplit_dsu_full"}, Allowed::rejection});
  if (*n > 1'000'011) stated.push_back({"n above bisplit_interval's table", {"bisplit_interval"}, Allowed::rejection});
  return stated;
}

std::vector<StatedDifference> sumchain_stated(const std::string& path) {
  InstanceTokens tokens(path);
  std::string problem;
  const auto outside = [&](const std::string& why) {
    return std::vector<StatedDifference>{{"outside the format: " + why, models::sumchain_solvers()}};
  };
  const auto n = tokens.next("n", problem);
  if (!n) return outside(problem);
  const auto L = tokens.next("L", problem);
  if (!L) return outside(problem);
  const auto R = tokens.next("R", problem);
  if (!R) return outside(problem);
  if (*n < 0 || *n > int32_max) return outside("n is not in 0..2147483647");

  __extension__ using Wide = __int128;
  std::set<std::int64_t> distinct;
  for (std::int64_t i = 1; i <= *n; ++i) {
    const std::string value = "value " + std::to_string(i);
    const auto a = tokens.next(value, problem);
    if (!a) return outside(problem);
    for (const Wide partner : {Wide{*L} - *a, Wide{*R} - *a})
      if (partner < std::numeric_limits<std::int64_t>::min() || partner > std::numeric_limits<std::int64_t>::max())
        return outside("L - a or R - a leaves 64 bits at " + value);
    if (distinct.size() <= 500'010) distinct.insert(*a);
  }

  std::vector<StatedDifference> stated;
  if (*n >= 1000)
    stated.push_back({"n >= 1000, beyond sumchain_window's windows", {"sumchain_window"}, Allowed::smaller_answer});
  if (*n > 500'009) stated.push_back({"n above sumchain_hashed's table", {"sumchain_hashed"}, Allowed::rejection});
  if (distinct.size() > 500'010)
    stated.push_back({"more distinct values than sumchain_segtree's tree", {"sumchain_segtree"}, Allowed::rejection});
  return stated;
}

std::string answer_of(const tooling::Outcome& outcome) {
  if (outcome.timed_out) return "timed out";
  if (!outcome.exited(0)) return "error: " + outcome.status_text();
  const auto first = outcome.out.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "(no output)";
  const auto last = outcome.out.find_last_not_of(" \t\r\n");
  return outcome.out.substr(first, last - first + 1);
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

std::string memory_text(long kib) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kib) / 1024.0);
  return text;
}

struct Row {
  std::string instance;
  std::vector<std::string> answers, times, memories;
  std::string mark;
  bool unstated = false;
};

std::optional<long long> number_in(const std::string& answer) {
  long long value = 0;
  const auto [stop, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
  if (error != std::errc() || stop != answer.data() + answer.size()) return std::nullopt;
  return value;
}

// Fills row.mark: empty when the compared answers agree, else the stated
// reasons, or UNSTATED when the answers that no reason covers disagree, a
// covered answer goes beyond what its reason allows, or a run crashed.
void judge(Row& row, const std::vector<std::string>& solvers, const std::vector<tooling::Outcome>& outcomes,
           const std::vector<StatedDifference>& stated) {
  std::vector<std::string> notes, reasons;
  std::set<std::string> answers, plain_answers;
  std::vector<std::pair<std::string, const StatedDifference*>> only_smaller;  // answer, its reason
  bool crashed = false;
  const auto add_reason = [&](const std::string& reason) {
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(reason);
  };
  for (std::size_t i = 0; i < solvers.size(); ++i) {
    const auto& outcome = outcomes[i];
    const auto& answer = row.answers[i];
    if (outcome.timed_out) {
      notes.push_back(solvers[i] + " timed out");
      continue;
    }
    crashed = crashed || outcome.signalled;
    answers.insert(answer);
    const StatedDifference* covering = nullptr;
    for (const auto& difference : stated) {
      if (std::find(difference.solvers.begin(), difference.solvers.end(), solvers[i]) == difference.solvers.end())
        continue;
      if (difference.allowed == Allowed::smaller_answer || difference.allowed == Allowed::any_answer ||
          outcome.exited(1))
        if (covering == nullptr || covering->allowed == Allowed::smaller_answer) covering = &difference;
    }
    if (covering == nullptr) plain_answers.insert(answer);
    else if (covering->allowed == Allowed::smaller_answer) only_smaller.emplace_back(answer, covering);
    else add_reason(covering->reason);
  }
  for (const auto& [answer, difference] : only_smaller) {
    const auto smaller = number_in(answer);
    const auto plain = plain_answers.size() == 1 ? number_in(*plain_answers.begin()) : std::nullopt;
    if (plain && smaller && *smaller >= 1 && *smaller < *plain) add_reason(difference->reason);
    else if (!plain_answers.empty()) plain_answers.insert(answer);
  }

  std::string mark;
  if (answers.size() > 1 || crashed) {
    row.unstated = crashed || plain_answers.size() > 1;
    if (row.unstated) {
      mark = "UNSTATED";
    } else {
      mark = "stated:";
      for (std::size_t i = 0; i < reasons.size(); ++i) mark += (i ? "; " : " ") + reasons[i];
    }
  }
  for (const auto& note : notes) mark += (mark.empty() ? "" : "; ") + note;
  row.mark = mark;
}

std::string padded(const std::string& text, std::size_t width, bool right = false) {
  const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
  return right ? fill + text : text + fill;
}

void print_table(const std::vector<std::string>& solvers, const std::vector<Row>& rows) {
  std::size_t instance_width = std::string("instance").size();
  for (const auto& row : rows) instance_width = std::max(instance_width, row.instance.size());
  const std::size_t count = solvers.size();
  std::vector<std::size_t> answer_width(count, 0), time_width(count, 0), memory_width(count, 0), cell_width(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (const auto& row : rows) {
      answer_width[i] = std::max(answer_width[i], row.answers[i].size());
      time_width[i] = std::max(time_width[i], row.times[i].size());
      memory_width[i] = std::max(memory_width[i], row.memories[i].size());
    }
    cell_width[i] = std::max(solvers[i].size(), answer_width[i] + 2 + time_width[i] + 2 + memory_width[i]);
  }

  std::string header = padded("instance", instance_width);
  for (std::size_t i = 0; i < count; ++i) header += "   " + padded(solvers[i], cell_width[i]);
  std::printf("%s   difference\n", header.c_str());
  for (const auto& row : rows) {
    std::string line = padded(row.instance, instance_width);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string cell = padded(row.answers[i], answer_width[i]) + "  " +
                               padded(row.times[i], time_width[i], true) + "  " +
                               padded(row.memories[i], memory_width[i], true);
      line += "   " + padded(cell, cell_width[i]);
    }
    line += row.mark.empty() ? "" : "   " + row.mark;
    std::printf("%s\n", line.substr(0, line.find_last_not_of(' ') + 1).c_str());
  }
}

int compare(const tooling::Invocation& invocation) {
  const std::string& problem = invocation.problem();
  const auto& solvers = tooling::solvers_of(problem);
  tooling::SolverPaths paths(solvers);
  tooling::Limits limits;
  limits.timeout_seconds = 10.0;
  for (const auto& [name, value] : invocation.options()) {
    if (name == "timeout") limits.timeout_seconds = tooling::parse_seconds(value, "--timeout");
    else paths.replace(value);
  }
  const std::vector<std::string>& files = invocation.operands();
  if (files.empty()) throw tooling::UsageError("missing the instance files");
  paths.require_executables();

  std::vector<Row> rows;
  std::size_t stated_rows = 0, unstated_rows = 0;
  for (const auto& file : files) {
    const auto stated = problem == "bisplit" ? bisplit_stated(file) : sumchain_stated(file);
    Row row;
    row.instance = file;
    std::vector<tooling::Outcome> outcomes;
    for (const auto& solver : solvers) {
      outcomes.push_back(tooling::run_with_input_file(paths.path(solver), {}, file, limits));
      row.answers.push_back(answer_of(outcomes.back()));
      row.times.push_back(seconds_text(outcomes.back().wall_seconds));
      row.memories.push_back(memory_text(outcomes.back().peak_kib));
    }
    judge(row, solvers, outcomes, stated);
    if (row.unstated) ++unstated_rows;
    else if (row.mark.rfind("stated:", 0) == 0) ++stated_rows;
    rows.push_back(std::move(row));
  }
  print_table(solvers, rows);
  std::printf("%zu instance%s: %zu with a stated difference, %zu with an unstated one\n", rows.size(),
              rows.size() == 1 ? "" : "s", stated_rows, unstated_rows);
  return unstated_rows > 0 ? 1 : 0;
}

}  // namespace

tooling::Subcommand tooling::compare_subcommand(const std::string& problem) {
  return {"compare", "run the four solvers on instance files side by side", usage(problem), details(problem),
          {{"timeout", true, 0}, {"solver", true, 0}}, compare};
}
