// Black-box tests of bisplit's check and explain on input made to hurt them:
// keys that share one hash value, a certificate that never ends or arrives
// slowly or shrinks while it is read, a huge n with almost no edges, control
// bytes and broken UTF-8 in a certificate's text, deep nesting, a tiny stack,
// and drawings beyond what Graphviz can lay out. Each ends in an answer or in
// one "PROGRAM: message" line with the solvers' statuses, never in a signal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "certificate_files.hpp"
#include "hostile_environments.hpp"
#include "process.hpp"
#include "sanitizers.hpp"
#include "scratch_directory.hpp"
#include "solver_paths.hpp"

namespace {

// explain --json of examples/two_triangles.txt, with `added` members put in
// front of its own.
std::string two_triangles_certificate(const std::string& added = "") {
  return "{" + added +
         "\"problem\": \"bisplit\", \"n\": 3, \"m\": 6, \"answer\": 3, \"loops\": [], \"blocks\": ["
         "{\"first\": 1, \"last\": 2, \"colouring\": [[1, 1], [2, 0], [3, 1]]}, "
         "{\"first\": 3, \"last\": 4, \"colouring\": [[3, 1], [1, 0], [2, 1]]}, "
         "{\"first\": 5, \"last\": 6, \"colouring\": [[2, 1], [3, 0], [1, 1]]}], \"cuts\": ["
         "{\"edge\": 3, \"walk\": {\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]}}, "
         "{\"edge\": 5, \"walk\": {\"vertices\": [2, 1, 3], \"edges\": [4, 3, 5]}}]}\n";
}

const std::string valid_two_triangles = "valid: 3 blocks, the fewest (2 forced cuts)\n";

// ---------------------------------------------------------------------------
// Keys of one hash value

// libstdc++'s std::hash of a string is a Murmur-style hash with a fixed seed:
// the state after the 8-byte words k1, k2 of a 16-byte key is
// ((h0 ^ f(k1)) * mul ^ f(k2)) * mul with f invertible, so for any k1 there
// is one k2 that brings the state, and so the hash, to a chosen value. Those
// k2 whose bytes are all below 0x80 make keys that JSON spells in ASCII.
std::vector<std::string> keys_of_one_hash(std::size_t count) {
  constexpr std::uint64_t mul = (std::uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
  std::uint64_t inverse = mul;  // Newton's iteration for mul^-1 mod 2^64
  for (int i = 0; i < 6; ++i) inverse *= 2 - mul * inverse;
  const auto shift_mix = [](std::uint64_t v) { return v ^ (v >> 47); };  // its own inverse
  const auto f = [&](std::uint64_t k) { return shift_mix(k * mul) * mul; };
  const auto f_inverse = [&](std::uint64_t d) { return shift_mix(d * inverse) * inverse; };
  const std::uint64_t h0 = 0xc70f6907 ^ (16 * mul);
  const std::uint64_t target = 0x0123456789abcdef;
  std::vector<std::string> keys;
  for (std::uint64_t i = 0; keys.size() < count; ++i) {
    std::uint64_t k1 = 0;
    for (int b = 0; b < 8; ++b) k1 |= ((i >> (7 * b)) & 0x7f) << (8 * b);
    const std::uint64_t k2 = f_inverse(target ^ ((h0 ^ f(k1)) * mul));
    if ((k2 & 0x8080808080808080) != 0) continue;
    std::string key(16, '\0');
    for (int b = 0; b < 8; ++b) {
      key[static_cast<std::size_t>(b)] = static_cast<char>(k1 >> (8 * b));
      key[static_cast<std::size_t>(8 + b)] = static_cast<char>(k2 >> (8 * b));
    }
    keys.push_back(key);
  }
  return keys;
}

std::string json_string(const std::string& bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// An added object with one member per key.
std::string object_of(const std::vector<std::string>& keys) {
  std::string out = "\"added\": {";
  for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", " : "") + json_string(keys[i]) + ": 0";
  return out + "}, ";
}

// The keys share one hash value, so a hash set holding them takes time
// quadratic in their number (minutes for these); an ordered set takes
// O(K log K). Timed against as many ordinary keys of the same length, the
// byte-reversed ones, in the same run.
TEST(BisplitCheckKeys, KeysOfOneHashValueCostAsMuchAsOrdinaryOnes) {
  const std::vector<std::string> colliding = keys_of_one_hash(200000);
#if defined(__GLIBCXX__)
  for (const std::string& key : {colliding[1], colliding[1000], colliding.back()})
    ASSERT_EQ(std::hash<std::string>{}(key), std::hash<std::string>{}(colliding[0])) << "the keys do not collide";
#endif
  std::vector<std::string> ordinary;
  ordinary.reserve(colliding.size());
  for (const std::string& key : colliding) ordinary.emplace_back(key.rbegin(), key.rend());

  ScratchDirectory scratch;
  const std::string instance = example("two_triangles.txt");
  tooling::Limits limits;
  limits.timeout_seconds = 120;
  double seconds[2] = {0, 0};
  for (int round = 0; round < 2; ++round) {
    const auto& keys = round == 0 ? ordinary : colliding;
    const std::string certificate = scratch.file("keys.json", two_triangles_certificate(object_of(keys)));
    const auto verdict = tooling::run(solver_path("bisplit"), {"check", instance, certificate}, "", limits);
    ASSERT_TRUE(verdict.exited(0)) << describe(verdict);
    EXPECT_EQ(verdict.out, valid_two_triangles);
    seconds[round] = verdict.wall_seconds;
  }
  EXPECT_LT(seconds[1], 10 * seconds[0] + 0.5)
      << "colliding keys " << seconds[1] << " s, ordinary ones " << seconds[0] << " s";
}

// ---------------------------------------------------------------------------
// check: one row per situation

// A certificate that starts as `prefix` and goes on as `padding` bytes of
// spaces: large, and valid JSON so far.
std::string padded_file(const ScratchDirectory& scratch, const std::string& name, const std::string& prefix,
                        std::size_t padding, const std::string& suffix) {
  std::string path = scratch.path(name);
  std::ofstream out(path, std::ios::binary);
  out << prefix;
  const std::string spaces(std::size_t{1} << 20, ' ');
  for (std::size_t written = 0; written < padding; written += spaces.size()) out << spaces;
  out << suffix;
  return path;
}

TEST(BisplitCheckHostile, EndsInAnAnswerOrOneLine) {
  ScratchDirectory scratch;
  const std::string triangles = example("two_triangles.txt");
  const std::string certificate = scratch.file("certificate.json", two_triangles_certificate());
  const std::string huge_n = scratch.file("huge_n.txt", "2147483647 0\n");
  const std::string huge_n_certificate = scratch.file(
      "huge_n.json",
      "{\"problem\": \"bisplit\", \"n\": 2147483647, \"m\": 0, \"answer\": 0, \"loops\": [], \"blocks\": [], \"cuts\": []}\n");
  const std::string few_edges = scratch.file("few_edges.txt", "2000000000 2\n1999999999 7\n7 2000000000\n");
  const std::string few_edges_certificate = scratch.file(
      "few_edges.json",
      "{\"problem\": \"bisplit\", \"n\": 2000000000, \"m\": 2, \"answer\": 1, \"loops\": [], \"blocks\": [{\"first\": 1, "
      "\"last\": 2, \"colouring\": [[1999999999, 1], [7, 0], [2000000000, 1], [5, 0]]}], \"cuts\": []}\n");
  std::string nested = "\"deep\": ";
  for (int i = 0; i < 100000; ++i) nested += '[';

  struct Case {
    std::string name;
    std::vector<std::string> arguments;  // after "check"
    std::string input;
    tooling::Limits limits;
    int status;
    std::string out, first_err_line;
  };
  const Environments limits = environments(192 * mib);
  const tooling::Limits &none = limits.none, &small_space = limits.small_space, &small_stack = limits.small_stack;
  const std::string bad_first_byte =
      "bisplit check: certificate, line 1, column 1: expected '{' at the start of the certificate, found a byte that is "
      "not text";
  const std::vector<Case> cases{
      {"a certificate without end, judged at its first byte", {"bisplit", triangles, "/dev/zero"}, "", small_space, 1, "",
       bad_first_byte},
      // Messages quote certificate text in printable ASCII alone, as JSON
      // escapes it: a right-to-left override cannot turn the quote round on
      // a terminal, and no code point is left for the terminal to act on.
      {"a key holding a right-to-left override",
       {"bisplit", triangles, scratch.file("override.json", "{\"problem\": \"bisplit\", \"x\xe2\x80\xae" "dilav\" 1}")}, "",
       none, 1, "",
       "bisplit check: certificate, line 1, column 36: expected ':' after the key \"x\\u202edilav\", found '1'"},
      {"a key holding a code point no one has assigned",
       {"bisplit", triangles, scratch.file("unassigned.json", "{\"prlbvem@:\xe2\x82\x9eG\" 1}")}, "", none, 1, "",
       "bisplit check: certificate, line 1, column 18: expected ':' after the key \"prlbvem@:\\u209eG\", found '1'"},
      {"a key beyond the first plane, and a letter of Latin-1",
       {"bisplit", triangles, scratch.file("plane.json", "{\"problem\": \"bisplit\", \"\xf0\x9f\x98\x80\xc3\xa9\" 1}")},
       "", none, 1, "",
       "bisplit check: certificate, line 1, column 33: expected ':' after the key \"\\ud83d\\ude00\\u00e9\", found '1'"},
      {"an override written as an escape",
       {"bisplit", triangles, scratch.file("escaped.json", "{\"problem\": \"bis\\u202eplit\"}")}, "", none, 1, "",
       "bisplit check: the certificate is for \"bis\\u202eplit\", not bisplit"},
      {"a tiny instance whose n is 2^31 - 1", {"bisplit", huge_n, huge_n_certificate}, "", small_space, 0,
       "valid: 0 blocks (no edges)\n", ""},
      {"two edges among two billion vertices, one coloured vertex on no edge", {"bisplit", few_edges, few_edges_certificate},
       "", small_space, 0, "valid: 1 block, the fewest (0 forced cuts)\n", ""},
      {"more pairs than the ends of the block's edges, among two billion",
       {"bisplit", few_edges, scratch.file("five.json", replaced(read_file(few_edges_certificate), "[5, 0]", "[5, 0], [6, 1]"))},
       "", small_space, 1, "", "bisplit check: block 1: the colouring has more pairs than the 4 ends of its 2 edges"},
      {"a vertex coloured twice among two billion", {"bisplit", few_edges, scratch.file("twice.json", [&] {
          std::ifstream in(few_edges_certificate);
          std::stringstream text;
          text << in.rdbuf();
          std::string s = text.str();
          return s.replace(s.find("[5, 0]"), 6, "[7, 1]");
        }())},
       "", small_space, 1, "", "bisplit check: block 1: vertex 7 is coloured twice"},
      {"a certificate padded with 96 MiB of spaces, under a 192 MiB limit",
       {"bisplit", triangles, padded_file(scratch, "padded.json", two_triangles_certificate().substr(0, 1),
                                          std::size_t{96} << 20, two_triangles_certificate().substr(1))},
       "", small_space, 0, valid_two_triangles, ""},
      {"a forged line in a key given twice",
       {"bisplit", triangles,
        scratch.file("forged.json", two_triangles_certificate("\"\\nvalid: \\u001b[0m\\u0007\": 1, \"\\nvalid: "
                                                              "\\u001b[0m\\u0007\": 2, "))},
       "", none, 1, "",
       "bisplit check: certificate, line 1, column 33: the certificate: the key \"\\nvalid: \\u001b[0m\\u0007\" twice"},
      {"NUL, CR and C1 in the problem",
       {"bisplit", triangles, scratch.file("problem.json", "{\"problem\": \"bis\\u0000plit\\r\\u009b\"}")}, "", none, 1,
       "", "bisplit check: the certificate is for \"bis\\u0000plit\\r\\u009b\", not bisplit"},
      {"an escape byte where an integer should be",
       {"bisplit", triangles, scratch.file("escape.json", "{\"n\": \x1b[2J}")}, "", none, 1, "",
       "bisplit check: certificate, line 1, column 7: n: \"\\u001b[2J\" is not an integer written in full"},
      {"a byte that is not UTF-8",
       {"bisplit", triangles, scratch.file("latin1.json", "{\"problem\": \"bisplit\",\n \"caf\xe9\": 1}")}, "", none, 1,
       "", "bisplit check: certificate, line 2, column 6: a byte that is not UTF-8 inside a string"},
      {"an overlong form", {"bisplit", triangles, scratch.file("overlong.json", "{\"\xc0\xaf\": 1}")}, "", none, 1, "",
       "bisplit check: certificate, line 1, column 3: a byte that is not UTF-8 inside a string"},
      {"a high surrogate alone",
       {"bisplit", triangles, scratch.file("high.json", "{\"problem\": \"bisplit\", \"x\": \"a\\ud800\\u0041\"}")}, "",
       none, 1, "", "bisplit check: certificate, line 1, column 31: an unpaired surrogate \\ud800 in a string"},
      {"a low surrogate alone", {"bisplit", triangles, scratch.file("low.json", "{\"\\uDC00\": 1}")}, "", none, 1, "",
       "bisplit check: certificate, line 1, column 3: an unpaired surrogate \\udc00 in a string"},
      {"a surrogate pair, in a key of its own",
       {"bisplit", triangles, scratch.file("pair.json", two_triangles_certificate("\"\\ud83d\\ude00\": \"\xf0\x9f\x98\x80\", "))},
       "", none, 0, valid_two_triangles, ""},
      // A fault inside an added field names its path.
      {"a key twice in an added object",
       {"bisplit", triangles, scratch.file("added_twice.json", "{\"x\": {\"a\": 1, \"a\": 2}}")}, "", none, 1, "",
       "bisplit check: certificate, line 1, column 16: x: the key \"a\" twice"},
      {"a key twice deep in an added array",
       {"bisplit", triangles, scratch.file("deep_twice.json", two_triangles_certificate("\"x\": [1, {\"b\": {\"a\": 1, \"a\": 2}}], "))},
       "", none, 1, "", "bisplit check: certificate, line 1, column 26: x[1].b: the key \"a\" twice"},
      {"a slip in an added member of a block",
       {"bisplit", triangles, scratch.file("block_slip.json", replaced(two_triangles_certificate(), "{\"first\": 3,",
                                                                        "{\"x\": [true 1], \"first\": 3,"))},
       "", none, 1, "",
       "bisplit check: certificate, line 1, column 153: expected ']' after an element of blocks[1].x, found '1'"},
      {"a key that is not text, in a path",
       {"bisplit", triangles, scratch.file("odd_key.json", "{\"\\u001b\": {\"a\": 1, \"a\": 2}}")}, "", none, 1, "",
       "bisplit check: certificate, line 1, column 21: \\u001b: the key \"a\" twice"},
      {"arrays nested 201 deep in an added field",
       {"bisplit", triangles,
        scratch.file("nested201.json", two_triangles_certificate("\"deep\": " + std::string(201, '[') + std::string(201, ']') + ", "))},
       "", none, 0, valid_two_triangles, ""},
      {"arrays nested 100000 deep, on a 64 KiB stack",
       {"bisplit", triangles, scratch.file("nested.json", two_triangles_certificate(nested))}, "", small_stack, 1, "",
       "bisplit check: certificate, line 1, column 211: values nested too deeply"},
      {"the example on a 64 KiB stack", {"bisplit", triangles, certificate}, "", small_stack, 0, valid_two_triangles, ""},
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

// An endless certificate from a pipe, `prefix` and then `unit` over and over
// (each followed by a line feed), checked against `instance`; or `prefix`
// and then what the shell command `source` writes, which names the unit $2.
tooling::Outcome check_endless(const std::string& problem, const std::string& instance, const std::string& prefix,
                               const std::string& unit, const tooling::Limits& limits,
                               const std::string& source = "yes \"$2\"", bool stream = false) {
  return tooling::run("/bin/sh",
                      {"-c",
                       "{ printf '%s' \"$1\"; " + source + "; } | exec \"$3\" check " + (stream ? "--stream " : "") +
                           "\"$4\" -",
                       "sh", prefix, unit, solver_path(problem), instance},
                      "", limits);
}

// Each endless stream ends at its first element that no valid certificate
// of the instance holds, within the memory of the instance's certificate,
// where it would grow until memory ran out (or, skipped, never end).
TEST(BisplitCheckHostile, EndsAnEndlessCertificateAtItsFirstFault) {
  const std::string triangles = example("two_triangles.txt");
  const std::string head = "{\"problem\": \"bisplit\", \"n\": 3, \"m\": 6, ";
  ScratchDirectory scratch;
  const std::string sparse =
      scratch.file("sparse.txt", "2147483647 7\n1 2\n2 3\n3 4\n4 5\n5 6\n6 7\n7 2147483647\n");
  struct Case {
    std::string name, prefix, unit, message;
    // Written out, so that the rows that leave it out still set every member.
    std::string instance = "";  // NOLINT(readability-redundant-string-init): two triangles when empty
    std::string source = "yes \"$2\"";
    bool stream = false;  // the lines of check --stream
  };
  const std::string stream_head = "{\"problem\": \"bisplit\", \"n\": 3, \"m\": 6}\n";
  const std::string as = "tr '\\0' a < /dev/zero";
  const std::vector<Case> cases{
      {"an added field after a wrong n", "{\"problem\": \"bisplit\", \"n\": 4, \"m\": 6, \"x\": [", "0,",
       "n is 4 in the certificate but 3 in the instance"},
      {"loops", head + "\"loops\": [", "9,", "loops: 9 is not an edge number in 1..6"},
      {"the same loop", "{\"problem\": \"bisplit\", \"loops\": [", "1,", "loops: edge 1 (1 2) is not a loop"},
      // A vertex named again is judged as its second pair arrives, also
      // where n is far beyond what the edges name.
      {"a colouring", head + "\"blocks\": [{\"first\": 1, \"last\": 2, \"colouring\": [", "[1, 0],",
       "block 1: vertex 1 is coloured twice"},
      {"one vertex again and again among 2^31 - 1",
       "{\"problem\": \"bisplit\", \"n\": 2147483647, \"m\": 7, \"blocks\": [{\"first\": 1, \"last\": 7, \"colouring\": [",
       "[1, 0],", "block 1: vertex 1 is coloured twice", sparse},
      {"blocks", head + "\"blocks\": [", "{\"first\": 1, \"last\": 1, \"colouring\": [[1, 0], [2, 1]]},",
       "block 2 starts at edge 1, but edge 2 is the first one no earlier block holds"},
      {"cuts", head + "\"cuts\": [", "{\"edge\": 3, \"walk\": {\"vertices\": [3], \"edges\": [2]}},",
       "cuts: more cuts than m - 1 = 5"},
      {"a walk", head + "\"cuts\": [{\"edge\": 3, \"walk\": {\"vertices\": [", "1,",
       "cut 1: the walk has more vertices than m = 6"},
      {"walks of m edges each", head + "\"cuts\": [",
       "{\"edge\": 3, \"walk\": {\"edges\": [1, 1, 1, 1, 1, 1], \"vertices\": []}},",
       "cut 3: the walks have more edges than 2m = 12 together"},
      // What no valid certificate holds of a string: a name longer than a
      // problem's, a key of 64 MiB (kept as its first bytes and a digest,
      // once), keys without end in an added object (the four keys around it
      // count too).
      {"a problem's name without end", "{\"problem\": \"", "", "the certificate is for \"" + std::string(64, 'a') +
       "...\", not bisplit", "", as},
      {"a key of 64 MiB", "{\"", "", "certificate, line 1, column 67108872: the certificate has no \"problem\"", "",
       "head -c 67108864 /dev/zero | tr '\\0' a; printf '\": 1}'"},
      {"keys without end in an added object", head + "\"x\": {", "",
       "certificate, line 262141, column 1: x: more than 262144 keys in the objects open at once", "",
       "awk 'BEGIN { for (i = 1; ; ++i) printf \"\\\"k%d\\\": 0,\\n\", i }'"},
      // A stream is judged a line at a time, as it arrives.
      {"a stream's first block, again and again", stream_head,
       "{\"block\": 1, \"first\": 1, \"last\": 2, \"colouring\": [[1, 1], [2, 0], [3, 1]], \"cut\": {\"edge\": 3, "
       "\"walk\": {\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]}}}",
       "block 2 is numbered 1", "", "yes \"$2\"", true},
      {"a stream's colouring without end", stream_head + "{\"block\": 1, \"first\": 1, \"last\": 2, \"colouring\": [",
       "[1, 1], [2, 0], [3, 1],", "block 1: vertex 1 is coloured twice", "", "yes \"$2\"", true},
      {"lines after a stream's answer",
       stream_head +
           "{\"block\": 1, \"first\": 1, \"last\": 2, \"colouring\": [[1, 1], [2, 0], [3, 1]], \"cut\": {\"edge\": 3, "
           "\"walk\": {\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]}}}\n"
           "{\"block\": 2, \"first\": 3, \"last\": 4, \"colouring\": [[3, 1], [1, 0], [2, 1]], \"cut\": {\"edge\": 5, "
           "\"walk\": {\"vertices\": [2, 1, 3], \"edges\": [4, 3, 5]}}}\n"
           "{\"block\": 3, \"first\": 5, \"last\": 6, \"colouring\": [[2, 1], [3, 0], [1, 1]], \"cut\": null}\n",
       "{\"answer\": 3}", "certificate, line 6, column 1: text after the line of the answer", "", "yes \"$2\"", true},
  };
  const tooling::Limits small_space = environments(64 * mib).small_space;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome =
        check_endless("bisplit", c.instance.empty() ? triangles : c.instance, c.prefix, c.unit, small_space, c.source,
                      c.stream);
    EXPECT_TRUE(outcome.exited(1)) << describe(outcome);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "bisplit check: " + c.message + "\n");
  }
}

// The first byte of a certificate from a pipe is judged as it arrives,
// though the writer keeps the pipe open: check answers at once, where it
// would otherwise wait for the end and be killed at the timeout.
TEST(BisplitCheckHostile, JudgesAPipeWhileItIsWritten) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::write(ends[1], "\0", 1), 1);
  tooling::Limits limits;
  limits.timeout_seconds = 20;
  const auto outcome =
      tooling::run_with_descriptor(solver_path("bisplit"), {"check", example("two_triangles.txt"), "-"}, ends[0], limits);
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_TRUE(outcome.exited(1)) << describe(outcome);
  EXPECT_EQ(outcome.first_err_line(),
            "bisplit check: certificate, line 1, column 1: expected '{' at the start of the certificate, found a byte "
            "that is not text");
}

