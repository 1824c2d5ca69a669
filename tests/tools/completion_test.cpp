// Black-box tests of the bash completion of bisplit and sumchain. bash
// sources the project's script (after bash-completion's own file where it is
// installed, and once without it, through the script's fallback to plain
// compgen), is handed a command line split into words as readline splits
// it, calls the function that `complete -p` names for the command and
// prints what it offers. A table pins the offers of each situation for both
// problems; a second test holds the script to the real commands: every
// option in a subcommand's usage, every family of gen and every solver name
// the command lists is offered; a third installs the suite and lets
// bash-completion load the installed copies on demand, by each command's
// name.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "process.hpp"
#include "scratch_directory.hpp"
#include "solver_paths.hpp"

namespace {

#ifndef COMPLETION_SCRIPT
#error "COMPLETION_SCRIPT must name the bash completion script of the two commands"
#endif

const std::string bash_completion_file = "/usr/share/bash-completion/bash_completion";

// Sets up the completion of the command line and its words and prints
// COMPREPLY one per line. The helpers are "none", "bash-completion" (its
// file, then the script), or "loaded-from:DIR": bash-completion's file and
// no script, which bash-completion's on-demand loader then finds by the
// command's name in DIR/completions. A status of 3 to 7 names the step that
// failed.
const std::string driver = R"(
helpers=$1 script=$2 directory=$3 line=$4
shift 4
COMP_LINE=$line
COMP_POINT=${#line}
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
if [[ $helpers == loaded-from:* ]]; then
    export BASH_COMPLETION_USER_DIR=${helpers#loaded-from:}
fi
if [[ $helpers != none ]]; then
    source /usr/share/bash-completion/bash_completion || exit 3
    declare -F _init_completion >/dev/null || exit 3
fi
if [[ $helpers == loaded-from:* ]]; then
    loader=$(complete -p -D) || exit 4
    [[ $loader =~ -F\ ([^ ]+) ]] || exit 4
    "${BASH_REMATCH[1]}" "${COMP_WORDS[0]}"
else
    source "$script" || exit 4
fi
cd "$directory" || exit 5
registered=$(complete -p "${COMP_WORDS[0]##*/}") || exit 6
[[ $registered =~ -F\ ([^ ]+) ]] || exit 7
"${BASH_REMATCH[1]}" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}"
)";

// The words readline makes of `line`, the cursor at its end: blanks separate
// words, and a run of "=" (one of bash's word breaks) is a word of its own;
// after a final blank the word being completed is empty.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  const auto finish = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') {
      finish();
    } else if (c == '=') {
      if (word.find_first_not_of('=') != std::string::npos) finish();
      word += c;
      if (i + 1 == line.size() || line[i + 1] != '=') finish();
    } else {
      word += c;
    }
  }
  finish();
  if (line.empty() || line.back() == ' ') words.emplace_back();
  return words;
}

std::string describe(const tooling::Outcome& outcome) {
  return outcome.status_text() + ", stdout \"" + outcome.out + "\", stderr \"" + outcome.err + "\"";
}

// The helpers a completion can run with: bash-completion's, where installed,
// and none.
std::vector<std::string> helper_sets() {
  std::vector<std::string> sets{"none"};
  if (::access(bash_completion_file.c_str(), R_OK) == 0) sets.push_back("bash-completion");
  return sets;
}

// What the completion offers for `line` in `directory`, sorted as bash shows
// it; a failure of bash itself fails the test.
std::vector<std::string> offers(const std::string& helpers, const std::string& directory, const std::string& line) {
  std::vector<std::string> arguments{"--norc", "--noprofile", "-c", driver, "completion-test", helpers,
                                     COMPLETION_SCRIPT, directory, line};
  for (const auto& word : words_of(line)) arguments.push_back(word);
  tooling::Limits limits;
  limits.timeout_seconds = 30;
  const auto outcome = tooling::run("/bin/bash", arguments, "", limits);
  EXPECT_TRUE(outcome.exited(0)) << describe(outcome);
  EXPECT_EQ(outcome.err, "");
  std::vector<std::string> offered;
  std::istringstream lines(outcome.out);
  for (std::string offer; std::getline(lines, offer);) offered.push_back(offer);
  std::sort(offered.begin(), offered.end());
  return offered;
}

std::vector<std::string> sorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

struct Case {
  const char* situation;
  const char* line;
  std::vector<std::string> offered;
};

const std::vector<std::string> all_files{"-dash.txt", "runs", "triangles.json", "triangles.txt", "values.txt"};
const std::vector<std::string> triangle_files{"triangles.json", "triangles.txt"};
const std::vector<std::string> none{};

