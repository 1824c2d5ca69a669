// Black-box tests of sumchain's explain and check subcommands: the exact text
// and certificate of the README's example, of sums beyond 64 bits and of
// n = 0; the steps sumchain_window misses beyond 999 values, as explain names
// them; certificates of seeded random instances that check accepts and whose
// answers agree with the brute-force model, up to 1,500 values; the chain
// explain picks among equally long ones; and a table of tampered
// certificates that check must reject, each with its message, beside the
// chains and layouts it accepts.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "certificate_files.hpp"
#include "certificate_runs.hpp"
#include "certified/rng.hpp"
#include "certified/sumchain/model.hpp"
#include "instance_text.hpp"
#include "process.hpp"
#include "scratch_directory.hpp"

namespace {

// Exactly what explain prints with --json for the small example, final newline included. It is
// both an expected output and the valid certificate the tampering tests edit by substring, so a
// change to its spacing or field order must be carried into their search strings too.
const std::string sumchain_small_json =
    "{\"problem\": \"sumchain\", \"n\": 5, \"L\": 3, \"R\": 4, \"answer\": 4, \"chain\": [1, 2, 4, 5]}\n";

// ---------------------------------------------------------------------------
// Exact output

TEST(SumchainExplain, SmallInTextAndJson) {
  const auto text = run("explain", {"sumchain", example("sumchain_small.txt")});
  EXPECT_TRUE(text.exited(0) && text.err.empty()) << describe(text);
  // The example's values are 1 2 3 1 2. Positions 1, 3, 4, 5 also form a chain of length 4, with
  // sums 4, 4 and 3, so this text pins which of the equally long chains is shown, not just the
  // length. Length 5 is impossible because 2 + 3 = 5 exceeds R.
  EXPECT_EQ(text.out,
            "sumchain: 5 values, L = 3, R = 4\n"
            "answer: 4, the greatest chain length; one chain that has it:\n"
            "  position 1, value 1\n"
            "  position 2, value 2, sum with the one before 3\n"
            "  position 4, value 1, sum with the one before 3\n"
            "  position 5, value 2, sum with the one before 3\n");
  const auto json = run("explain", {"sumchain", "--json", example("sumchain_small.txt")});
  EXPECT_TRUE(json.exited(0) && json.err.empty()) << describe(json);
  EXPECT_EQ(json.out, sumchain_small_json);

  // Sums beyond 64 bits are never formed: the chain of two values whose sum
  // is 6 * 10^9 + 1 is found and shown exactly.
  const auto wide = run("explain", {"sumchain"}, "2 6000000001 6000000001\n3000000000 3000000001\n");
  // Both values are already past the signed 32-bit maximum, and L = R leaves a single acceptable
  // sum. A sum off by one would break the pair and turn the answer into 1.
  EXPECT_EQ(wide.out,
            "sumchain: 2 values, L = 6000000001, R = 6000000001\n"
            "answer: 2, the greatest chain length; one chain that has it:\n"
            "  position 1, value 3000000000\n"
            "  position 2, value 3000000001, sum with the one before 6000000001\n")
      << describe(wide);
}

// n = 0 has the chain length 0. check accepts its certificate.
TEST(SumchainExplain, EmptySequence) {
  // Each row carries one instance through the whole round trip: the two outputs explain must give
  // for it, then the line check must print for the JSON form.
  struct Case {
    std::string problem, instance, text, json, verdict;
  };
  const std::vector<Case> cases{
      {"sumchain", "0 1 2\n", "sumchain: 0 values, L = 1, R = 2\nanswer: 0 (no values)\n",
       "{\"problem\": \"sumchain\", \"n\": 0, \"L\": 1, \"R\": 2, \"answer\": 0, \"chain\": []}\n",
       "valid: a chain of length 0, the greatest\n"},
  };
  ScratchDirectory scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instance);
    const auto text = run("explain", {c.problem}, c.instance);
    EXPECT_TRUE(text.exited(0) && text.err.empty()) << describe(text);
    EXPECT_EQ(text.out, c.text);
    const auto json = run("explain", {c.problem, "--json"}, c.instance);
    EXPECT_TRUE(json.exited(0) && json.err.empty()) << describe(json);
    EXPECT_EQ(json.out, c.json);
    std::vector<std::string> arguments{c.problem};
    arguments.push_back("--optimal");
    arguments.push_back(scratch.file("instance.txt", c.instance));
    // The certificate is the output just captured, not the expected string, so check judges what
    // explain really wrote. Options come before the two files, and the instance before the
    // certificate.
    arguments.push_back(scratch.file("certificate.json", json.out));
    const auto verdict = run("check", arguments);
    EXPECT_TRUE(verdict.exited(0) && verdict.err.empty()) << describe(verdict);
    EXPECT_EQ(verdict.out, c.verdict);
  }
}

