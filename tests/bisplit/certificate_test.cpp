// Black-box tests of bisplit's explain and check subcommands: the exact text
// and certificate of the README's example and of the cases outside a number
// answer (loops, m = 0); numbers of every length as explain writes them;
// certificates of seeded random instances that check accepts and whose
// answers agree with the brute-force model; a table of tampered certificates
// that check must reject, each with its message, and one of integers of every
// length and form as check reads them, wherever they lie; the Graphviz
// drawing rendered by the real `dot`; and a certificate of a million edges.

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "certificate_files.hpp"
#include "certificate_runs.hpp"
#include "certified/bisplit/model.hpp"
#include "certified/rng.hpp"
#include "instance_text.hpp"
#include "process.hpp"
#include "sanitizers.hpp"
#include "scratch_directory.hpp"

namespace {

// ---------------------------------------------------------------------------
// Exact output

TEST(BisplitExplain, TwoTrianglesInTextAndJson) {
  // Edge 3 (3 1) ends block 1 because vertices 1 and 3 both have colour 1 there, as edges 1 and 2
  // force. Block 2 colours afresh from edge 3, giving 3:1 1:0 2:1, and edge 5 (2 3) meets the same
  // clash. Two cuts make three blocks.
  const auto text = run("explain", {"bisplit", example("two_triangles.txt")});
  EXPECT_TRUE(text.exited(0) && text.err.empty()) << describe(text);
  EXPECT_EQ(text.out,
            "bisplit: 3 vertices, 6 edges\n"
            "answer: 3 blocks, the fewest\n"
            "each cut is forced: the edges from the first of its block to the cut edge hold an odd cycle,\n"
            "and these ranges do not overlap, so every split needs at least 2 cuts\n"
            "block 1: edges 1..2, 3 vertices coloured 1:1 2:0 3:1\n"
            "  cut at edge 3 (3 1): odd cycle of 3 edges, 3 - 2 - 1 - 3, edges 2, 1, 3\n"
            "block 2: edges 3..4, 3 vertices coloured 3:1 1:0 2:1\n"
            "  cut at edge 5 (2 3): odd cycle of 3 edges, 2 - 1 - 3 - 2, edges 4, 3, 5\n"
            "block 3: edges 5..6, 3 vertices coloured 2:1 3:0 1:1\n");

  // Standard input and FILE give the same bytes.
  const auto json = run("explain", {"bisplit", "--json"}, read_file(example("two_triangles.txt")));
  EXPECT_TRUE(json.exited(0) && json.err.empty()) << describe(json);
  // The comparison is byte for byte, final newline included, so a change in the writer's spacing
  // or key order has to be carried into the constant and into the columns that the rejection tests
  // expect.
  EXPECT_EQ(json.out, two_triangles_json);
}

// Loops leave no split (answer null, exit 0); m = 0 has zero blocks. check
// accepts each of these certificates.
TEST(BisplitExplain, LoopsAndEmptyEdgeSequence) {
  // `instance` is used twice, as the standard input of `explain` and as the file given to `check`.
  // `text`, `json` and `verdict` are the complete outputs expected of the two forms of `explain`
  // and of `check`.
  struct Case {
    std::string problem, instance, text, json, verdict;
  };
  // The first two cases differ in the number of loops, so that both the singular and the plural
  // wording are pinned. The last is a cycle of four edges: its colours alternate 1, 0, 1, 0 and
  // edge 4 (4 1) joins unlike ones, so one block holds everything and no cut is needed.
  const std::vector<Case> cases{
      {"bisplit", "3 4\n1 2\n2 2\n2 3\n3 3\n",
       "bisplit: 3 vertices, 4 edges\n"
       "answer: none (no split exists: a loop, u = u, lies in no bipartite block)\n"
       "2 loops: edge 2 (2 2), edge 4 (3 3)\n",
       "{\"problem\": \"bisplit\", \"n\": 3, \"m\": 4, \"answer\": null, \"loops\": [2, 4], \"blocks\": [], \"cuts\": []}\n",
       "valid: no split exists; every loop is named (2 loops)\n"},
      {"bisplit", "1 1\n1 1\n",
       "bisplit: 1 vertex, 1 edge\n"
       "answer: none (no split exists: a loop, u = u, lies in no bipartite block)\n"
       "1 loop: edge 1 (1 1)\n",
       "{\"problem\": \"bisplit\", \"n\": 1, \"m\": 1, \"answer\": null, \"loops\": [1], \"blocks\": [], \"cuts\": []}\n",
       "valid: no split exists; every loop is named (1 loop)\n"},
      {"bisplit", "4 0\n", "bisplit: 4 vertices, 0 edges\nanswer: 0 blocks (no edges)\n",
       "{\"problem\": \"bisplit\", \"n\": 4, \"m\": 0, \"answer\": 0, \"loops\": [], \"blocks\": [], \"cuts\": []}\n",
       "valid: 0 blocks (no edges)\n"},
      {"bisplit", "4 4\n1 2\n2 3\n3 4\n4 1\n",
       "bisplit: 4 vertices, 4 edges\nanswer: 1 block, the fewest\nblock 1: edges 1..4, 4 vertices coloured 1:1 2:0 3:1 4:0\n",
       "{\"problem\": \"bisplit\", \"n\": 4, \"m\": 4, \"answer\": 1, \"loops\": [], \"blocks\": [{\"first\": 1, \"last\": 4, "
       "\"colouring\": [[1, 1], [2, 0], [3, 1], [4, 0]]}], \"cuts\": []}\n",
       "valid: 1 block, the fewest (0 forced cuts)\n"},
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
    // `check` takes the instance before the certificate, so the order of these calls matters. The
    // certificate is the output just produced rather than the expected string, which ties the two
    // tools together. Each case reuses the two file names, so a later case relies on its files
    // replacing the earlier ones.
    std::vector<std::string> arguments{c.problem};
    arguments.push_back(scratch.file("instance.txt", c.instance));
    arguments.push_back(scratch.file("certificate.json", json.out));
    const auto verdict = run("check", arguments);
    EXPECT_TRUE(verdict.exited(0) && verdict.err.empty()) << describe(verdict);
    EXPECT_EQ(verdict.out, c.verdict);
  }
}

// Vertex numbers of every length from 1 to 10 digits, as the certificate
// writes them: a path through them, closed into a triangle by its last edge.
TEST(BisplitExplain, WritesNumbersOfEveryLength) {
  // Edges 1 to 9 form the path 9, 98, 987 and on to 2147483647, whose colours alternate from 1.
  // Edge 10 joins 9 and 987, both of colour 1, and so opens a second block. Its odd cycle is 9 -
  // 98 - 987 over edges 1, 2 and 10.
  const std::string instance =
      "2147483647 10\n9 98\n98 987\n987 9876\n9876 98765\n98765 987654\n987654 9876543\n9876543 98765432\n"
      "98765432 987654321\n987654321 2147483647\n9 987\n";
  const auto json = run("explain", {"bisplit", "--json"}, instance);
  EXPECT_TRUE(json.exited(0) && json.err.empty()) << describe(json);
  // n is the largest signed 32-bit integer, yet the colourings name just the vertices that the
  // edges of the block touch: ten in the first block and two in the second.
  EXPECT_EQ(json.out,
            "{\"problem\": \"bisplit\", \"n\": 2147483647, \"m\": 10, \"answer\": 2, \"loops\": [], \"blocks\": ["
            "{\"first\": 1, \"last\": 9, \"colouring\": [[9, 1], [98, 0], [987, 1], [9876, 0], [98765, 1], "
            "[987654, 0], [9876543, 1], [98765432, 0], [987654321, 1], [2147483647, 0]]}, "
            "{\"first\": 10, \"last\": 10, \"colouring\": [[9, 1], [987, 0]]}], "
            "\"cuts\": [{\"edge\": 10, \"walk\": {\"vertices\": [9, 98, 987], \"edges\": [1, 2, 10]}}]}\n");
  ScratchDirectory scratch;
  const auto verdict =
      run("check", {"bisplit", scratch.file("instance.txt", instance), scratch.file("certificate.json", json.out)});
  EXPECT_TRUE(verdict.exited(0)) << describe(verdict);
  EXPECT_EQ(verdict.out, "valid: 2 blocks, the fewest (1 forced cut)\n");
}

// ---------------------------------------------------------------------------
// Certificates of random instances: check accepts them, and the answers are
// the model's (the greedy count away from loops).

TEST(BisplitExplainAndCheck, RandomCertificatesAreValidAndOptimal) {
  ScratchDirectory scratch;
  // The seed alone determines the instance, and the trace below prints both, so a failing case can
  // be repeated by itself.
  for (std::uint64_t seed = 1; seed <= 150; ++seed) {
    certified::Rng rng(seed);
    certified::bisplit::Instance instance;
    instance.n = static_cast<int>(rng.between(1, 9));
    // The count may come out as 0, which is why the expected answer below has a case of its own
    // for an instance without edges.
    const auto m = rng.below(40);
    const bool with_loops = rng.one_in(5);
    for (std::uint64_t i = 0; i < m; ++i) {
      const int u = static_cast<int>(rng.between(1, instance.n));
      int v = static_cast<int>(rng.between(1, instance.n));
      // Moves v to the next vertex, wrapping at n: with n = 9, u = 4 gives 5 and u = 9 gives 1.
      // With n = 1 the result is 1 again, so a loop can remain even when `with_loops` is false.
      if (u == v && !with_loops) v = u % instance.n + 1;
      instance.edges.emplace_back(u, v);
    }
    const std::string text = tooling::to_text(instance);
    SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + text);
    const auto json = run("explain", {"bisplit", "--json"}, text);
    ASSERT_TRUE(json.exited(0) && json.err.empty()) << describe(json);

    bool has_loop = false;
    // Looks at the edges themselves rather than at `with_loops`: that flag only permits loops, so
    // an instance may have none with it set, and a single-vertex instance has them without it.
    for (const auto& [u, v] : instance.edges) has_loop = has_loop || u == v;
    // The model is asked only when there is at least one edge and no loop. The other two outcomes
    // are fixed by the format: `null` when a loop rules out every split, and 0 when there is
    // nothing to split.
    const std::string expected = has_loop ? "null"
                                 : instance.edges.empty()
                                     ? "0"
                                     : std::to_string(certified::bisplit::model_answer("bisplit_dsu", instance));
    EXPECT_EQ(answer_of(json.out), expected);

    const auto verdict =
        run("check", {"bisplit", scratch.file("instance.txt", text), scratch.file("certificate.json", json.out)});
    EXPECT_TRUE(verdict.exited(0) && verdict.err.empty()) << describe(verdict) << "\n" << json.out;
    // `rfind` with position 0 can match only at the very start, so this is a prefix test. The rest
    // of the verdict varies with the instance and is left open.
    EXPECT_EQ(verdict.out.rfind("valid: ", 0), 0U) << verdict.out;

    // The text and Graphviz forms are only required to succeed without messages here; their
    // contents are compared in the tests with fixed instances.
    for (const auto& format : {std::vector<std::string>{"bisplit"}, {"bisplit", "--dot"}}) {
      const auto shown = run("explain", format, text);
      EXPECT_TRUE(shown.exited(0) && shown.err.empty()) << describe(shown);
    }
  }
}