// Cut to a few bytes while check reads it: the certificate is read, not
// mapped, so it simply ends sooner, wherever the cut falls. The cut follows
// check's first read of the file, which inotify reports, so that it falls
// while check reads however fast it goes through the spaces (after 40 ms
// where inotify is not to be had).
TEST(BisplitCheckHostile, ACertificateThatShrinksWhileItIsRead) {
  ScratchDirectory scratch;
  const std::string path = padded_file(scratch, "shrinking.json", "{\"problem\": \"bisplit\", \"x\": [", std::size_t{128} << 20, "]}");
  const int reads = ::inotify_init1(IN_CLOEXEC);
  const bool watched = reads != -1 && ::inotify_add_watch(reads, path.c_str(), IN_ACCESS) != -1;
  std::thread cutter([&] {
    pollfd first_read{reads, POLLIN, 0};
    if (!watched || ::poll(&first_read, 1, 60000) != 1) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    std::filesystem::resize_file(path, 64);
  });
  tooling::Limits limits;
  limits.timeout_seconds = 60;
  const auto outcome = tooling::run(solver_path("bisplit"), {"check", example("two_triangles.txt"), path}, "", limits);
  cutter.join();
  if (reads != -1) ::close(reads);
  EXPECT_TRUE(outcome.exited(1)) << describe(outcome);
  const std::string line = outcome.first_err_line();
  EXPECT_EQ(line.rfind("bisplit check: certificate, line 1, column ", 0), 0U) << line;
  const std::string ending = ": the certificate ends where a value should be";
  EXPECT_TRUE(line.size() > ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0) << line;
}