// Beyond 999 values sumchain_window misses a step from the middle; the text
// names it.
TEST(SumchainExplain, NamesTheStepsOutsideTheWindowsOfSumchainWindow) {
  std::string values;
  // Only 5 and -5 sum to 0; every pair with a 1000000000 in it is far off. The longest chain is
  // therefore the single step from 500 to 1000, and no other chain of that length could hide the
  // missed step. The std::string operand is what makes + a concatenation, since the conditional
  // yields a plain char pointer.
  for (int p = 1; p <= 1000; ++p) values += (p == 500 ? "5" : p == 1000 ? "-5" : "1000000000") + std::string(" ");
  const auto far = run("explain", {"sumchain"}, "1000 0 0\n" + values + "\n");
  EXPECT_TRUE(far.exited(0)) << describe(far);
  EXPECT_EQ(far.out,
            "sumchain: 1000 values, L = 0, R = 0\n"
            "answer: 2, the greatest chain length; one chain that has it:\n"
            "  position 500, value 5\n"
            "  position 1000, value -5, sum with the one before 0\n"
            "sumchain_window (exact only for n <= 999) may print less: 1 step of this chain lies outside its windows: "
            "position 500 to 1000\n");

  // Neighbours always sum to 3, which is both L and R, so the chain takes all 1000 positions and
  // each of its steps goes to the next position. This is the opposite case to the one above: n is
  // past 999, yet no step is missed.
  std::string alternating;
  for (int p = 1; p <= 1000; ++p) alternating += p % 2 ? "1 " : "2 ";
  const auto near = run("explain", {"sumchain"}, "1000 3 3\n" + alternating + "\n");
  EXPECT_TRUE(near.exited(0)) << describe(near);
  EXPECT_NE(near.out.find("answer: 1000,"), std::string::npos) << near.out.substr(0, 200);
  // The text form shortens a long chain: 1000 positions less the 980 left out makes 20 listed.
  // Searching for fragments avoids spelling those out, while the joined string still fixes that
  // the window line follows the shortened list directly.
  EXPECT_NE(near.out.find("  ... (980 more positions; --json lists them all)\n"
                          "sumchain_window (exact only for n <= 999) sees every step of this chain\n"),
            std::string::npos)
      << near.out;
}

// ---------------------------------------------------------------------------
// Certificates of random instances: check accepts them, and the answers are
// the model's (the longest chain).

