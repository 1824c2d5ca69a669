// Black-box tests of what every program of the suite says about itself:
// --help and --version answer on standard output with status 0, and an
// argument a program does not take gets the usage on standard error and
// status 2. None of the three reads standard input, which holds an instance
// that a solver would answer, so a solver that ignored its arguments would
// show up as having read it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
