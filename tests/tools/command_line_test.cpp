// Black-box tests of the command lines: what every program of the suite says
// about itself (--help and --version answer on standard output with status 0,
// and an argument a program does not take gets the usage on standard error
// and status 2; none of the three reads standard input, which holds an
// instance that a solver would answer, so a solver that ignored its arguments
// would show up as having read it), and the GNU habits of both commands and
// all their subcommands: both option forms, unique prefixes, options in any
// order, "--", "-" for standard input, -h, the close-match message and the
// exit statuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_directory.hpp"

#include "process.hpp"
#include "solver_paths.hpp"

namespace {

const std::string waiting_instance = "3 3\n1 2\n2 3\n3 1\n";

tooling::Outcome run_program(const std::string& program, const std::vector<std::string>& arguments) {
  return tooling::run(solver_path(program), arguments, waiting_instance);
}

std::string describe(const tooling::Outcome& outcome) {
  return outcome.status_text() + ", stdout \"" + outcome.out + "\", stderr \"" + outcome.err + "\", read " +
         std::to_string(outcome.input_read) + " bytes";
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(CommandLine, HelpPrintsTheUsageOnStandardOutput) {
  for (const auto& program : suite_programs()) {
    SCOPED_TRACE(program);
    const auto outcome = run_program(program, {"--help"});
    EXPECT_TRUE(outcome.exited(0)) << describe(outcome);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.input_read, 0) << "--help read standard input";
    EXPECT_NE(first_line(outcome.out).find(program), std::string::npos) << outcome.out;
    ASSERT_FALSE(outcome.out.empty());
    EXPECT_EQ(outcome.out.back(), '\n');
    EXPECT_NE(outcome.out.find("xit status"), std::string::npos) << "no exit statuses in\n" << outcome.out;
  }
}

TEST(CommandLine, VersionPrintsTheNameAndTheSuiteVersion) {
  for (const auto& program : suite_programs()) {
    SCOPED_TRACE(program);
    const auto outcome = run_program(program, {"--version"});
    EXPECT_TRUE(outcome.exited(0)) << describe(outcome);
    EXPECT_EQ(outcome.out, version_line(program));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.input_read, 0) << "--version read standard input";
  }
}

TEST(CommandLine, AnArgumentNotTakenGivesTheUsageOnStandardErrorAndStatus2) {
  const std::vector<std::vector<std::string>> refused{{"--bogus"}, {"-"}, {"-x"}, {"--helpful"}, {"--version=1"}};
  for (const auto& program : suite_programs()) {
    const std::string usage = first_line(run_program(program, {"--help"}).out);
    for (const auto& arguments : refused) {
      SCOPED_TRACE(program + " " + arguments[0]);
      const auto outcome = run_program(program, arguments);
      EXPECT_TRUE(outcome.exited(2)) << describe(outcome);
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.input_read, 0) << "read standard input despite a refused argument";
      EXPECT_FALSE(usage.empty());
      EXPECT_NE(outcome.err.find(usage), std::string::npos) << "no usage \"" << usage << "\" in\n" << outcome.err;
    }
  }
}

// ---------------------------------------------------------------------------
// The two commands and their subcommands

const std::string triangles = "3 6\n1 2\n2 3\n3 1\n1 2\n2 3\n3 1\n";
const std::string small_chain = "5 3 4\n1 2 3 1 2\n";
const std::string small_chain_json =
    "{\"problem\": \"sumchain\", \"n\": 5, \"L\": 3, \"R\": 4, \"answer\": 4, \"chain\": [1, 2, 4, 5]}\n";

tooling::Outcome run_command(const std::vector<std::string>& words, const std::string& input = "") {
  tooling::Limits limits;
  limits.timeout_seconds = 120;
  const std::vector<std::string> arguments(words.begin() + 1, words.end());
  return tooling::run(solver_path(words.front()), arguments, input, limits);
}