TEST(SumchainExplainAndCheck, RandomCertificatesAreValidAndLongest) {
  // One directory serves all seeds. Each round writes instance.txt and certificate.json again
  // under the same names, so a round must write its files before it reads them.
  ScratchDirectory scratch;
  for (std::uint64_t seed = 1; seed <= 150; ++seed) {
    certified::Rng rng(seed);
    certified::sumchain::Instance instance;
    const auto n = rng.below(30);
    // The narrow spread packs values into -3..3, which gives many repeats and many equally long
    // chains; the wide one makes fitting pairs rarer.
    const std::int64_t spread = rng.one_in(4) ? 3 : 20;
    for (std::uint64_t i = 0; i < n; ++i) instance.values.push_back(rng.between(-spread, spread));
    instance.L = rng.between(-spread, spread);
    // The offset may be negative, so R can lie below L. With L = 3 and R = 1, for instance, no sum
    // fits and the longest chain of a non-empty sequence is a single value.
    instance.R = instance.L + rng.between(-2, 2 * spread);
    const std::string text = tooling::to_text(instance);
    SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + text);
    const auto json = run("explain", {"sumchain", "--json"}, text);
    // This one is an ASSERT because the steps after it take the answer and the certificate from
    // this output.
    ASSERT_TRUE(json.exited(0) && json.err.empty()) << describe(json);
    // The model confirms only the length. The check run that follows confirms the positions, so a
    // right answer printed with a broken chain still fails.
    EXPECT_EQ(answer_of(json.out), std::to_string(certified::sumchain::model_answer("sumchain_segtree", instance)));
    const auto verdict = run("check", {"sumchain", "--optimal", scratch.file("instance.txt", text),
                                       scratch.file("certificate.json", json.out)});
    EXPECT_TRUE(verdict.exited(0) && verdict.err.empty()) << describe(verdict) << "\n" << json.out;
    // Reads the instance.txt written for check just above, which also covers explain reading a
    // named file instead of standard input. Only success is required here, as the exact wording is
    // pinned by the tests above.
    const auto text_form = run("explain", {"sumchain", scratch.path("instance.txt")});
    EXPECT_TRUE(text_form.exited(0) && text_form.err.empty()) << describe(text_form);
  }
}

// Longer random instances, where the range maxima of both explain and check
// span several levels: explain's answer is the model's, check accepts its
// certificate, and under --optimal check rejects the chain cut short by one
// position, naming the model's length. Values of 62 bits make keys that do
// not fit beside their positions.
TEST(SumchainExplainAndCheck, LongerRandomInstancesAgreeWithTheModel) {
  struct Shape {
    std::string name;
    std::int64_t spread, window;
  };
  const std::vector<Shape> shapes{
      {"few distinct values", 4, 3},
      {"hundreds of distinct values", 300, 60},
      {"nearly all distinct", 1000000000, 100000000},
      {"62-bit values", std::int64_t{1} << 62, std::int64_t{1} << 59},
  };
  ScratchDirectory scratch;
  for (const auto& shape : shapes) {
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
      certified::Rng rng(seed);
      certified::sumchain::Instance instance;
      const auto n = 200 + rng.below(1300);
      for (std::uint64_t i = 0; i < n; ++i) instance.values.push_back(rng.between(-shape.spread, shape.spread));
      instance.L = rng.between(-shape.window, shape.window);
      instance.R = instance.L + rng.between(0, 2 * shape.window);
      const std::string text = tooling::to_text(instance);
      SCOPED_TRACE(shape.name + ", seed " + std::to_string(seed) + ", n = " + std::to_string(n));
      const auto json = run("explain", {"sumchain", "--json"}, text);
      ASSERT_TRUE(json.exited(0) && json.err.empty()) << describe(json);
      const std::string longest = std::to_string(certified::sumchain::model_answer("sumchain_segtree", instance));
      ASSERT_EQ(answer_of(json.out), longest);
      const std::string instance_file = scratch.file("instance.txt", text);
      const auto verdict = run("check", {"sumchain", "--optimal", instance_file, scratch.file("certificate.json", json.out)});
      EXPECT_TRUE(verdict.exited(0) && verdict.err.empty()) << describe(verdict);
      EXPECT_EQ(verdict.out, "valid: a chain of length " + longest + ", the greatest\n");

      // The same chain without its last position.
      const std::size_t last = json.out.rfind(", ");
      ASSERT_NE(last, std::string::npos) << json.out;
      std::string shorter = json.out.substr(0, last) + "]}\n";
      const std::string cut = std::to_string(std::stoll(longest) - 1);
      shorter = replaced(shorter, "\"answer\": " + longest, "\"answer\": " + cut);
      const auto rejected = run("check", {"sumchain", "--optimal", instance_file, scratch.file("shorter.json", shorter)});
      EXPECT_TRUE(rejected.exited(1) && rejected.out.empty()) << describe(rejected);
      EXPECT_EQ(rejected.err,
                "sumchain check: the chain has length " + cut + ", but the longest chain has length " + longest + "\n");
    }
  }
}