// A path of k vertices closed into an odd cycle, about the length up to
// which a block and a cut are written in one piece, and one of thousands:
// check takes each certificate.
TEST(BisplitExplainAndCheck, BlocksAndWalksOfEveryLengthAboutTheWritersPieces) {
  ScratchDirectory scratch;
  for (const int k : {62, 63, 64, 65, 66, 67, 5001}) {
    SCOPED_TRACE(k);
    std::string text = std::to_string(k) + " " + std::to_string(k + 1) + "\n";
    for (int x = 1; x < k; ++x) text += std::to_string(x) + " " + std::to_string(x + 1) + "\n";
    text += std::to_string(k) + " " + (k % 2 == 1 ? "1" : "2") + "\n1 2\n";
    const auto json = run("explain", {"bisplit", "--json"}, text);
    ASSERT_TRUE(json.exited(0) && json.err.empty()) << describe(json);
    EXPECT_EQ(answer_of(json.out), "2");
    const auto verdict =
        run("check", {"bisplit", scratch.file("instance.txt", text), scratch.file("certificate.json", json.out)});
    EXPECT_EQ(verdict.out, "valid: 2 blocks, the fewest (1 forced cut)\n") << describe(verdict) << "\n" << json.out;
  }
}

// The orders of a million edges that make many blocks and one giant one:
// check verifies certificates of that size.
TEST(BisplitExplainAndCheck, CertificatesOfAMillionEdges) {
  ScratchDirectory scratch;
  // Both families go through the same steps: generate, explain, solve, check. The generator's
  // output is kept in a file for `explain` and `check`, and is also piped to the solver.
  for (const std::string family : {"random", "triangles"}) {
    SCOPED_TRACE(family);
    const auto instance = run("gen", {"bisplit", family, "--n", "1000000", "--m", "1000000"});
    ASSERT_TRUE(instance.exited(0)) << describe(instance);
    const std::string path = scratch.file("instance.txt", instance.out);
    const auto json = run("explain", {"bisplit", "--json", path});
    // Stops the test on failure, since the steps below need a certificate. Only the status and the
    // error text go into the message, not the certificate, which describes a million edges.
    ASSERT_TRUE(json.exited(0) && json.err.empty()) << json.status_text() << " " << json.err;
    const auto solved = run("bisplit_dsu", {}, instance.out);
    // The answer inside the certificate has to equal what the separate solver prints; the newline
    // is added because the solver ends its line with one. `check` alone would not show that the
    // two programs agree.
    EXPECT_EQ(answer_of(json.out) + "\n", solved.out);
    const auto verdict = run("check", {"bisplit", path, scratch.file("certificate.json", json.out)});
    EXPECT_TRUE(verdict.exited(0) && verdict.err.empty()) << describe(verdict);
  }
}

// ---------------------------------------------------------------------------
// Tampered certificates: each changes one thing of a valid certificate, and
// check names that first violation.

TEST(BisplitCheck, RejectsTamperedCertificatesWithTheirFirstViolation) {
  struct Case {
    std::string name, problem, instance, certificate;
    std::vector<std::string> options;
    std::string message;
  };
  const std::string triangles = read_file(example("two_triangles.txt"));
  const std::string cuts_of_two_triangles_json =
      "[{\"edge\": 3, \"walk\": {\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]}}, "
      "{\"edge\": 5, \"walk\": {\"vertices\": [2, 1, 3], \"edges\": [4, 3, 5]}}]";
  const std::string loops = "3 3\n1 2\n2 2\n3 3\n";
  const std::string loops_json =
      "{\"problem\": \"bisplit\", \"n\": 3, \"m\": 3, \"answer\": null, \"loops\": [2, 3], \"blocks\": [], \"cuts\": []}";
  const auto bisplit = [&](const std::string& name, const std::string& from, const std::string& to,
                           const std::string& message) {
    return Case{name, "bisplit", triangles, replaced(two_triangles_json, from, to), {}, message};
  };
  const std::vector<Case> cases{
      bisplit("wrong colour", "[[1, 1], [2, 0]", "[[1, 1], [2, 1]",
              "check: block 1: edge 1 (1 2) joins two vertices of colour 1"),
      bisplit("colour not 0 or 1", "[3, 0]", "[3, 2]", "check: block 3: vertex 3 has colour 2, not 0 or 1"),
      bisplit("uncoloured vertex", ", [3, 1]]}, {\"first\": 3", "]}, {\"first\": 3",
              "check: block 1: vertex 3 of edge 2 (2 3) has no colour"),
      bisplit("even walk", "\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]", "\"vertices\": [1, 2], \"edges\": [1, 1]",
              "check: cut 1: the walk has 2 edges, an even number"),
      bisplit("walk edge outside its range", "\"edges\": [4, 3, 5]", "\"edges\": [1, 3, 5]",
              "check: cut 2: walk edge 1 lies outside edges 3..5"),
      bisplit("walk that does not close", "\"edges\": [2, 1, 3]", "\"edges\": [2, 1, 1]",
              "check: cut 1: the walk does not close: its last edge, edge 1 (1 2), does not join vertex 1 back to "
              "vertex 3"),
      bisplit("walk edge between other vertices", "\"edges\": [2, 1, 3]", "\"edges\": [1, 1, 3]",
              "check: cut 1: walk edge 1 (1 2) does not join vertices 3 and 2"),
      bisplit("walk of unequal lengths", "\"vertices\": [2, 1, 3]", "\"vertices\": [2, 1, 3, 2]",
              "check: cut 2: the walk has 4 vertices but 3 edges"),
      bisplit("block range with a gap", "{\"first\": 3, \"last\": 4", "{\"first\": 4, \"last\": 4",
              "check: block 2 starts at edge 4: edge 3 lies in no block"),
      bisplit("overlapping blocks", "{\"first\": 3, \"last\": 4", "{\"first\": 2, \"last\": 4",
              "check: block 2 starts at edge 2, but edge 3 is the first one no earlier block holds"),
      bisplit("edges after the last block", "{\"first\": 5, \"last\": 6, \"colouring\": [[2, 1], [3, 0], [1, 1]]}",
              "{\"first\": 5, \"last\": 5, \"colouring\": [[2, 1], [3, 0]]}",
              "check: edge 6 lies in no block, after the last one"),
      bisplit("a colouring with more pairs than its edges have ends", "{\"first\": 5, \"last\": 6",
              "{\"first\": 5, \"last\": 5", "check: block 3: the colouring has more pairs than the 2 ends of its 1 edge"),
      bisplit("cut not at the next block", "{\"edge\": 5", "{\"edge\": 4", "check: cut 2 is at edge 4, but block 3 starts at edge 5"),
      bisplit("answer that is not the count", "\"answer\": 3", "\"answer\": 2", "check: answer is 2 but 3 blocks are given"),
      bisplit("wrong m", "\"m\": 6", "\"m\": 7", "check: m is 7 in the certificate but 6 in the instance"),
      bisplit("null answer without loops", "\"answer\": 3", "\"answer\": null",
              "check: answer is null, but the instance has no loop"),
      bisplit("a loop that is not one", "\"loops\": []", "\"loops\": [4]", "check: loops: edge 4 (1 2) is not a loop"),
      bisplit("another problem", "\"bisplit\"", "\"sumchain\"", "check: the certificate is for \"sumchain\", not bisplit"),
      bisplit("a fraction", "\"n\": 3", "\"n\": 3.0",
              "check: certificate, line 1, column 29: n: \"3.0\" is not an integer written in full"),
      bisplit("a key twice", "\"m\": 6", "\"n\": 6", "check: certificate, line 1, column 32: the certificate: the key \"n\" twice"),
      bisplit("a missing key", "\"cuts\": [", "\"cutz\": [", "check: certificate, line 2, column 1: the certificate has no \"cuts\""),
      bisplit("text after the object", "}]}\n", "}]} x\n",
              "check: certificate, line 1, column 412: text after the certificate's object: 'x'"),
      {"a block beyond the m edges, refused as it starts", "bisplit", "2 1\n1 2\n",
       "{\"problem\": \"bisplit\", \"n\": 2, \"m\": 1, \"answer\": 1, \"loops\": [], \"blocks\": [{\"first\": 1, \"last\": 1, "
       "\"colouring\": [[1, 0], [2, 1]]}, {\"first\": 2, \"last\": x}], \"cuts\": []}",
       {}, "check: blocks: more blocks than m = 1"},
      {"missing loop", "bisplit", loops, replaced(loops_json, "[2, 3]", "[2]"), {},
       "check: loops: edge 3 (3 3) is a loop that loops does not name"},
      {"loops with an answer", "bisplit", loops, replaced(loops_json, "null", "2"), {},
       "check: answer is 2, but with loops no split exists: it must be null"},
      // Judged as each value ends: the first fault in reading order is named.
      bisplit("a wrong n, then a syntax slip", "\"n\": 3, \"m\": 6,", "\"n\": 4, \"m\": 6 x",
              "check: n is 4 in the certificate but 3 in the instance"),
      bisplit("an answer beyond m", "\"answer\": 3", "\"answer\": 7", "check: answer: 7 is outside 1..6"),
      {"a coloured vertex, then a wrong count", "bisplit", triangles,
       replaced(replaced(two_triangles_json, "\"answer\": 3", "\"answer\": 2"), "[3, 0]", "[4, 0]"), {},
       "check: block 3: coloured vertex 4 is outside 1..3"},
      {"a loop skipped by the next one named", "bisplit", loops, replaced(loops_json, "[2, 3]", "[3, 2]"), {},
       "check: loops: edge 2 (2 2) is a loop that loops does not name"},
      {"a loop named twice", "bisplit", loops, replaced(loops_json, "[2, 3]", "[2, 2, 3]"), {},
       "check: loops: 2 does not come after 2"},
      {"a block where loops leave no split", "bisplit", loops,
       replaced(loops_json, "\"blocks\": []", "\"blocks\": [{\"first\": 1, \"last\": 1, \"colouring\": []}]"), {},
       "check: with loops there is no split, yet blocks or cuts are given"},
      bisplit("a vertex twice with the same colour", "[[1, 1], [2, 0], [3, 1]]", "[[1, 1], [2, 0], [2, 0]]",
              "check: block 1: vertex 2 is coloured twice"),
      // Cuts before the blocks are kept, and verified once the blocks are known.
      {"a walk that does not close, before the blocks", "bisplit", triangles,
       replaced(replaced(two_triangles_json, "\"blocks\": [",
                         "\"cuts\": " + replaced(cuts_of_two_triangles_json, "[4, 3, 5]", "[4, 3, 3]") + ", \"blocks\": ["),
                ", \"cuts\": " + cuts_of_two_triangles_json, ""),
       {}, "check: cut 2: the walk does not close: its last edge, edge 3 (3 1), does not join vertex 3 back to vertex 2"},
      bisplit("a walk longer than m", "\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]",
              "\"vertices\": [3, 2, 1, 2, 1, 2, 1], \"edges\": [2, 1, 1, 1, 1, 1, 3]",
              "check: cut 1: the walk has more vertices than m = 6"),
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
    EXPECT_EQ(verdict.err, c.problem + " " + c.message + "\n");
  }
}