TEST(CommandLine, EveryOptionFormOrderAndStandardInputGivesTheSameRun) {
  ScratchDirectory scratch;
  const std::string graph = scratch.file("triangles.txt", triangles);
  const std::string chain = scratch.file("chain.txt", small_chain);
  const std::string certificate = scratch.file("chain.json", small_chain_json);
  struct Case {
    std::vector<std::string> reference;
    std::vector<std::vector<std::string>> same;  // each gives the reference's bytes and status
    std::string input;                            // for every run
  };
  const std::vector<Case> cases{
      {{"bisplit", "gen", "random", "--n", "5", "--m", "4", "--seed", "3"},
       {{"bisplit", "gen", "random", "--n=5", "--m=4", "--seed=3"},
        {"bisplit", "gen", "--seed", "3", "random", "--m=4", "--n", "5"},
        {"bisplit", "gen", "--n", "5", "--m", "4", "--se", "3", "--", "random"}},
       ""},
      {{"sumchain", "gen", "random", "--n", "4", "--L", "-3", "--R", "3", "--min", "-2", "--max", "2"},
       {{"sumchain", "gen", "--L=-3", "--R=3", "--min=-2", "--max=2", "random", "--n=4"},
        {"sumchain", "gen", "--max", "2", "--min", "-2", "--R", "3", "--L", "-3", "--n", "4", "--", "random"}},
       ""},
      {{"bisplit", "explain", "--json", graph},
       {{"bisplit", "explain", graph, "--json"}, {"bisplit", "explain", "--js", "-"}, {"bisplit", "explain", "--json"},
        {"bisplit", "explain", "--json", "--", "-"}},
       triangles},
      {{"bisplit", "explain", "--dot", "--block", "2", graph},
       {{"bisplit", "explain", "--block=2", graph, "--dot"}, {"bisplit", "explain", "-", "--dot", "--block", "2"}},
       triangles},
      {{"sumchain", "explain", chain},
       {{"sumchain", "explain", "-"}, {"sumchain", "explain"}, {"sumchain", "explain", "--", chain}},
       small_chain},
      {{"sumchain", "check", "--optimal", chain, certificate},
       {{"sumchain", "check", chain, certificate, "--optimal"}, {"sumchain", "check", chain, "--opt", "-"},
        {"sumchain", "check", "--optimal", "-", certificate}},
       small_chain_json},
      {{"sumchain", "stress", "--cases", "20", "--seed", "5"},
       {{"sumchain", "stress", "--cases=20", "--seed=5"}, {"sumchain", "stress", "--seed", "5", "--cases", "20"}},
       ""},
  };
  for (const auto& c : cases) {
    const auto reference = run_command(c.reference, c.input);
    SCOPED_TRACE(::testing::PrintToString(c.reference));
    EXPECT_TRUE(reference.exited(0) && reference.err.empty()) << describe(reference);
    EXPECT_FALSE(reference.out.empty());
    for (const auto& words : c.same) {
      SCOPED_TRACE(::testing::PrintToString(words));
      // A "-" certificate or instance takes the case's input; the other
      // file then keeps its own.
      const std::string& input = words[1] == "check" && words.back() == "-" ? small_chain_json
                                 : words[1] == "check"                      ? small_chain
                                                                            : c.input;
      const auto outcome = run_command(words, input);
      EXPECT_TRUE(outcome.exited(0) && outcome.err.empty()) << describe(outcome);
      EXPECT_EQ(outcome.out, reference.out);
    }
  }
}

TEST(CommandLine, HelpAndVersionOfBothCommandsAndEverySubcommand) {
  for (const std::string command : {"bisplit", "sumchain"}) {
    const auto help = run_command({command, "--help"});
    EXPECT_TRUE(help.exited(0)) << describe(help);
    EXPECT_EQ(first_line(help.out), "usage: " + command + " SUBCOMMAND [OPTION]... [ARGUMENT]...");
    for (const auto& subcommand : suite_subcommands())
      EXPECT_NE(help.out.find("\n  " + subcommand + " "), std::string::npos) << "no " << subcommand << " in\n" << help.out;
    for (const auto& solver : suite_programs())
      if (solver.rfind(command + "_", 0) == 0) {
        EXPECT_NE(help.out.find("\n  " + solver + " "), std::string::npos) << "no " << solver << " in\n" << help.out;
      }
    for (const std::vector<std::string>& same : {std::vector<std::string>{command, "-h"}, {command, "help"}, {command, "--he"}}) {
      SCOPED_TRACE(::testing::PrintToString(same));
      EXPECT_EQ(run_command(same).out, help.out);
    }
    EXPECT_EQ(run_command({command, "--version"}).out, version_line(command));

    for (const auto& subcommand : suite_subcommands()) {
      SCOPED_TRACE(command + " " + subcommand);
      const auto sub_help = run_command({command, subcommand, "--help"});
      EXPECT_TRUE(sub_help.exited(0) && sub_help.err.empty()) << describe(sub_help);
      EXPECT_EQ(first_line(sub_help.out).rfind("usage: " + command + " " + subcommand + " ", 0), 0U) << sub_help.out;
      EXPECT_NE(sub_help.out.find("xit status"), std::string::npos) << sub_help.out;
      EXPECT_NE(sub_help.out.find(command + "-" + subcommand + "(1)"), std::string::npos) << "no page named in\n"
                                                                                            << sub_help.out;
      EXPECT_EQ(run_command({command, subcommand, "-h"}).out, sub_help.out);
      EXPECT_EQ(run_command({command, "help", subcommand}).out, sub_help.out);
      // Help comes first, whatever else the line holds.
      EXPECT_EQ(run_command({command, subcommand, "x", "--help", "y"}).out, sub_help.out);
      const auto version = run_command({command, subcommand, "--version"});
      EXPECT_TRUE(version.exited(0)) << describe(version);
      EXPECT_EQ(version.out, version_line(command));
    }
  }
}