// Among equally long chains explain writes the one its range maximum picks:
// a window's pieces from the bottom of the tree up, the left one first at
// each level, the earliest position of a piece's longest chain. These
// certificates are those of every earlier version, and none of them is the
// chain of the earliest longest partner.
TEST(SumchainExplain, KeepsItsChoiceAmongEquallyLongChains) {
  struct Case {
    std::string name;
    std::int64_t L, R;
    std::vector<std::int64_t> values;
    std::string certificate;
  };
  const auto values_of = [](int n, auto value) {
    std::vector<std::int64_t> values;
    values.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) values.push_back(value(i));
    return values;
  };
  const std::int64_t half_range = std::int64_t{1} << 61;
  const std::vector<Case> cases{
      // Position 4 may follow 1, 2 or 3, each a chain of one: the piece of
      // value -5 is the left one of its level.
      {"the left piece before the right one", -2, 2, {-2, -5, -3, 4, -4},
       "{\"problem\": \"sumchain\", \"n\": 5, \"L\": -2, \"R\": 2, \"answer\": 3, \"chain\": [2, 4, 5]}\n"},
      {"600 distinct values, ties at every level of the tree", -40, 40,
       values_of(600, [](int i) { return std::int64_t{(i * 37) % 601 - 300}; }),
       "{\"problem\": \"sumchain\", \"n\": 600, \"L\": -40, \"R\": 40, \"answer\": 77, \"chain\": [4, 15, 19, 31, 37, "
       "46, 54, 61, 72, 76, 89, 91, 106, 108, 121, 124, 137, 141, 154, 156, 170, 172, 187, 188, 203, 204, 205, 219, "
       "221, 235, 237, 252, 253, 268, 269, 270, 284, 286, 300, 302, 317, 318, 333, 334, 335, 349, 351, 365, 369, "
       "381, 385, 396, 401, 414, 416, 430, 432, 447, 448, 463, 464, 479, 481, 495, 497, 512, 514, 527, 530, 543, "
       "547, 559, 563, 577, 578, 593, 594]}\n"},
      {"nine values repeated", -2, 2, values_of(30, [](int i) { return std::int64_t{(i * i * 3 + i) % 9 - 4}; }),
       "{\"problem\": \"sumchain\", \"n\": 30, \"L\": -2, \"R\": 2, \"answer\": 17, \"chain\": [2, 3, 4, 7, 9, 11, "
       "12, 13, 16, 18, 20, 21, 22, 25, 27, 29, 30]}\n"},
      {"large distinct values of both signs", -8000024, 8000024,
       values_of(30, [&](int i) { return (i % 2 ? 1 : -1) * (half_range - (i * 7 % 30) * std::int64_t{1000003}); }),
       "{\"problem\": \"sumchain\", \"n\": 30, \"L\": -8000024, \"R\": 8000024, \"answer\": 6, \"chain\": [1, 10, 11, "
       "16, 17, 18]}\n"},
  };
  ScratchDirectory scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = tooling::to_text(certified::sumchain::Instance{c.L, c.R, c.values});
    const auto json = run("explain", {"sumchain", "--json"}, text);
    EXPECT_TRUE(json.exited(0) && json.err.empty()) << describe(json);
    EXPECT_EQ(json.out, c.certificate);
    const auto verdict = run("check", {"sumchain", "--optimal", scratch.file("instance.txt", text),
                                       scratch.file("certificate.json", json.out)});
    EXPECT_TRUE(verdict.exited(0) && verdict.err.empty()) << describe(verdict);
  }
}

// ---------------------------------------------------------------------------
// Tampered certificates: each changes one thing of a valid certificate, and
// check names that first violation.