const std::vector<Case> cases{
    {"every subcommand and help", "bisplit ", {"check", "compare", "explain", "gen", "help", "stress"}},
    {"subcommands by prefix", "sumchain c", {"check", "compare"}},
    {"the command's own options", "bisplit -", {"--help", "--version", "-h"}},
    {"help takes a subcommand", "bisplit help e", {"explain"}},
    {"help takes a subcommand, help or a solver", "bisplit help ",
     {"bisplit_dsu", "bisplit_dsu_full", "bisplit_interval", "bisplit_recheck", "check", "compare", "explain", "gen",
      "help", "stress"}},
    {"a solver after help", "sumchain help sumchain_s", {"sumchain_segtree"}},
    {"--help takes what help takes", "bisplit --help e", {"explain"}},
    {"-h takes what help takes", "sumchain -h sumchain_w", {"sumchain_window"}},
    {"help takes only one", "bisplit help gen ", none},
    {"--help takes only one", "bisplit --help gen ", none},
    {"an unknown subcommand", "bisplit gne --", none},
    {"a command named by its path", "./build/release/bin/sumchain st", {"stress"}},

    {"bisplit gen's options", "bisplit gen --", {"--help", "--m", "--n", "--seed", "--version"}},
    {"sumchain gen's options", "sumchain gen --",
     {"--L", "--R", "--help", "--max", "--min", "--n", "--seed", "--version"}},
    {"options by prefix", "sumchain gen --m", {"--max", "--min"}},
    {"bisplit gen's families", "bisplit gen ", {"bipartite", "chain", "loops", "path", "random", "triangles"}},
    {"sumchain gen's families", "sumchain gen ", {"equal", "extreme", "far-pair", "random"}},
    {"a family after options", "bisplit gen --n 5 --seed=3 t", {"triangles"}},
    {"a family after an abbreviated option", "bisplit gen --se 3 c", {"chain"}},
    {"one family only", "bisplit gen chain ", none},
    {"no value for a number", "bisplit gen --n ", none},
    {"no value for an abbreviated number option", "bisplit gen --se ", none},
    {"no value for a number after =", "sumchain gen --min=", none},
    {"a negative number is a value", "sumchain gen --L -", none},

    {"compare's options", "bisplit compare --",
     {"--format", "--help", "--jobs", "--memory-limit", "--skip", "--solver", "--solvers", "--time-limit", "--timeout",
      "--version"}},
    {"compare's files", "bisplit compare ", all_files},
    {"compare's files by prefix", "sumchain compare values.txt tri", triangle_files},
    {"after --, a file that looks like an option", "bisplit compare -- -", {"-dash.txt"}},
    {"no value for the time-out", "sumchain compare --timeout ", none},
    {"bisplit solver names", "bisplit compare --solver ",
     {"bisplit_dsu=", "bisplit_dsu_full=", "bisplit_interval=", "bisplit_recheck="}},
    {"sumchain solver names", "sumchain compare --solver ",
     {"sumchain_bounds=", "sumchain_hashed=", "sumchain_segtree=", "sumchain_window="}},
    {"a solver name after --solver=", "sumchain stress --solver=sumchain_w", {"sumchain_window="}},
    {"solver names after --solver=", "sumchain compare --solver=",
     {"sumchain_bounds=", "sumchain_hashed=", "sumchain_segtree=", "sumchain_window="}},
    {"compare's --solvers", "bisplit compare --solvers ",
     {"bisplit_dsu", "bisplit_dsu_full", "bisplit_interval", "bisplit_recheck"}},
    {"a list's next solver, none it names", "bisplit compare --solvers bisplit_dsu,",
     {"bisplit_dsu,bisplit_dsu_full", "bisplit_dsu,bisplit_interval", "bisplit_dsu,bisplit_recheck"}},
    {"a list's next solver by prefix, after --skip=", "sumchain compare --skip=sumchain_segtree,sumchain_",
     {"sumchain_segtree,sumchain_bounds", "sumchain_segtree,sumchain_hashed", "sumchain_segtree,sumchain_window"}},
    {"a list that names every solver",
     "bisplit compare --skip bisplit_interval,bisplit_dsu_full,bisplit_dsu,bisplit_recheck,", none},
    {"a solver's path", "bisplit compare --solver bisplit_dsu=tri", triangle_files},
    {"any file as a solver's path", "bisplit compare --solver bisplit_dsu=", all_files},
    {"a solver's path after --solver=", "bisplit stress --solver=bisplit_dsu=tri", triangle_files},

    {"stress's options", "bisplit stress --",
     {"--cases", "--help", "--jobs", "--max-n", "--seed", "--solver", "--time", "--version"}},
    {"stress takes no files", "sumchain stress ", none},
    {"no value for the jobs", "bisplit compare --jobs ", none},
    {"no value for the time budget", "sumchain stress --time ", none},

    {"bisplit explain's options", "bisplit explain --", {"--block", "--dot", "--help", "--json", "--stream", "--version"}},
    {"sumchain explain's options", "sumchain explain --", {"--help", "--json", "--version"}},
    {"explain's file", "bisplit explain --dot v", {"values.txt"}},
    {"explain takes one file", "sumchain explain values.txt ", none},
    {"no value for the block", "bisplit explain --dot --block ", none},
    {"no value for a flag", "bisplit explain --json=", none},

    {"bisplit check refuses --optimal", "bisplit check --", {"--help", "--stream", "--version"}},
    {"sumchain check's options", "sumchain check --", {"--help", "--optimal", "--version"}},
    {"check's second file", "sumchain check --optimal values.txt tri", triangle_files},
    {"check takes two files", "bisplit check values.txt triangles.json ", none},
};

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"-dash.txt", "triangles.json", "triangles.txt", "values.txt"}) scratch_.file(name, "");
    std::filesystem::create_directory(scratch_.path("runs"));
  }
  ScratchDirectory scratch_{"completion-test"};
};

