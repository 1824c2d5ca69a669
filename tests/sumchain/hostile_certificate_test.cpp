// Black-box tests of sumchain's check and explain on input made to hurt it: a
// tiny stack under a chain certificate, text that a terminal would act on or
// reorder. Each ends in an answer or in one "PROGRAM: message" line with the
// solvers' statuses, never in a signal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "certificate_files.hpp"
#include "hostile_environments.hpp"
#include "process.hpp"
#include "sanitizers.hpp"
#include "scratch_directory.hpp"
#include "solver_paths.hpp"

namespace {

// ---------------------------------------------------------------------------
// check: one row per situation

TEST(SumchainCheckHostile, EndsInAnAnswerOrOneLine) {
  ScratchDirectory scratch;
  const std::string chain = example("sumchain_small.txt");

  struct Case {
    std::string name;
    std::vector<std::string> arguments;  // after "check"
    std::string input;
    tooling::Limits limits;
    int status;
    std::string out, first_err_line;
  };
  const Environments limits = environments(192 * mib);
  const tooling::Limits &none = limits.none, &small_stack = limits.small_stack;
  const std::vector<Case> cases{
      {"a chain not checked for the greatest",
       {"sumchain", chain,
        scratch.file("chain.json", "{\"problem\": \"sumchain\", \"n\": 5, \"L\": 3, \"R\": 4, \"answer\": 1, \"chain\": [3]}")},
       "", small_stack, 0, "valid: a chain of length 1 (not checked to be the greatest; --optimal checks that)\n", ""},
      // Messages quote certificate text in printable ASCII alone, as JSON
      // escapes it.
      {"a key holding a right-to-left override",
       {"sumchain", chain, scratch.file("override.json", "{\"problem\": \"sumchain\", \"x\xe2\x80\xae" "dilav\" 1}")}, "",
       none, 1, "",
       "sumchain check: certificate, line 1, column 37: expected ':' after the key \"x\\u202edilav\", found '1'"},
      {"a key holding a code point no one has assigned",
       {"sumchain", chain, scratch.file("unassigned.json", "{\"prlbvem@:\xe2\x82\x9eG\" 1}")}, "", none, 1, "",
       "sumchain check: certificate, line 1, column 18: expected ':' after the key \"prlbvem@:\\u209eG\", found '1'"},
      // A fault inside an added field names its path.
      {"a key twice deep in an added array",
       {"sumchain", chain, scratch.file("deep_twice.json", "{\"x\": [1, {\"b\": {\"a\": 1, \"a\": 2}}]}")}, "", none, 1,
       "", "sumchain check: certificate, line 1, column 26: x[1].b: the key \"a\" twice"},
      {"a slip in an added array", {"sumchain", chain, scratch.file("slip.json", "{\"x\": [[1 2]]}")}, "", none, 1, "",
       "sumchain check: certificate, line 1, column 11: expected ']' after an element of x[0], found '2'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef SOLVERS_UNDER_ASAN
    // The sanitizer's runtime needs more than 64 KiB of the caller's stack.
    if (c.limits.stack_soft) continue;
#endif
    std::vector<std::string> arguments{"check"};
    arguments.insert(arguments.end(), c.arguments.begin() + 1, c.arguments.end());
    const auto outcome = tooling::run(solver_path(c.arguments[0]), arguments, c.input, c.limits);
    EXPECT_TRUE(outcome.exited(c.status)) << describe(outcome);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.first_err_line(), c.first_err_line);
    EXPECT_EQ(outcome.err, c.first_err_line.empty() ? "" : c.first_err_line + "\n");
  }
}

// An endless certificate from a pipe ends at its first element that no valid
// certificate of the instance holds, within the memory of the instance's
// certificate, where it would grow until memory ran out (or, skipped, never
// end).
TEST(SumchainCheckHostile, EndsAnEndlessCertificateAtItsFirstFault) {
  struct Case {
    std::string name, prefix, unit, message;
    std::string source = "yes \"$2\"";  // what follows the prefix
  };
  const std::string head = "{\"problem\": \"sumchain\", \"n\": 5, \"L\": 3, \"R\": 4, ";
  const std::vector<Case> cases{
      {"an added string after a wrong L", "{\"problem\": \"sumchain\", \"L\": 2, \"x\": \"", "aaaa",
       "L is 2 in the certificate but 3 in the instance"},
      {"a chain of one position", head + "\"chain\": [", "1,", "chain position 2: 1 does not come after 1"},
      {"a chain that goes on", head + "\"chain\": [1, 2, 4, 5, ", "5,", "chain position 5: 5 does not come after 5"},
      // No more of a string is kept than a valid certificate holds.
      {"a problem's name without end", "{\"problem\": \"", "",
       "the certificate is for \"" + std::string(64, 'a') + "...\", not sumchain", "tr '\\0' a < /dev/zero"},
      {"a key of 64 MiB", "{\"", "", "certificate, line 1, column 67108872: the certificate has no \"problem\"",
       "head -c 67108864 /dev/zero | tr '\\0' a; printf '\": 1}'"},
  };
  const tooling::Limits small_space = environments(64 * mib).small_space;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = tooling::run("/bin/sh",
                                      {"-c", "{ printf '%s' \"$1\"; " + c.source + "; } | exec \"$3\" check \"$4\" -", "sh",
                                       c.prefix, c.unit, solver_path("sumchain"), example("sumchain_small.txt")},
                                      "", small_space);
    EXPECT_TRUE(outcome.exited(1)) << describe(outcome);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "sumchain check: " + c.message + "\n");
  }
}

// ---------------------------------------------------------------------------
// explain: a token of the instance is quoted in printable ASCII alone,
// whatever bytes it holds.

TEST(SumchainExplainHostile, QuotesATokenInPrintableTextAlone) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;  // after "sumchain explain"
    std::string input, first_err_line;
  };
  const std::vector<Case> cases{
      {"a value holding a right-to-left override", {}, "2 0 5\n1 x\xe2\x80\xae" "dilav\n",
       "sumchain explain: value 2: \"x???dilav\" is not a 64-bit integer"},
      {"a value holding a code point no one has assigned", {"--json"}, "2 0 5\n1 prlbvem@:\xe2\x82\x9eG\n",
       "sumchain explain: value 2: \"prlbvem@:???G\" is not a 64-bit integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"explain"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto outcome = tooling::run(solver_path("sumchain"), arguments, c.input);
    EXPECT_TRUE(outcome.exited(1)) << describe(outcome);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.first_err_line + "\n");
  }
}

}  // namespace