// Every integer of a certificate reads as written, whatever its length, sign
// and leading zeros, wherever it stands (a field of its own, either number of
// a [vertex, colour] pair, the first pair of a list or one after it, and a
// list, first or last in it) and wherever it lies against
// the 64 KiB pieces the certificate is read in: split across the end of one,
// ending right at it, or starting the next. A value shows in the violation
// it causes; a token that is not one, in its message.
TEST(BisplitCheck, ReadsEveryIntegerAsWrittenWhereverItLies) {
  struct Token {
    std::string text;
    std::optional<std::int64_t> value;
    std::string rejected;  // the end of the message, when it is not a value
    bool across = true;    // also put against the end of a piece
  };
  std::vector<Token> tokens;
  const std::string digits = "1234567890123456789";
  for (std::size_t length = 1; length <= digits.size(); ++length) {
    const std::string text = digits.substr(0, length);
    // Across pieces: the lengths at the edges of what one or two words of
    // eight bytes hold.
    const bool across = length == 1 || length % 8 <= 1 || length >= 17;
    tokens.push_back({text, std::stoll(text), "", across});
    tokens.push_back({"-" + text, -std::stoll(text), "", across});
  }
  const std::string not_full = " is not an integer written in full", outside = " is outside the signed 64-bit range";
  const std::vector<Token> others{
      {"0", 0, ""},
      {"-0", 0, ""},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), ""},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), ""},
      {"9223372036854775808", {}, "9223372036854775808" + outside},
      {"-9223372036854775809", {}, "-9223372036854775809" + outside},
      {"12345678901234567890", {}, "12345678901234567890" + outside},
      {std::string(45, '9'), {}, std::string(40, '9') + "..." + outside},
      {"00", {}, "\"00\"" + not_full},
      {"01", {}, "\"01\"" + not_full},
      {"-01", {}, "\"-01\"" + not_full},
      {std::string(30, '0') + "7", {}, "\"" + std::string(24, '0') + "\"" + not_full},
      {"1.5", {}, "\"1.5\"" + not_full},
      {"7e1", {}, "\"7e1\"" + not_full},
      {"7E1", {}, "\"7E1\"" + not_full},
      {"-", {}, "\"-\"" + not_full},
      {"+7", {}, "\"+7\"" + not_full, false},
      {"--7", {}, "\"--7\"" + not_full, false},
      {"x7", {}, "\"x7\"" + not_full, false},
  };
  tokens.insert(tokens.end(), others.begin(), others.end());

  // Where a token stands: the text it replaces, its path, and the violation
  // a value V causes there ("" where V leaves the certificate valid).
  struct Place {
    std::string from, before, after, path;
    std::function<std::string(std::int64_t)> violation;
  };
  const auto text = [](std::int64_t value) { return std::to_string(value); };
  const std::vector<Place> places{
      {"\"n\": 3", "\"n\": ", "", "n",
       [&](std::int64_t v) { return "n is " + text(v) + " in the certificate but 3 in the instance"; }},
      {"[[1, 1]", "[[", ", 1]", "blocks[0].colouring[0][0]",
       [&](std::int64_t v) { return v == 1 ? "" : "block 1: coloured vertex " + text(v) + " is outside 1..3"; }},
      {"[[1, 1]", "[[1, ", "]", "blocks[0].colouring[0][1]",
       [&](std::int64_t v) {
         return v == 1   ? ""
                : v == 0 ? "block 1: edge 1 (1 2) joins two vertices of colour 0"
                         : "block 1: vertex 1 has colour " + text(v) + ", not 0 or 1";
       }},
      {"[2, 0]", "[", ", 0]", "blocks[0].colouring[1][0]",
       [&](std::int64_t v) {
         if (v == 2) return std::string();
         if (v == 1 || v == 3) return "block 1: vertex " + text(v) + " is coloured twice";
         return "block 1: coloured vertex " + text(v) + " is outside 1..3";
       }},
      // The last pair, which the list's closing bracket follows.
      {"[3, 1]]", "[", ", 1]]", "blocks[0].colouring[2][0]",
       [&](std::int64_t v) {
         if (v == 3) return std::string();
         if (v == 1 || v == 2) return "block 1: vertex " + text(v) + " is coloured twice";
         return "block 1: coloured vertex " + text(v) + " is outside 1..3";
       }},
      {"[3, 1]]", "[3, ", "]]", "blocks[0].colouring[2][1]",
       [&](std::int64_t v) {
         return v == 1   ? ""
                : v == 0 ? "block 1: edge 2 (2 3) joins two vertices of colour 0"
                         : "block 1: vertex 3 has colour " + text(v) + ", not 0 or 1";
       }},
      {"[3, 2, 1]", "[", ", 2, 1]", "cuts[0].walk.vertices[0]",
       [&](std::int64_t v) { return "cut 1: walk edge 2 (2 3) does not join vertices " + text(v) + " and 2"; }},
      {"[3, 2, 1]", "[3, 2, ", "]", "cuts[0].walk.vertices[2]",
       [&](std::int64_t v) {
         return v == 1 ? "" : "cut 1: walk edge 1 (1 2) does not join vertices 2 and " + text(v);
       }},
  };
  ScratchDirectory scratch;
  const std::string instance = scratch.file("instance.txt", read_file(example("two_triangles.txt")));
  constexpr std::size_t piece = std::size_t{1} << 16;
  for (const Place& place : places) {
    for (const Token& token : tokens) {
      const std::string certificate = replaced(two_triangles_json, place.from, place.before + token.text + place.after);
      const std::size_t at = two_triangles_json.find(place.from) + place.before.size();
      // No padding, then spaces after the '{' that put the token's start
      // `back` bytes before the end of the first piece.
      std::vector<std::size_t> paddings{0};
      const std::size_t length = token.text.size();
      if (token.across)
        for (const std::size_t back : {std::size_t{0}, std::size_t{1}, length / 2, length, length + 1})
          paddings.push_back(piece - back - at);
      for (const std::size_t padding : paddings) {
        SCOPED_TRACE(place.path + " = " + token.text + ", " + std::to_string(padding) + " spaces");
        const auto verdict = run("check", {"bisplit", instance,
                                           scratch.file("certificate.json", "{" + std::string(padding, ' ') +
                                                                                certificate.substr(1))});
        const std::string violation = token.value ? place.violation(*token.value) : "";
        if (token.value && violation.empty()) {
          EXPECT_TRUE(verdict.exited(0)) << describe(verdict);
          EXPECT_EQ(verdict.out, "valid: 3 blocks, the fewest (2 forced cuts)\n");
          continue;
        }
        EXPECT_TRUE(verdict.exited(1) && verdict.out.empty()) << describe(verdict);
        EXPECT_EQ(verdict.err, "bisplit check: " +
                                   (token.value ? violation
                                                : "certificate, line 1, column " + std::to_string(at + padding + 1) +
                                                      ": " + place.path + ": " + token.rejected) +
                                   "\n");
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The stream: a header line, a line per block with its cut (null for the
// last) or per loop, and the answer's line

// The position just past the bracket that closes the one at `open`, in
// explain's JSON, where no string holds a bracket.
std::size_t past_closing(const std::string& json, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open;; ++i) {
    if (json[i] == '[' || json[i] == '{') ++depth;
    if (json[i] == ']' || json[i] == '}') --depth;
    if (depth == 0) return i + 1;
  }
}

// The objects of the list at "KEY": [ in explain's JSON, as written.
std::vector<std::string> objects_of(const std::string& json, const std::string& key) {
  std::vector<std::string> objects;
  const std::size_t list = json.find("\"" + key + "\": [");
  for (std::size_t at = json.find_first_of("{]", list + key.size() + 4); json[at] == '{';
       at = json.find_first_of("{]", at)) {
    const std::size_t end = past_closing(json, at);
    objects.push_back(json.substr(at, end - at));
    at = end;
  }
  return objects;
}

// The same facts as a certificate of `explain --json`, cut into the lines of
// the stream, each block with the cut that ends it.
std::string stream_of(const std::string& json) {
  const auto field = [&](const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\": ") + key.size() + 4;
    return json.substr(at, json.find_first_of(",}", at) - at);
  };
  std::string stream = "{\"problem\": \"bisplit\", \"n\": " + field("n") + ", \"m\": " + field("m") + "}\n";
  const std::vector<std::string> blocks = objects_of(json, "blocks"), cuts = objects_of(json, "cuts");
  for (std::size_t b = 0; b < blocks.size(); ++b)
    stream += "{\"block\": " + std::to_string(b + 1) + ", " + blocks[b].substr(1, blocks[b].size() - 2) +
              ", \"cut\": " + (b < cuts.size() ? cuts[b] : "null") + "}\n";
  const std::size_t loops = json.find("\"loops\": [") + 10;
  std::stringstream named(json.substr(loops, json.find(']', loops) - loops));
  for (std::string loop; std::getline(named, loop, ',');) stream += "{\"loop\": " + std::to_string(std::stoll(loop)) + "}\n";
  return stream + "{\"answer\": " + answer_of(json) + "}\n";
}

// Every certificate's stream is valid, with check's verdict on the
// certificate, read from files and from pipes alike, the instance or the
// stream on standard input.
TEST(BisplitCheckStream, AcceptsTheStreamOfEveryCertificate) {
  std::vector<std::pair<std::string, std::string>> instances{
      {"two triangles", read_file(example("two_triangles.txt"))},
      {"no edges", "4 0\n"},
      {"loops", "3 4\n1 2\n2 2\n2 3\n3 3\n"},
      {"a loop alone", "1 1\n1 1\n"},
      {"one block", "4 4\n1 2\n2 3\n3 4\n4 1\n"},
      {"one vertex among 2^31 - 1, twice", "2147483647 2\n2147483647 1\n1 2147483647\n"},
  };
  for (const auto& [family, n, m] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"random", "50", "300"}, {"triangles", "30", "200"}, {"chain", "40", "100"}, {"bipartite", "40", "200"},
           {"path", "60", "59"}, {"random", "100000", "150000"}, {"triangles", "100000", "150000"}}) {
    const auto made = run("gen", {"bisplit", family, "--n", n, "--m", m});
    ASSERT_TRUE(made.exited(0)) << describe(made);
    instances.emplace_back(family + " " + n + " " + m, made.out);
  }
  ScratchDirectory scratch;
  for (const auto& [name, instance] : instances) {
    SCOPED_TRACE(name);
    const auto json = run("explain", {"bisplit", "--json"}, instance);
    ASSERT_TRUE(json.exited(0)) << describe(json);
    const std::string instance_file = scratch.file("instance.txt", instance);
    const auto verdict = run("check", {"bisplit", instance_file, scratch.file("certificate.json", json.out)});
    ASSERT_TRUE(verdict.exited(0)) << describe(verdict);
    const std::string stream = stream_of(json.out), stream_file = scratch.file("stream.jsonl", stream);
    for (const auto& [arguments, input] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"bisplit", "--stream", instance_file, stream_file}, ""},
             {{"bisplit", instance_file, "--stream", "-"}, stream},
             {{"bisplit", "--stream", "-", stream_file}, instance}}) {
      const auto streamed = run("check", arguments, input);
      EXPECT_TRUE(streamed.exited(0) && streamed.err.empty()) << describe(streamed) << "\n" << stream.substr(0, 2000);
      EXPECT_EQ(streamed.out, verdict.out);
    }
  }
  // Blocks before the first loop stay true facts; the block open at the
  // loop is not written.
  const auto before_loop = run("check", {"bisplit", "--stream", scratch.file("loop.txt", "3 4\n1 2\n2 3\n3 1\n2 2\n"), "-"},
                               "{\"problem\": \"bisplit\", \"n\": 3, \"m\": 4}\n"
                               "{\"block\": 1, \"first\": 1, \"last\": 2, \"colouring\": [[1, 1], [2, 0], [3, 1]], \"cut\": "
                               "{\"edge\": 3, \"walk\": {\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]}}}\n"
                               "{\"loop\": 4}\n{\"answer\": null}\n");
  EXPECT_TRUE(before_loop.exited(0)) << describe(before_loop);
  EXPECT_EQ(before_loop.out, "valid: no split exists; every loop is named (1 loop)\n");
}