// ---------------------------------------------------------------------------
// explain: one row per situation

// A cycle through vertices 1..k, closed by edge k: one block when k is even.
std::string cycle(int k) {
  std::string text = std::to_string(k) + " " + std::to_string(k) + "\n";
  for (int i = 1; i <= k; ++i) text += std::to_string(i) + " " + std::to_string(i % k + 1) + "\n";
  return text;
}

// m edges of a path over vertices 1..m, of which every `every`-th is a loop.
std::string path_with_loops(int m, int every) {
  std::string text = std::to_string(m + 1) + " " + std::to_string(m) + "\n";
  for (int i = 1; i <= m; ++i) text += std::to_string(i) + " " + std::to_string(i % every == 0 ? i : i + 1) + "\n";
  return text;
}

TEST(BisplitExplainHostile, EndsInAnAnswerOrOneLine) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;  // after "bisplit explain"
    std::string input;
    tooling::Limits limits;
    int status;
    std::string out, first_err_line;  // out: what standard output holds, or "" for anything
  };
  const Environments limits = environments(128 * mib);
  const tooling::Limits &none = limits.none, &small_space = limits.small_space, &small_stack = limits.small_stack;
  const std::vector<Case> cases{
      {"one edge among 2^28 vertices", {}, "268435456 1\n1 2\n", small_space, 0,
       "bisplit: 268435456 vertices, 1 edge\nanswer: 1 block, the fewest\nblock 1: edges 1..1, 2 vertices coloured 1:1 "
       "2:0\n",
       ""},
      {"its certificate", {"--json"}, "2147483647 1\n2147483647 5\n", small_space, 0,
       "{\"problem\": \"bisplit\", \"n\": 2147483647, \"m\": 1, \"answer\": 1, \"loops\": [], \"blocks\": [{\"first\": 1, "
       "\"last\": 1, \"colouring\": [[2147483647, 1], [5, 0]]}], \"cuts\": []}\n",
       ""},
      {"the example on a 64 KiB stack", {example("two_triangles.txt")}, "", small_stack, 0, "", ""},
      {"one block of 2002 edges, asked for", {"--dot", "--block", "1"}, cycle(2002), none, 1, "",
       "bisplit explain: --block 1: block 1 of 1 has 2002 edges, too many to draw (at most 2000)"},
      {"one block of 2002 edges", {"--dot"}, cycle(2002), none, 1, "",
       "bisplit explain: 2002 edges are too many to draw (at most 2000), and they are all one block"},
      {"3000 edges, 3 of them loops: the loops are drawn", {"--dot"}, path_with_loops(3000, 1000), none, 0, "", ""},
      {"2001 loops", {"--dot"}, path_with_loops(4002, 2), none, 1, "",
       "bisplit explain: 2001 loops are too many to draw (at most 2000)"},
      // A token of the instance is quoted in printable ASCII alone, whatever
      // bytes it holds.
      {"a vertex holding a right-to-left override", {}, "2 1\n1 x\xe2\x80\xae" "dilav\n", none, 1, "",
       "bisplit explain: edge 1: \"x???dilav\" is not a 32-bit integer"},
      {"a vertex holding a code point no one has assigned", {"--json"}, "2 1\n1 prlbvem@:\xe2\x82\x9eG\n", none, 1, "",
       "bisplit explain: edge 1: \"prlbvem@:???G\" is not a 32-bit integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef SOLVERS_UNDER_ASAN
    if (c.limits.stack_soft) continue;
#endif
    std::vector<std::string> arguments{"explain"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto outcome = tooling::run(solver_path("bisplit"), arguments, c.input, c.limits);
    EXPECT_TRUE(outcome.exited(c.status)) << describe(outcome);
    if (c.status != 0 || !c.out.empty()) {
      EXPECT_EQ(outcome.out, c.out);
    }
    EXPECT_EQ(outcome.first_err_line(), c.first_err_line);
    // Status 2 adds the usage.
    if (c.status != 2) {
      EXPECT_EQ(outcome.err, c.first_err_line.empty() ? "" : c.first_err_line + "\n");
    }
  }
}

// The split depends on the order of the edges only: with vertices numbered
// apart (a huge n) the certificate is the one of the same edges with a small
// n, bar the n itself, and the drawing names the loops it draws in the
// singular and the plural alike.
TEST(BisplitExplainHostile, AHugeNChangesOnlyTheN) {
  std::string edges;
  for (int i = 0; i < 300; ++i) edges += std::to_string(i % 17 + 1) + " " + std::to_string((i * 7) % 23 + 1) + "\n";
  const auto small = tooling::run(solver_path("bisplit"), {"explain", "--json"}, "30 300\n" + edges);
  const auto huge = tooling::run(solver_path("bisplit"), {"explain", "--json"}, "2147483647 300\n" + edges);
  ASSERT_TRUE(small.exited(0) && huge.exited(0)) << describe(small) << describe(huge);
  std::string expected = small.out;
  expected.replace(expected.find("\"n\": 30,"), 8, "\"n\": 2147483647,");
  EXPECT_EQ(huge.out, expected);

  const auto one = tooling::run(solver_path("bisplit"), {"explain", "--dot"}, "2 2\n1 2\n2 2\n");
  EXPECT_NE(one.out.find("label=\"no split: 1 loop (u = u) lies in no bipartite block\";"), std::string::npos) << one.out;
  const auto three = tooling::run(solver_path("bisplit"), {"explain", "--dot"}, path_with_loops(3000, 1000));
  EXPECT_NE(three.out.find("label=\"no split: 3 loops (u = u) lie in no bipartite block\";"), std::string::npos)
      << three.out.substr(0, 500);
}

}  // namespace