TEST(SumchainCheck, RejectsTamperedCertificatesWithTheirFirstViolation) {
  struct Case {
    std::string name, problem, instance, certificate;
    std::vector<std::string> options;
    std::string message;
  };
  const std::string chain = read_file(example("sumchain_small.txt"));
  // Builds a row by swapping one substring of the valid certificate while the instance stays the
  // same, so the message can only come from that edit. The `from` text has to occur in
  // sumchain_small_json as spelled there.
  const auto sumchain = [&](const std::string& name, const std::string& from, const std::string& to,
                            std::vector<std::string> options, const std::string& message) {
    return Case{name, "sumchain", chain, replaced(sumchain_small_json, from, to), std::move(options), message};
  };
  // Several rows break two rules, or only just one, to fix the order of judging. In [1, 3, 5] with
  // answer 2, the sum 3 + 2 = 5 is named before the count. In [1, 2, 2, 4, 5] the repeated 2 would
  // pass the sum test, 2 + 2 = 4, so the order rule alone must stop it. Answer 6 fails against n =
  // 5 at once, whereas 5 is in range and fails only when the chain turns out to have 4 positions.
  const std::vector<Case> cases{
      sumchain("chain step out of [L, R]", "[1, 2, 4, 5]", "[1, 2, 3, 4]", {},
               "check: chain position 3: values 2 (position 2) and 3 (position 3) sum to 5, outside [3, 4]"),
      sumchain("decreasing position", "[1, 2, 4, 5]", "[2, 1, 4, 5]", {}, "check: chain position 2: 1 does not come after 2"),
      sumchain("position outside 1..n", "[1, 2, 4, 5]", "[1, 2, 4, 6]", {}, "check: chain position 4: 6 is outside 1..5"),
      sumchain("length that is not the answer", "\"answer\": 4", "\"answer\": 5", {},
               "check: answer is 5 but the chain has 4 positions"),
      sumchain("not the greatest under --optimal", "\"answer\": 4, \"chain\": [1, 2, 4, 5]",
               "\"answer\": 3, \"chain\": [1, 2, 4]", {"--optimal"},
               "check: the chain has length 3, but the longest chain has length 4"),
      sumchain("empty chain", "\"answer\": 4, \"chain\": [1, 2, 4, 5]", "\"answer\": 0, \"chain\": []", {},
               "check: the chain is empty, but any one of the 5 values is a chain"),
      sumchain("wrong bound", "\"R\": 4", "\"R\": 5", {}, "check: R is 5 in the certificate but 4 in the instance"),
      // Judged as each value ends: the first fault in reading order is named.
      sumchain("a wrong L, then a syntax slip", "\"L\": 3, \"R\": 4,", "\"L\": 2, \"R\": 4 x", {},
               "check: L is 2 in the certificate but 3 in the instance"),
      sumchain("an answer beyond n", "\"answer\": 4", "\"answer\": 6", {}, "check: answer: 6 is outside 0..5"),
      sumchain("a step out of [L, R], then a wrong count", "\"answer\": 4, \"chain\": [1, 2, 4, 5]",
               "\"answer\": 2, \"chain\": [1, 3, 5]", {},
               "check: chain position 3: values 3 (position 3) and 2 (position 5) sum to 5, outside [3, 4]"),
      sumchain("a position twice", "[1, 2, 4, 5]", "[1, 2, 2, 4, 5]", {}, "check: chain position 3: 2 does not come after 2"),
  };
  ScratchDirectory scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.certificate);
    std::vector<std::string> arguments{c.problem};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(scratch.file("instance.txt", c.instance));
    arguments.push_back(scratch.file("certificate.json", c.certificate));
    const auto verdict = run("check", arguments);
    EXPECT_TRUE(verdict.exited(1) && verdict.out.empty()) << describe(verdict);
    // The whole error output is compared, so check must stop at the first violation: a second
    // message or a usage text would fail the row. Exit status 1 means a rejected certificate,
    // unlike 2 for a bad command line.
    EXPECT_EQ(verdict.err, c.problem + " " + c.message + "\n");
  }

  // The same chain is a valid one without --optimal, and any layout of the
  // JSON, with fields added, is read the same.
  const auto shorter = run("check", {"sumchain", scratch.file("instance.txt", chain),
                                     scratch.file("certificate.json", replaced(sumchain_small_json,
                                                                               "\"answer\": 4, \"chain\": [1, 2, 4, 5]",
                                                                               "\"answer\": 3, \"chain\": [1, 2, 4]"))});
  // This is the certificate that --optimal refused in the table. Without the option the chain is
  // valid, and the output has to say that its length was not compared with the greatest.
  EXPECT_TRUE(shorter.exited(0)) << describe(shorter);
  EXPECT_EQ(shorter.out, "valid: a chain of length 3 (not checked to be the greatest; --optimal checks that)\n");
  // The instance file is the one written for the run above. Here the chain comes before n, L, R
  // and the answer, so its positions cannot be judged by fields already read. The tab and line
  // breaks between tokens are real bytes, while the doubled backslashes leave JSON escapes inside
  // the extra string.
  const auto laid_out = run("check", {"sumchain", "--optimal", scratch.path("instance.txt"),
                                      scratch.file("certificate.json",
                                                   "\t{ \"chain\" :\n[ 1 ,2,\r\n4, 5 ] , \"answer\":4,\"extra\": "
                                                   "{\"a\": [true, false, null, -1.5e3, \"\\u00e9\\n\"]},"
                                                   "\"R\":4,\"L\":3,\"n\":5,\"problem\":\"sumchain\"}\n\n")});
  EXPECT_TRUE(laid_out.exited(0)) << describe(laid_out);
  EXPECT_EQ(laid_out.out, "valid: a chain of length 4, the greatest\n");
}