// The faults that check names in a certificate, and those of a stream's
// lines, each named as the first one in reading order.
TEST(BisplitCheckStream, RejectsTamperedStreamsWithTheirFirstFault) {
  const std::string triangles = read_file(example("two_triangles.txt"));
  const std::string stream = stream_of(two_triangles_json);
  const std::string loops = "3 3\n1 2\n2 2\n3 3\n", loops_head = "{\"problem\": \"bisplit\", \"n\": 3, \"m\": 3}\n";
  struct Case {
    std::string name, instance, stream, message;
  };
  const auto tampered = [&](const std::string& name, const std::string& from, const std::string& to,
                            const std::string& message) { return Case{name, triangles, replaced(stream, from, to), message}; };
  const std::vector<Case> cases{
      tampered("wrong colour", "[[1, 1], [2, 0]", "[[1, 1], [2, 1]", "block 1: edge 1 (1 2) joins two vertices of colour 1"),
      tampered("colour not 0 or 1", "[3, 0]", "[3, 2]", "block 3: vertex 3 has colour 2, not 0 or 1"),
      tampered("uncoloured vertex", ", [3, 1]], \"cut\": {\"edge\": 3", "], \"cut\": {\"edge\": 3",
               "block 1: vertex 3 of edge 2 (2 3) has no colour"),
      tampered("a vertex twice", "[[1, 1], [2, 0], [3, 1]]", "[[1, 1], [2, 0], [2, 0]]", "block 1: vertex 2 is coloured twice"),
      tampered("more pairs than the block's edges have ends", "\"first\": 5, \"last\": 6", "\"first\": 5, \"last\": 5",
               "block 3: the colouring has more pairs than the 2 ends of its 1 edge"),
      tampered("even walk", "\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]", "\"vertices\": [1, 2], \"edges\": [1, 1]",
               "cut 1: the walk has 2 edges, an even number"),
      tampered("walk edge outside its range", "\"edges\": [4, 3, 5]", "\"edges\": [1, 3, 5]",
               "cut 2: walk edge 1 lies outside edges 3..5"),
      tampered("walk that does not close", "\"edges\": [2, 1, 3]", "\"edges\": [2, 1, 1]",
               "cut 1: the walk does not close: its last edge, edge 1 (1 2), does not join vertex 1 back to vertex 3"),
      tampered("walk edge between other vertices", "\"edges\": [2, 1, 3]", "\"edges\": [1, 1, 3]",
               "cut 1: walk edge 1 (1 2) does not join vertices 3 and 2"),
      tampered("walk of unequal lengths", "\"vertices\": [2, 1, 3]", "\"vertices\": [2, 1, 3, 2]",
               "cut 2: the walk has 4 vertices but 3 edges"),
      tampered("a walk longer than m", "\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]",
               "\"vertices\": [3, 2, 1, 2, 1, 2, 1], \"edges\": [2, 1, 1, 1, 1, 1, 3]",
               "cut 1: the walk has more vertices than m = 6"),
      tampered("block range with a gap", "\"first\": 3, \"last\": 4", "\"first\": 4, \"last\": 4",
               "block 2 starts at edge 4: edge 3 lies in no block"),
      tampered("overlapping blocks", "\"first\": 3, \"last\": 4", "\"first\": 2, \"last\": 4",
               "block 2 starts at edge 2, but edge 3 is the first one no earlier block holds"),
      tampered("cut not at the next block", "{\"edge\": 5", "{\"edge\": 4", "cut 2 is at edge 4, but block 3 starts at edge 5"),
      tampered("a last block that ends early", "\"first\": 5, \"last\": 6, \"colouring\": [[2, 1], [3, 0], [1, 1]]",
               "\"first\": 5, \"last\": 5, \"colouring\": [[2, 1], [3, 0]]", "edge 6 lies in no block, after the last one"),
      tampered("no cut before the last block", "{\"edge\": 5, \"walk\": {\"vertices\": [2, 1, 3], \"edges\": [4, 3, 5]}}",
               "null", "edges 5..6 lie in no block, after the last one"),
      tampered("a cut after the last edge", "\"cut\": null", "\"cut\": {\"edge\": 7, \"walk\": {\"vertices\": [1], \"edges\": [6]}}",
               "cut 3 is at edge 7, beyond m = 6"),
      tampered("a block after the last one", "{\"answer\": 3}",
               "{\"block\": 4, \"first\": 7, \"last\": 7, \"colouring\": [], \"cut\": null}\n{\"answer\": 4}",
               "block 4 follows block 3, which has no cut and ends at edge m = 6"),
      tampered("a block numbered out of turn", "{\"block\": 2", "{\"block\": 3", "block 2 is numbered 3"),
      tampered("answer that is not the count", "{\"answer\": 3}", "{\"answer\": 2}", "answer is 2 but 3 blocks are given"),
      tampered("null answer without loops", "{\"answer\": 3}", "{\"answer\": null}",
               "answer is null, but the instance has no loop"),
      tampered("wrong m", "\"m\": 6}", "\"m\": 7}", "m is 7 in the certificate but 6 in the instance"),
      tampered("another problem", "\"bisplit\"", "\"sumchain\"", "the certificate is for \"sumchain\", not bisplit"),
      tampered("a header without m", "\"m\": 6}", "\"x\": 6}",
               "certificate, line 1, column 39: the first line needs \"problem\", \"n\" and \"m\""),
      tampered("no answer's line", "{\"answer\": 3}\n", "", "the certificate ended before its answer"),
      tampered("text after the answer's line", "{\"answer\": 3}\n", "{\"answer\": 3}\n{\"answer\": 3}\n",
               "certificate, line 6, column 1: text after the line of the answer"),
      tampered("two lines in one", "}\n{\"block\": 2", "} {\"block\": 2",
               "certificate, line 2, column 149: expected the end of the line after its object, found '{'"),
      tampered("a line of two kinds", "{\"answer\": 3}", "{\"answer\": 3, \"loop\": 2}",
               "certificate, line 5, column 22: a line holds both \"answer\" and \"loop\""),
      // The instance is read as the lines need it: its fault comes after
      // the blocks before it.
      {"an instance that breaks after two blocks", "3 6\n1 2\n2 3\n3 1\n1 2\n2 9\n3 1\n", stream,
       "edge 5: vertex 9 is outside 1..3"},
      {"a fault in the stream before one in the instance", "3 6\n1 2\n2 3\n3 1\n1 2\n2 9\n3 1\n",
       replaced(stream, "[3, 2, 1]", "[3, 2, 2]"), "cut 1: walk edge 1 (1 2) does not join vertices 2 and 2"},
      {"a loop skipped", loops, loops_head + "{\"loop\": 3}\n{\"answer\": null}\n",
       "loops: edge 2 (2 2) is a loop that loops does not name"},
      {"a loop left out at the end", loops, loops_head + "{\"loop\": 2}\n{\"answer\": null}\n",
       "loops: edge 3 (3 3) is a loop that loops does not name"},
      {"a loop that is not one", loops, loops_head + "{\"loop\": 1}\n", "loops: edge 1 (1 2) is not a loop"},
      {"a block after a loop", loops,
       loops_head + "{\"loop\": 2}\n{\"block\": 1, \"first\": 3, \"last\": 3, \"colouring\": [], \"cut\": null}\n",
       "with loops there is no split, yet block 1 follows loop 2"},
      {"an answer with loops", loops, loops_head + "{\"loop\": 2}\n{\"loop\": 3}\n{\"answer\": 2}\n",
       "answer is 2, but with loops no split exists: it must be null"},
  };
  ScratchDirectory scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ":\n" + c.stream);
    const auto verdict =
        run("check", {"bisplit", "--stream", scratch.file("instance.txt", c.instance), scratch.file("stream.jsonl", c.stream)});
    EXPECT_TRUE(verdict.exited(1) && verdict.out.empty()) << describe(verdict);
    EXPECT_EQ(verdict.err, "bisplit check: " + c.message + "\n");
  }
}