TEST_F(Completion, OffersWhatEachSituationTakes) {
  for (const auto& helpers : helper_sets()) {
    for (const auto& each : cases) {
      SCOPED_TRACE(helpers + " helpers, " + each.situation + ": \"" + each.line + "\"");
      EXPECT_EQ(offers(helpers, scratch_.path(""), each.line), sorted(each.offered));
    }
  }
}

// Every --option named in a usage line.
std::vector<std::string> options_in(const std::string& usage) {
  std::vector<std::string> options;
  for (auto start = usage.find("--"); start != std::string::npos; start = usage.find("--", start + 2)) {
    auto end = start + 2;
    while (end < usage.size() && (std::isalpha(static_cast<unsigned char>(usage[end])) || usage[end] == '-')) ++end;
    if (end > start + 2) options.push_back(usage.substr(start, end - start));
    start = end - 2;
  }
  return options;
}

// The words of the line of `text` that starts with `label`, after it.
std::vector<std::string> listed_after(const std::string& text, const std::string& label) {
  const auto start = text.find(label);
  if (start == std::string::npos) return {};
  std::istringstream line(text.substr(start + label.size(), text.find('\n', start) - start - label.size()));
  std::vector<std::string> words;
  for (std::string word; line >> word;) words.push_back(word);
  return words;
}

bool contains(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

TEST_F(Completion, OffersEveryOptionFamilyAndSolverTheCommandsName) {
  const std::string directory = scratch_.path("");
  for (const std::string problem : {"bisplit", "sumchain"}) {
    for (const auto& subcommand : suite_subcommands()) {
      SCOPED_TRACE(problem + " " + subcommand);
      const auto help = tooling::run(solver_path(problem), {subcommand, "--help"}, "");
      ASSERT_TRUE(help.exited(0)) << describe(help);
      const std::string usage = help.out.substr(0, help.out.find('\n'));
      const auto offered = offers("none", directory, problem + " " + subcommand + " -");
      for (const auto& option : options_in(usage)) EXPECT_TRUE(contains(offered, option)) << option << " in " << usage;
      for (const char* always : {"-h", "--help", "--version"}) EXPECT_TRUE(contains(offered, always)) << always;
      if (subcommand == "gen") {
        EXPECT_EQ(offers("none", directory, problem + " gen "), sorted(listed_after(help.out, "families:")));
      }
    }
    const auto help = tooling::run(solver_path(problem), {"--help"}, "");
    ASSERT_TRUE(help.exited(0)) << describe(help);
    std::vector<std::string> solvers;
    std::istringstream lines(help.out.substr(help.out.find("\nSolvers")));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  " + problem + "_", 0) == 0) solvers.push_back(line.substr(2, line.find(' ', 2) - 2) + "=");
    }
    EXPECT_EQ(solvers.size(), 4U) << help.out;
    EXPECT_EQ(offers("none", directory, problem + " compare --solver "), sorted(solvers));
  }
}

TEST_F(Completion, InstalledUnderEachCommandsNameItIsLoadedOnDemand) {
  if (::access(bash_completion_file.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << bash_completion_file;
  const std::string prefix = scratch_.path("prefix");
  const auto installed = tooling::run(
      CMAKE_PROGRAM, {"--install", SUITE_BUILD_DIR, "--prefix", prefix, "--component", SUITE_COMPONENT}, "");
  ASSERT_TRUE(installed.exited(0)) << describe(installed);
  const std::string loaded_from = "loaded-from:" + prefix + "/share/bash-completion";
  EXPECT_EQ(offers(loaded_from, scratch_.path(""), "bisplit gen "),
            sorted({"bipartite", "chain", "loops", "path", "random", "triangles"}));
  EXPECT_EQ(offers(loaded_from, scratch_.path(""), "sumchain check --"),
            sorted({"--help", "--optimal", "--version"}));
}

}  // namespace