TEST(CommandLine, UsageErrorsNameTheProblemAndTheCloseOptionAndExit2) {
  struct Case {
    std::vector<std::string> words;
    std::string first_err_line;
  };
  const std::vector<Case> cases{
      {{"bisplit"}, "bisplit: missing the subcommand"},
      {{"bisplit", "chek"}, "bisplit: unknown subcommand \"chek\" (did you mean \"check\"?)"},
      {{"sumchain", "generate"}, "sumchain: unknown subcommand \"generate\" (gen, compare, stress, explain or check)"},
      {{"sumchain", "help", "stres"}, "sumchain: unknown subcommand \"stres\" (did you mean \"stress\"?)"},
      {{"bisplit", "--verison"}, "bisplit: unknown option \"--verison\" (did you mean \"--version\"?)"},
      {{"bisplit", "-x"}, "bisplit: unknown option \"-x\""},
      {{"bisplit", "gen", "random", "--n", "3", "--m", "2", "--seeds", "4"},
       "bisplit gen: unknown option \"--seeds\" (did you mean \"--seed\"?)"},
      {{"sumchain", "gen", "random", "--n", "3", "--m", "3"}, "sumchain gen: option \"--m\" is ambiguous (--min, --max)"},
      {{"sumchain", "gen", "random", "--n"}, "sumchain gen: option \"--n\" needs a value"},
      {{"bisplit", "compare", "--timeot", "3", "x.txt"},
       "bisplit compare: unknown option \"--timeot\" (did you mean \"--timeout\"?)"},
      {{"bisplit", "stress", "--s", "3"}, "bisplit stress: option \"--s\" is ambiguous (--seed, --solver)"},
      {{"sumchain", "stress", "--max-m", "3"}, "sumchain stress: unknown option \"--max-m\" (did you mean \"--max-n\"?)"},
      {{"bisplit", "explain", "--json=yes"}, "bisplit explain: option \"--json\" takes no value"},
      {{"bisplit", "explain", "--blok", "2"}, "bisplit explain: unknown option \"--blok\" (did you mean \"--block\"?)"},
      {{"sumchain", "explain", "--dot"}, "sumchain explain: unknown option \"--dot\""},
      {{"sumchain", "check", "--optimall", "a", "b"},
       "sumchain check: unknown option \"--optimall\" (did you mean \"--optimal\"?)"},
      {{"sumchain", "check", "-", "-"}, "sumchain check: INSTANCE and CERTIFICATE cannot both be standard input"},
      {{"bisplit_dsu", "--hlep"}, "bisplit_dsu: unknown option \"--hlep\" (did you mean \"--help\"?)"},
      {{"sumchain_window", "-"}, "sumchain_window: unexpected argument \"-\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto outcome = run_command(c.words, waiting_instance);
    EXPECT_TRUE(outcome.exited(2)) << describe(outcome);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.input_read, 0) << "read standard input despite a usage error";
    EXPECT_EQ(outcome.first_err_line(), c.first_err_line);
    EXPECT_NE(outcome.err.find("\nusage: " + c.words[0]), std::string::npos) << outcome.err;
  }
}

TEST(CommandLine, ExitStatusesSaySuccessFindingOrBadArguments) {
  ScratchDirectory scratch;
  const std::string graph = scratch.file("triangles.txt", triangles);
  const std::string forged = scratch.file("forged.json", "{\"problem\": \"bisplit\"}");
  const std::string wrong = scratch.file("wrong.sh", "#!/bin/sh\necho 7\n", true);
  struct Case {
    std::vector<std::string> words;
    int status;
  };
  const std::vector<Case> cases{
      {{"bisplit", "compare", graph}, 0},
      {{"bisplit", "compare", "--solver", "bisplit_dsu=" + wrong, graph}, 1},
      {{"bisplit", "check", graph, forged}, 1},
      {{"bisplit", "explain", scratch.file("bad.txt", "3 2\n1 2\n2 9\n")}, 1},
      {{"bisplit", "explain", scratch.path("absent.txt")}, 2},
      {{"bisplit", "check", graph}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto outcome = run_command(c.words);
    EXPECT_TRUE(outcome.exited(c.status)) << describe(outcome);
  }
}

}  // namespace