// `check --stream` with this process, and so the programs it starts, on
// one processor: the stream read a line after another, as the pieces read
// on several processors must read it.
tooling::Outcome check_on_one_processor(const std::vector<std::string>& arguments) {
  cpu_set_t all, one;
  if (::sched_getaffinity(0, sizeof all, &all) != 0) throw std::runtime_error("no affinity");
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  ::sched_setaffinity(0, sizeof one, &one);
  auto outcome = run("check", arguments);
  ::sched_setaffinity(0, sizeof all, &all);
  return outcome;
}

// check --stream of the two texts, on every usable processor and on one:
// the same status, output and message either way; the former's outcome.
tooling::Outcome checked_as_on_one_processor(ScratchDirectory& scratch, const std::string& instance,
                                             const std::string& stream) {
  const std::vector<std::string> arguments{"bisplit", "--stream", scratch.file("instance.txt", instance),
                                           scratch.file("stream.jsonl", stream)};
  auto pieces = run("check", arguments);
  const auto one = check_on_one_processor(arguments);
  EXPECT_EQ(pieces.status_text(), one.status_text());
  EXPECT_EQ(pieces.out, one.out);
  EXPECT_EQ(pieces.err, one.err);
  return pieces;
}

// A stream file of a few dozen pieces (its lines cut across their bounds
// anywhere), tampered with in blocks early, in the middle and late, and
// its instance too: every verdict, message and status is the one-processor
// reading's, and a few pinned: a fault in a later piece is named as that
// reading names it, and a line the pieces leave (another spacing, an added
// member) hands the rest to it without a fault.
TEST(BisplitCheckStream, InPiecesEveryVerdictIsTheSequentialReadings) {
  const auto made = run("gen", {"bisplit", "triangles", "--n", "60", "--m", "400", "--seed", "3"});
  ASSERT_TRUE(made.exited(0)) << describe(made);
  const std::string instance = made.out;
  const auto explained = run("explain", {"bisplit", "--stream"}, instance);
  ASSERT_TRUE(explained.exited(0)) << describe(explained);
  std::vector<std::string> lines;  // each with its line feed
  for (std::size_t at = 0; at < explained.out.size();) {
    const std::size_t feed = explained.out.find('\n', at);
    lines.push_back(explained.out.substr(at, feed + 1 - at));
    at = feed + 1;
  }
  ASSERT_EQ(lines.size(), 202U);  // the header, 200 blocks, the answer
  const auto joined = [&](std::size_t line, const std::string& text) {
    std::string stream;
    for (std::size_t k = 0; k < lines.size(); ++k) stream += k == line ? text : lines[k];
    return stream;
  };
  // The pairs of block b's colouring: "[v, c]" each.
  const auto pairs = [&](std::size_t b) {
    std::vector<std::string> found;
    const std::string& line = lines[b];
    const std::size_t end = line.find("]]") + 1;
    for (std::size_t at = line.find("[[") + 1; at < end; at = line.find('[', at + 1))
      found.push_back(line.substr(at, line.find(']', at) + 1 - at));
    return found;
  };
  struct Case {
    std::string name, instance, stream;
  };
  std::vector<Case> cases{{"the stream as written", instance, explained.out}};
  for (const std::size_t b : {1, 2, 57, 123, 199, 200}) {
    const std::string& line = lines[b];
    const std::string at = " in block " + std::to_string(b);
    const std::vector<std::string> coloured = pairs(b);
    std::string flipped = coloured[0];
    flipped[flipped.size() - 2] = flipped[flipped.size() - 2] == '0' ? '1' : '0';
    // The third pair names the second's vertex: the first pair's mark stays
    // the block's own until the third is read.
    const std::string second_vertex = coloured[1].substr(0, coloured[1].find(','));
    const std::string third = coloured[2].substr(coloured[2].find(','));
    cases.push_back({"a colour flipped" + at, instance, joined(b, replaced(line, coloured[0], flipped))});
    cases.push_back({"a vertex twice" + at, instance, joined(b, replaced(line, coloured[2], second_vertex + third))});
    cases.push_back({"a vertex outside" + at, instance, joined(b, replaced(line, coloured[0], "[61, 0]"))});
    cases.push_back({"a block numbered out of turn" + at, instance,
                     joined(b, replaced(line, "{\"block\": " + std::to_string(b), "{\"block\": 7"))});
    cases.push_back({"another spacing" + at, instance, joined(b, replaced(line, ", \"last\": ", ",\"last\":"))});
    cases.push_back({"an added member" + at, instance, joined(b, replaced(line, "{\"block\"", "{\"note\": [1], \"block\""))});
    cases.push_back({"a blank line and a carriage return" + at, instance,
                     joined(b, "\n" + line.substr(0, line.size() - 1) + "\r\n")});
    std::string cut_short;
    for (std::size_t k = 0; k < b; ++k) cut_short += lines[k];
    cases.push_back({"the stream cut inside the line" + at, instance, cut_short + line.substr(0, line.size() / 2)});
    cases.push_back({"the line left out" + at, instance, joined(b, "")});
    if (b < 200) {
      cases.push_back({"a walk that does not close" + at, instance,
                       joined(b, replaced(line, "\"vertices\": [", "\"vertices\": [1, 2, "))});
      // Edge 2b of the instance, its block's last, names a vertex beyond n:
      // after the lines before its block, before any fault after it.
      std::string broken = instance;
      std::size_t edge_line = 0;
      for (std::size_t k = 0; k < 2 * b; ++k) edge_line = broken.find('\n', edge_line) + 1;
      const std::string vertex = broken.substr(edge_line, broken.find(' ', edge_line) - edge_line);
      // A token the reader takes in another form, or refuses, where the
      // edges held ahead end.
      cases.push_back({"an instance with a signed token" + at,
                       std::string(broken).replace(edge_line, vertex.size(), "+" + vertex), explained.out});
      cases.push_back({"an instance with a token that is no number" + at,
                       std::string(broken).replace(edge_line, vertex.size(), vertex + ".5"), explained.out});
      broken.replace(edge_line, vertex.size(), "61");
      cases.push_back({"an instance that breaks" + at, broken, explained.out});
      cases.push_back({"an instance that breaks after a fault" + at, broken,
                       joined(b - 1 == 0 ? b : b - 1, replaced(lines[b - 1 == 0 ? b : b - 1], ", \"cut\": {\"edge\": ",
                                                              ", \"cut\": {\"edge\": 1"))});
    }
  }
  // A first block whose line is longer than a piece takes (a path of
  // 120,000 vertices, cut by the edge that closes a triangle on it), then
  // the blocks above: the whole stream read a line after another.
  {
    std::string path = "120000 " + std::to_string(120000 + 400) + "\n";
    for (int v = 1; v < 120000; ++v) path += std::to_string(v) + " " + std::to_string(v + 1) + "\n";
    path += "1 3\n" + instance.substr(instance.find('\n') + 1);
    const auto long_line = run("explain", {"bisplit", "--stream"}, path);
    ASSERT_TRUE(long_line.exited(0)) << describe(long_line);
    ASSERT_GT(long_line.out.find('\n', long_line.out.find('\n') + 1), std::size_t{1} << 20);
    cases.push_back({"a line longer than a piece takes", path, long_line.out});
    const std::size_t last_block = long_line.out.rfind("{\"block\"");
    cases.push_back({"a line longer than a piece takes, then a fault", path,
                     long_line.out.substr(0, last_block) + replaced(long_line.out.substr(last_block), ", 0]", ", 1]")});
    // That line's colouring is read in ranges of a few hundred KiB on
    // several threads, its edges in runs of 64Ki: faults in a late range
    // and a late run, each named as the reading a line after another names
    // it.
    const std::size_t late_pair = long_line.out.find("[110000, ");
    ASSERT_LT(late_pair, long_line.out.find('\n', long_line.out.find('\n') + 1));
    const std::size_t first_pair = long_line.out.find("[[") + 1;
    const std::string first_vertex = long_line.out.substr(first_pair + 1, long_line.out.find(',', first_pair) - first_pair - 1);
    const char late_colour = long_line.out[late_pair + 9];
    const auto late_pair_as = [&](const std::string& text) {
      return std::string(long_line.out).replace(late_pair, 11, text);
    };
    cases.push_back({"a wide line, a colour that is no colour in a late range", path, late_pair_as("[110000, 2]")});
    cases.push_back({"a wide line, a vertex twice across two ranges", path,
                     late_pair_as("[" + first_vertex + ", " + late_colour + "]")});
    cases.push_back({"a wide line, equal colours on an edge of a late run", path,
                     late_pair_as(std::string("[110000, ") + (late_colour == '0' ? '1' : '0') + "]")});
  }
  ScratchDirectory scratch;
  std::vector<std::pair<std::string, tooling::Outcome>> outcomes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pieces = checked_as_on_one_processor(scratch, c.instance, c.stream);
    outcomes.emplace_back(c.name, pieces);
  }
  const auto outcome = [&](const std::string& name) {
    for (const auto& [case_name, got] : outcomes)
      if (case_name == name) return got.err.empty() ? got.out : got.err;
    return std::string("no case ") + name;
  };
  EXPECT_EQ(outcome("the stream as written"), "valid: 200 blocks, the fewest (199 forced cuts)\n");
  EXPECT_EQ(outcome("another spacing in block 57"), "valid: 200 blocks, the fewest (199 forced cuts)\n");
  EXPECT_EQ(outcome("an added member in block 2"), "valid: 200 blocks, the fewest (199 forced cuts)\n");
  EXPECT_EQ(outcome("a blank line and a carriage return in block 123"), "valid: 200 blocks, the fewest (199 forced cuts)\n");
  EXPECT_EQ(outcome("a vertex twice in block 57"),
            "bisplit check: block 57: vertex " + pairs(57)[1].substr(1, pairs(57)[1].find(',') - 1) + " is coloured twice\n");
  EXPECT_EQ(outcome("a vertex outside in block 123"), "bisplit check: block 123: coloured vertex 61 is outside 1..60\n");
  EXPECT_EQ(outcome("a block numbered out of turn in block 199"), "bisplit check: block 199 is numbered 7\n");
  EXPECT_EQ(outcome("the line left out in block 200"), "bisplit check: edges 399..400 lie in no block, after the last one\n");
  EXPECT_EQ(outcome("an instance that breaks in block 57"), "bisplit check: edge 114: vertex 61 is outside 1..60\n");
  EXPECT_EQ(outcome("an instance with a signed token in block 123"), "valid: 200 blocks, the fewest (199 forced cuts)\n");
  const std::string no_number = outcome("an instance with a token that is no number in block 2");
  EXPECT_EQ(no_number.substr(0, 24), "bisplit check: edge 4: \"") << no_number;
  EXPECT_EQ(no_number.substr(no_number.find(".5\"")), ".5\" is not a 32-bit integer\n") << no_number;
  EXPECT_EQ(outcome("the stream cut inside the line in block 199").substr(0, 33), "bisplit check: certificate, line ");
  EXPECT_EQ(outcome("a line longer than a piece takes").substr(0, 7), "valid: ");
  EXPECT_EQ(outcome("a wide line, a colour that is no colour in a late range"),
            "bisplit check: block 1: vertex 110000 has colour 2, not 0 or 1\n");
  EXPECT_EQ(outcome("a wide line, a vertex twice across two ranges").substr(0, 30), "bisplit check: block 1: vertex");
  EXPECT_NE(outcome("a wide line, a vertex twice across two ranges").find(" is coloured twice\n"), std::string::npos);
  EXPECT_EQ(outcome("a wide line, equal colours on an edge of a late run").substr(0, 61),
            "bisplit check: block 1: edge 109999 (109999 110000) joins two");