// ---------------------------------------------------------------------------
// Command lines and unreadable input

TEST(SumchainExplainAndCheck, BadArgumentsUnreadableFilesAndBadInstances) {
  ScratchDirectory scratch;
  const std::string instance = scratch.file("instance.txt", read_file(example("sumchain_small.txt")));
  const std::string hard_link = scratch.path("linked.txt"), symbolic_link = scratch.path("symbolic.txt");
  ASSERT_EQ(::link(instance.c_str(), hard_link.c_str()), 0);
  // A symbolic link keeps its target as text and resolves it from its own directory, so this
  // relies on the scratch path being absolute. Together with the hard link it gives two names that
  // differ as strings but reach one file, which comparing paths would not notice.
  ASSERT_EQ(::symlink(instance.c_str(), symbolic_link.c_str()), 0);
  struct Case {
    std::string tool;
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string first_err_line;
  };
  // Status 2 is for a wrong command line, 1 for an instance that is read and refused. In the range
  // row, L is the least signed 64-bit number and the value is 1, so L - value falls one below what
  // the type holds.
  const std::vector<Case> cases{
      {"explain", {"sumchain", "--dot"}, "", 2, "sumchain explain: unknown option \"--dot\""},
      {"explain", {"sumchain"}, "-2 0 0\n", 1, "sumchain explain: n is negative (-2)"},
      {"explain", {"sumchain"}, "1 -9223372036854775808 0\n1\n", 1,
       "sumchain explain: value 1: L - value is outside the signed 64-bit range"},
      // One file under two names would be read as the instance and then as
      // an empty certificate.
      {"check", {"sumchain", "-", "/dev/stdin"}, read_file(example("sumchain_small.txt")), 2,
       "sumchain check: INSTANCE and CERTIFICATE are one file"},
      {"check", {"sumchain", instance, hard_link}, "", 2,
       "sumchain check: INSTANCE and CERTIFICATE are one file"},
      {"check", {"sumchain", symbolic_link, instance}, "", 2,
       "sumchain check: INSTANCE and CERTIFICATE are one file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto outcome = run(c.tool, c.arguments, c.input);
    EXPECT_TRUE(outcome.exited(c.status) && outcome.out.empty()) << describe(outcome);
    // Only the first line is compared, because a command-line error goes on with the usage text.
    EXPECT_EQ(outcome.first_err_line(), c.first_err_line);
    if (c.status == 2 && c.first_err_line.find("cannot read") == std::string::npos) {
      // The leading newline requires the usage to start a line of its own after the message. The
      // expected text takes the problem from the first argument, so every row with status 2 must
      // put it there.
      EXPECT_NE(outcome.err.find("\nusage: " + c.arguments[0] + " " + c.tool), std::string::npos) << outcome.err;
    }
  }
}

}  // namespace