#ifndef SOLVERS_UNDER_ASAN
  // An address space, or a data limit, that leaves no room for the
  // threads' stacks: the stream read a line after another, to the same
  // verdict.
  for (const bool data : {false, true}) {
    tooling::Limits small_space;
    small_space.timeout_seconds = 120;
    (data ? small_space.data : small_space.address_space) = rlim_t{48} << 20;
    const auto limited = tooling::run(
        solver_path("bisplit"),
        {"check", "--stream", scratch.file("instance.txt", instance), scratch.file("stream.jsonl", explained.out)}, "",
        small_space);
    EXPECT_TRUE(limited.exited(0)) << (data ? "ulimit -d: " : "ulimit -v: ") << describe(limited);
    EXPECT_EQ(limited.out, "valid: 200 blocks, the fewest (199 forced cuts)\n") << (data ? "ulimit -d" : "ulimit -v");
  }
#endif
  EXPECT_EQ(outcome("a line longer than a piece takes, then a fault").substr(0, 15), "bisplit check: ");
}

// An instance of several hundred KiB, so that the threads read the edges
// of their pieces of the stream from different places of it, and a block of
// more edges than a thread takes for a piece: each fault where the threads'
// own judging meets it (the instance's edges inside a late piece, a late
// line's colouring, an instance cut short) is named as the one-processor
// reading names it.
TEST(BisplitCheckStream, ThreadsJudgingTheirPiecesNameEveryFaultAsOneProcessor) {
  const auto made = run("gen", {"bisplit", "triangles", "--n", "3000", "--m", "60000", "--seed", "5"});
  ASSERT_TRUE(made.exited(0)) << describe(made);
  const std::string instance = made.out;
  ASSERT_GT(instance.size(), std::size_t{500} << 10);
  const auto explained = run("explain", {"bisplit", "--stream"}, instance);
  ASSERT_TRUE(explained.exited(0)) << describe(explained);
  const std::string& stream = explained.out;
  // The place of edge e's line in the instance (the counts' line is 0).
  const auto edge_line = [](const std::string& text, std::size_t e) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < e; ++k) at = text.find('\n', at) + 1;
    return at;
  };
  const auto with_edge = [&](std::size_t e, const std::string& edge) {
    const std::size_t at = edge_line(instance, e);
    return std::string(instance).replace(at, instance.find('\n', at) - at, edge);
  };
  const std::size_t late = 51234;
  const std::string late_vertex = instance.substr(edge_line(instance, late), instance.find(' ', edge_line(instance, late)) -
                                                                                  edge_line(instance, late));
  // A line near the end of the stream, its first pair's colour flipped.
  const std::size_t late_line = stream.rfind("{\"block\"", stream.size() - 2000);
  const std::size_t colour = stream.find("], [", late_line) - 1;
  std::string flipped = stream;
  flipped[colour] = flipped[colour] == '0' ? '1' : '0';

  // Block 1 holds 1,100,001 edges over three vertices, more than a thread
  // takes for a piece; the triangle's last edge cuts it.
  std::string wide = "3 1100004\n";
  for (int k = 0; k < 1100000; ++k) wide += "1 2\n";
  wide += "2 3\n3 1\n1 2\n2 3\n";
  const auto wide_explained = run("explain", {"bisplit", "--stream"}, wide);
  ASSERT_TRUE(wide_explained.exited(0)) << describe(wide_explained);
  std::string wide_flipped = wide_explained.out;
  const std::size_t second_block = wide_flipped.find("{\"block\": 2");
  ASSERT_NE(second_block, std::string::npos);
  const std::size_t second_colour = wide_flipped.find("], [", second_block) - 1;
  wide_flipped[second_colour] = wide_flipped[second_colour] == '0' ? '1' : '0';
  // Its colouring's first pair flipped: the edges of block 1, read in runs,
  // name the fault at the first of them.
  std::string wide_first_flipped = wide_explained.out;
  const std::size_t first_colour = wide_first_flipped.find("], [") - 1;
  wide_first_flipped[first_colour] = wide_first_flipped[first_colour] == '0' ? '1' : '0';
  // An edge deep in block 1 that leaves the vertices.
  std::string wide_broken = wide;
  wide_broken.replace(edge_line(wide, 700000), 3, "1 4");
  // A loop at the end of one run of block 1's edges, an edge beyond n at the
  // start of the next: the loop comes first.
  std::string wide_twice_broken = wide;
  wide_twice_broken.replace(edge_line(wide, 65535), 3, "1 1");
  wide_twice_broken.replace(edge_line(wide, 65537), 3, "1 4");

  struct Case {
    std::string name, instance, stream, message;
  };
  const std::vector<Case> cases{
      {"the stream as written", instance, stream, "valid: 30000 blocks, the fewest (29999 forced cuts)\n"},
      {"a late edge of the instance a loop", with_edge(late, late_vertex + " " + late_vertex), stream,
       "bisplit check: block 25617: edge 51234 (1854 1854) joins two vertices of colour 0\n"},
      {"a late edge of the instance beyond n", with_edge(late, "3001 " + late_vertex), stream,
       "bisplit check: edge 51234: vertex 3001 is outside 1..3000\n"},
      {"a late edge with a signed token", with_edge(late, "+" + late_vertex + " " + late_vertex.substr(0, 1)), stream,
       "bisplit check: block 25617: vertex 1 of edge 51234 (1854 1) has no colour\n"},
      {"a colour flipped in a late line", instance, flipped,
       "bisplit check: block 29990: edge 59979 (1854 186) joins two vertices of colour 0\n"},
      {"an instance cut short", instance.substr(0, edge_line(instance, 59000)), stream,
       "bisplit check: input ended after 58999 of 60000 edges\n"},
      {"a block wider than a piece's edges", wide, wide_explained.out, "valid: 3 blocks, the fewest (2 forced cuts)\n"},
      {"a block wider than a piece's edges, its colouring flipped", wide, wide_first_flipped,
       "bisplit check: block 1: edge 1 (1 2) joins two vertices of colour 0\n"},
      {"a block wider than a piece's edges, one of them beyond n", wide_broken, wide_explained.out,
       "bisplit check: edge 700000: vertex 4 is outside 1..3\n"},
      {"a block wider than a piece's edges, a loop before an edge beyond n", wide_twice_broken, wide_explained.out,
       "bisplit check: block 1: edge 65535 (1 1) joins two vertices of colour 1\n"},
      {"a block wider than a piece's edges, then a colour flipped", wide, wide_flipped,
       "bisplit check: block 2: edge 1100002 (3 1) joins two vertices of colour 0\n"},
  };
  ScratchDirectory scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pieces = checked_as_on_one_processor(scratch, c.instance, c.stream);
    EXPECT_EQ(pieces.err.empty() ? pieces.out : pieces.err, c.message);
    EXPECT_TRUE(pieces.exited(c.message.substr(0, 6) == "valid:" ? 0 : 1)) << describe(pieces);
  }
}

// ---------------------------------------------------------------------------
// Command lines and unreadable input

TEST(BisplitExplainAndCheck, BadArgumentsUnreadableFilesAndBadInstances) {
  ScratchDirectory scratch;
  const std::string instance = scratch.file("instance.txt", read_file(example("two_triangles.txt")));
  const std::string certificate = scratch.file("certificate.json", two_triangles_json);
  const std::string hard_link = scratch.path("linked.txt"), symbolic_link = scratch.path("symbolic.txt");
  // Both links give the instance file a second name. The test stops if either cannot be made,
  // since the cases on identical files below would then fail for another reason.
  ASSERT_EQ(::link(instance.c_str(), hard_link.c_str()), 0);
  ASSERT_EQ(::symlink(instance.c_str(), symbolic_link.c_str()), 0);
  struct Case {
    std::string tool;
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string first_err_line;
  };
  // Status 2 stands for command lines that cannot be carried out and files that cannot be read;
  // status 1 stands for faults in the contents of an instance or certificate. The table and its
  // scratch files are complete before the first run, so each file needs a name of its own.
  const std::vector<Case> cases{
      {"explain", {"bisplit", "--jsno"}, "", 2, "bisplit explain: unknown option \"--jsno\" (did you mean \"--json\"?)"},
      {"explain", {"bisplit", "--json", "--dot"}, "", 2, "bisplit explain: --json and --dot exclude each other"},
      {"explain", {"bisplit", "--block", "1"}, "", 2, "bisplit explain: --block needs --dot"},
      {"explain", {"bisplit", "--dot", "--block", "0"}, "", 2, "bisplit explain: --block: 0 is outside 1..2147483647"},
      {"explain", {"bisplit", "--dot", "--block", "4", instance}, "", 2, "bisplit explain: --block 4: the instance has 3 blocks"},
      {"explain", {"bisplit", instance, instance}, "", 2,
       "bisplit explain: more than one FILE (\"" + instance + "\" and \"" + instance + "\")"},
      {"explain", {"bisplit", scratch.path("absent.txt")}, "", 2,
       "bisplit explain: cannot read " + scratch.path("absent.txt") + ": No such file or directory"},
      {"explain", {"bisplit", SOURCE_DIR}, "", 2, std::string("bisplit explain: cannot read ") + SOURCE_DIR + ": Is a directory"},
      {"explain", {"bisplit"}, "3 2\n1 2\n2 9\n", 1, "bisplit explain: edge 2: vertex 9 is outside 1..3"},
      {"explain", {"bisplit"}, "3 5\n1 2\n", 1, "bisplit explain: input ended after 1 of 5 edges"},
      {"explain", {"bisplit"}, "3 -1\n", 1, "bisplit explain: m is negative (-1)"},
      {"check", {"bisplit", instance}, "", 2, "bisplit check: expected INSTANCE and CERTIFICATE, got 1 file"},
      {"check", {"bisplit", "--optimal", instance, certificate}, "", 2,
       "bisplit check: --optimal is for sumchain: a bisplit certificate always proves its count the fewest"},
      {"check", {"bisplit", instance, scratch.path("absent.json")}, "", 2,
       "bisplit check: cannot read " + scratch.path("absent.json") + ": No such file or directory"},
      {"check", {"bisplit", scratch.file("bad.txt", "3 2\n1 2\n2 9\n"), certificate}, "", 1,
       "bisplit check: edge 2: vertex 9 is outside 1..3"},
      {"check", {"bisplit", instance, scratch.file("empty.json", "")}, "", 1,
       "bisplit check: certificate, line 1, column 1: expected '{' at the start of the certificate, found the end of the "
       "certificate"},
      // One file under two names would be read as the instance and then as
      // an empty certificate.
      {"check", {"bisplit", "-", "/dev/stdin"}, read_file(instance), 2,
       "bisplit check: INSTANCE and CERTIFICATE are one file"},
      {"check", {"bisplit", instance, hard_link}, "", 2, "bisplit check: INSTANCE and CERTIFICATE are one file"},
      {"check", {"bisplit", symbolic_link, instance}, "", 2, "bisplit check: INSTANCE and CERTIFICATE are one file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto outcome = run(c.tool, c.arguments, c.input);
    EXPECT_TRUE(outcome.exited(c.status) && outcome.out.empty()) << describe(outcome);
    // Only the first line is compared, because a usage text may follow it.
    EXPECT_EQ(outcome.first_err_line(), c.first_err_line);
    // A wrong command line is answered with the usage of that subcommand, starting on a line of
    // its own after the message. An unreadable file also has status 2 but is left out here.
    if (c.status == 2 && c.first_err_line.find("cannot read") == std::string::npos) {
      EXPECT_NE(outcome.err.find("\nusage: " + c.arguments[0] + " " + c.tool), std::string::npos) << outcome.err;
    }
  }
}

// ---------------------------------------------------------------------------
// Graphviz

// `dot` from Debian's graphviz; CI sets SOLVERS_REQUIRE_DOT=1 so that a
// missing one fails instead of skipping.
std::string dot_program() {
  // An unset PATH is read as an empty one, which leaves no directory to try and gives the empty
  // string.
  const char* path = std::getenv("PATH");
  std::stringstream directories(path ? path : "");
  // Directories are tried in the order of PATH and the first executable `dot` wins. Empty entries
  // are passed over.
  for (std::string directory; std::getline(directories, directory, ':');)
    if (!directory.empty() && ::access((directory + "/dot").c_str(), X_OK) == 0) return directory + "/dot";
  return "";
}

// Feeds the output of `explain --dot` to Graphviz and requires a drawing without warnings. The
// instances include one with loops and one without edges, neither of which has blocks to draw, and
// a graph of 2001 edges of which one block at a time is drawn.
TEST(BisplitExplainDot, RendersWithGraphviz) {
  const std::string dot = dot_program();
  if (dot.empty()) {
    const char* required = std::getenv("SOLVERS_REQUIRE_DOT");
    if (required && std::string(required) == "1") FAIL() << "dot is not installed (apt-get install graphviz)";
    GTEST_SKIP() << "dot is not installed (apt-get install graphviz)";
  }
  ScratchDirectory scratch;
  const auto random = run("gen", {"bisplit", "random", "--n", "40", "--m", "300", "--seed", "5"});
  const auto large = run("gen", {"bisplit", "triangles", "--n", "3000", "--m", "2001"});
  const std::vector<std::pair<std::string, std::vector<std::string>>> drawings{
      {read_file(example("two_triangles.txt")), {"bisplit", "--dot"}},
      {random.out, {"bisplit", "--dot"}},
      {"3 3\n1 2\n2 2\n3 3\n", {"bisplit", "--dot"}},
      {"4 0\n", {"bisplit", "--dot"}},
      {large.out, {"bisplit", "--dot", "--block", "7"}},
      {large.out, {"bisplit", "--dot", "--block", "1001"}},
  };
  for (const auto& [instance, arguments] : drawings) {
    SCOPED_TRACE(::testing::PrintToString(arguments) + "\n" + instance.substr(0, 200));
    const auto drawn = run("explain", arguments, instance);
    ASSERT_TRUE(drawn.exited(0) && drawn.err.empty()) << describe(drawn);
    const auto svg = tooling::run(dot, {"-Tsvg"}, drawn.out);
    EXPECT_TRUE(svg.exited(0)) << svg.status_text() << " " << svg.err << "\n" << drawn.out;
    EXPECT_NE(svg.out.find("<svg"), std::string::npos);
    EXPECT_EQ(svg.err, "");
  }
}

// Pins the lines that distinguish a cut, the edges of its odd cycle and ordinary edges in the
// drawing of the two triangles, then the refusal to draw more than 2000 edges at once and the way
// round it with `--block`. Node names join block and vertex, so b1v3 is vertex 3 as drawn in block
// 1; a vertex that lies in several blocks is drawn once in each.
TEST(BisplitExplainDot, MarksTheCutAndItsCycleAndNeedsABlockBeyond2000Edges) {
  const auto drawn = run("explain", {"bisplit", "--dot", example("two_triangles.txt")});
  ASSERT_TRUE(drawn.exited(0)) << describe(drawn);
  EXPECT_NE(drawn.out.find("  subgraph cluster_1 {\n    label=\"block 1 of 3: edges 1..2\";\n"), std::string::npos);
  // The cut's label in a padded cell, so that the dashed edge does not run
  // through it.
  EXPECT_NE(drawn.out.find("    b1v3 -- b1v1 [label=<<table border=\"0\" cellpadding=\"4\"><tr><td>3 (cut)</td></tr>"
                           "</table>>, color=\"#d62728\", fontcolor=\"#d62728\", style=dashed, penwidth=2.5];\n"),
            std::string::npos)
      << drawn.out;
  EXPECT_NE(drawn.out.find("    b1v1 -- b1v2 [label=\"1\", color=\"#d62728\", penwidth=2.5];\n"), std::string::npos);
  EXPECT_NE(drawn.out.find("    b3v2 -- b3v3 [label=\"5\"];\n"), std::string::npos) << "the last block has no cut";

  const auto large = run("gen", {"bisplit", "triangles", "--n", "3000", "--m", "2001"});
  // Too large to draw is a finding about the instance: the message alone.
  const auto refused = run("explain", {"bisplit", "--dot"}, large.out);
  EXPECT_TRUE(refused.exited(1) && refused.out.empty()) << describe(refused);
  EXPECT_EQ(refused.err,
            "bisplit explain: 2001 edges are too many to draw at once (at most 2000); choose one of the 1001 blocks with "
            "--block K\n");
  const auto one = run("explain", {"bisplit", "--dot", "--block", "1000"}, large.out);
  EXPECT_TRUE(one.exited(0)) << describe(one);
  EXPECT_NE(one.out.find("subgraph cluster_1000 {"), std::string::npos);
  EXPECT_EQ(one.out.find("subgraph cluster_999 {"), std::string::npos);
}

// What dot says in an SVG whatever its version lays out: the title of every
// graph, cluster, node and edge and every text drawn, in order.
std::string texts_of(const std::string& svg) {
  std::string texts;
  // Collects the titles first and the drawn texts after them, each group in document order, so the
  // result is not in the order of the whole file.
  for (const std::string tag : {"title", "text"}) {
    const std::string open = "<" + tag, close = "</" + tag + ">";
    for (auto at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
      // The opening tag may carry attributes such as coordinates, so the content begins after its
      // '>' and the positions are left out of the comparison. This counts on each tag being
      // closed.
      const auto start = svg.find('>', at) + 1;
      texts += svg.substr(start, svg.find(close, start) - start) + "\n";
    }
  }
  return texts;
}

// The version dot writes into its output, and the output without it.
std::pair<std::string, std::string> split_version(const std::string& svg) {
  const auto at = svg.find("<!-- Generated by graphviz");
  // Without the comment the version is empty and the whole text is returned. Two such drawings
  // count as the same version and are compared byte for byte.
  if (at == std::string::npos) return {"", svg};
  // The 3 is the length of "-->", so that the end of the comment is removed with it.
  const auto end = svg.find("-->", at) + 3;
  std::string rest = svg;
  return {svg.substr(at, end - at), rest.erase(at, end - at)};
}

// The picture in the README is examples/render's: any change to what
// `explain --dot` writes shows up here until the picture is made again.
TEST(BisplitExplainDot, TheCommittedPictureIsWhatTheRenderScriptMakes) {
  if (dot_program().empty()) {
    const char* required = std::getenv("SOLVERS_REQUIRE_DOT");
    if (required && std::string(required) == "1") FAIL() << "dot is not installed (apt-get install graphviz)";
    GTEST_SKIP() << "dot is not installed (apt-get install graphviz)";
  }
  ScratchDirectory scratch;
  const std::string made = scratch.path("two_triangles.svg");
  // The script is given the directory of the programs and the path to write to, so the new picture
  // goes to the scratch directory and the committed one stays untouched.
  const auto rendered = tooling::run(std::string(SOURCE_DIR) + "/examples/render", {SOLVER_BIN_DIR, made}, "");
  ASSERT_TRUE(rendered.exited(0)) << describe(rendered);
  const auto [committed_version, committed] = split_version(read_file(example("two_triangles.svg")));
  const auto [made_version, drawn] = split_version(read_file(made));
  // The texts have to agree under any version of dot. They carry the edge numbers and block
  // labels, so a change in what is drawn shows even where the layouts cannot be compared.
  EXPECT_EQ(texts_of(drawn), texts_of(committed)) << "run examples/render to draw the picture again";
  // Another version of dot may place things elsewhere; the same one must
  // give the same bytes.
  if (made_version == committed_version) {
    EXPECT_EQ(drawn, committed) << "run examples/render to draw the picture again";
  }
}

}  // namespace