// The edges of a regular file read in pieces on several threads
// (tools/bisplit/edge_pieces.hpp) against the strict reader on one
// (bisplit/edge_input.hpp's read_edges_lowered), which is the reference: the
// same table, or the same message and exit status, on every input, cut into
// pieces of every small size so that a cut falls at every kind of byte, on
// 1, 2 and 7 threads, wherever the reader's buffer stood when it had read
// the counts. Each read runs in a child process, since a rejection ends the
// process that reads. The pieces' own scan is held to it too, so that plain
// input is shown to be read in pieces rather than by the fallback; and
// explain on a file large enough to be read in pieces gives the bytes it
// gives for the same instance through a pipe.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "certificate_runs.hpp"
#include "edge_input.hpp"
#include "edge_pieces.hpp"
#include "piece_reading.hpp"
#include "sanitizers.hpp"
#include "scratch_directory.hpp"
#include "solver_run.hpp"
#include "token_pieces.hpp"
#include "token_reader.hpp"

namespace {

using platform::TokenReader;
using tooling::Cutting;

// How a child reads: in pieces as `cutting` says, or (no cutting) by the
// strict reader alone; the reader's buffer, and the bytes of the file before
// the instance, passed over before the reader starts.
struct Reading {
  std::optional<Cutting> cutting;
  std::size_t buffer_bytes = TokenReader::default_buffer_bytes;
  std::size_t skipped = 0;
};

PieceTranscript read_through(const std::string& bytes, const Reading& reading) {
  return read_in_child(bytes, reading.skipped, reading.buffer_bytes, [&](TokenReader& in, std::FILE* out) {
    const auto counts = bisplit::read_counts<std::int32_t>(in);
    bisplit::reject_negative_counts(counts);
    const std::uint64_t after_counts = in.file_place()->offset;
    const auto edges = reading.cutting ? tooling::read_edges_in_pieces(in, counts, *reading.cutting)
                                       : bisplit::read_edges_lowered(in, counts);
    for (const auto& [first, second] : edges) std::fprintf(out, "%d %d\n", first, second);
    return after_counts;
  });
}

// Every cutting of `input` in pieces of 1 .. 9, 16 and 64 bytes on 1, 2 and
// 7 threads, from readers with a buffer of 1, 7 or 64 KiB in turn, and after
// bytes that are not the instance's, against the strict reader; with
// `in_pieces`, also whether the table came from the pieces, never falling
// back to the strict reader for plain input.
void expect_same_as_strict_reader(const std::string& input, const std::string& context,
                                  std::optional<bool> in_pieces = std::nullopt) {
  const PieceTranscript reference = read_through(input, Reading{});
  const auto expect = [&](const std::string& bytes, const Reading& reading) {
    const PieceTranscript got = read_through(bytes, reading);
    EXPECT_TRUE(got == reference) << context << ", " << reading.cutting->threads << " threads, pieces of "
                                  << reading.cutting->piece_bytes << " bytes, a buffer of " << reading.buffer_bytes
                                  << " bytes, " << reading.skipped << " bytes skipped\ninput: \"" << shown_bytes(input)
                                  << "\"\nstrict reader:\n"
                                  << reference.out.substr(0, 2000) << reference.err << "(exit " << reference.status
                                  << ")\nin pieces:\n"
                                  << got.out.substr(0, 2000) << got.err << "(exit " << got.status << ")";
    if (in_pieces && got.status == 0) {
      EXPECT_EQ(got.reader_stayed, *in_pieces) << context << ": " << (*in_pieces ? "not " : "")
                                               << "read in pieces, " << reading.cutting->threads
                                               << " threads, pieces of " << reading.cutting->piece_bytes;
    }
    return got == reference && !::testing::Test::HasFailure();
  };
  const std::size_t buffers[] = {1, 7, TokenReader::default_buffer_bytes};
  std::size_t turn = 0;
  for (const unsigned threads : {1U, 2U, 7U})
    for (const std::size_t piece_bytes : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 64})
      if (!expect(input, Reading{Cutting{threads, piece_bytes}, buffers[turn++ % 3], 0})) return;
  // The instance after other bytes, the descriptor left past them: the rest
  // starts where the reader stands, not where the file does.
  expect("x 1\n1 1\n" + input, Reading{Cutting{2, 3}, 5, 8});
}

const std::string space_kinds[] = {" ", "\t", "\n", "\r\n", "\v", "\f", "\r", "  \n\t "};

struct Case {
  const char* name;
  std::string input;
  bool in_pieces;  // plain for the narrow scan (or no edge to read)
};

// The hostile inputs of the solvers' tests and the token reader's, and the
// boundaries where a narrow scan could differ from the strict one.
const std::vector<Case> cases{
    {"empty file", "", false},
    {"no m", "3", false},
    {"m = 0", "3 0", true},
    {"m = 0 and text after it", "3 0\nx y z\n", true},
    {"n = 0, an edge", "0 1\n1 1\n", false},
    {"no edge after the counts", "3 2\n", false},
    {"the counts' terminator last", "3 1\n", false},
    {"one edge short", "3 2\n1 2\n", false},
    {"half an edge short", "3 2\n1 2\n2", false},
    {"a count far beyond the data", "3 2000000000\n1 2\n2 3\n", false},
    {"more edges than m", "3 2\n1 2\n2 3\n3 1\n1 2\n", true},
    {"no final line end", "3 3\n1 2\n2 3\n3 1", true},
    {"text after the last edge", "3 2\n1 2\n2 3\nthat is all, 4 5 -1 x\n", true},
    {"a stray byte right after the last edge", "3 2\n1 2\n2 3x\n", false},
    {"a stray byte right after the last edge, at the end", "3 2\n1 2\n2 3x", false},
    {"a NUL after the last edge", std::string("3 1\n1 2\n\0\0", 10), true},
    {"a NUL inside an edge", std::string("3 2\n1 2\n2\0 3\n", 12), false},
    {"a decimal point", "3 1\n1 1.5\n", false},
    {"letters", "3 2\n1 2\ntwo 3\n", false},
    {"vertex 0", "3 1\n0 1\n", false},
    {"vertex 0 after edges", "2 3\n1 2\n1 2\n2 0\n", false},
    {"vertex n + 1", "3 2\n1 2\n3 4\n", false},
    {"vertex n", "3 2\n3 3\n1 3\n", true},
    {"vertex -1", "3 1\n-1 2\n", false},
    {"vertex -0", "3 1\n-0 2\n", false},
    {"vertex +0", "3 1\n+0 2\n", false},
    {"plus signs", "3 3\n+1 +2\n+3 1\n2 +3\n", true},
    {"a lone sign", "3 1\n1 +\n", false},
    {"a lone minus", "3 1\n- 2\n", false},
    {"two signs", "3 1\n+-1 2\n", false},
    {"a sign after digits", "3 1\n1- 2\n", false},
    {"leading zeros", "5 2\n0001 005\n0000000000000000003 000000000000000004\n", true},
    // Valid, but beyond the narrow scan: the strict reader reads them.
    {"leading zeros past 19 digits", "50 1\n00000000000000000000000000042 000000000000000000000000000000000005\n",
     false},
    {"nineteen digits", "2147483647 1\n0000000000000000001 2147483647\n", true},
    {"the largest n and vertex", "2147483647 2\n1 2147483647\n2147483647 2147483646\n", true},
    {"a vertex of 2^31", "2147483647 1\n1 2147483648\n", false},
    {"a vertex of -2^31", "2147483647 1\n-2147483648 1\n", false},
    {"a vertex of -2^31 - 1", "2147483647 1\n-2147483649 1\n", false},
    {"a vertex of 2^32 + 2", "3 1\n1 4294967298\n", false},
    {"a vertex of 2^63 - 1", "3 1\n1 9223372036854775807\n", false},
    {"a vertex of 2^63", "3 1\n1 9223372036854775808\n", false},
    {"a vertex of -2^63", "3 1\n1 -9223372036854775808\n", false},
    {"a vertex of 2^64", "3 1\n1 18446744073709551616\n", false},
    {"twenty digits", "3 1\n1 99999999999999999999\n", false},
    {"an endless digit run", "3 1\n1 " + std::string(300, '9') + "\n", false},
    {"an endless digit run after the last edge", "3 1\n1 2 " + std::string(300, '9') + "\n", true},
    {"an endless run of signs after the last edge", "3 1\n1 2\n" + std::string(300, '-'), true},
    {"a long run of leading zeros", "3 1\n1 " + std::string(100, '0') + "2\n", false},
    {"CRLF line ends", "4 3\r\n1 2\r\n2 3\r\n3 4\r\n", true},
    {"tabs and every whitespace byte", "4 3\t\v\f1\t2\r3\n\n\n4 \t 1\f\v2", true},
    {"long whitespace runs", "4 2" + std::string(40, ' ') + "1" + std::string(70, '\n') + "2 3\t\t\t\t\t4" +
                                 std::string(33, '\r'), true},
    {"bytes above 127", "3 1\n1 \xc3\xa9\n", false},
    {"a loop", "3 2\n1 1\n2 3\n", true},
};

class EdgePieces : public ::testing::Test {};

TEST_F(EdgePieces, AgreeWithTheStrictReaderOnHostileInput) {
  for (const Case& c : cases) {
    expect_same_as_strict_reader(c.input, c.name, c.in_pieces);
    if (HasFailure()) return;
  }
}

// A plain edge list with varied separators, signs and leading zeros, now and
// then one token that the narrow scan leaves to the strict reader or that
// the strict reader rejects, and now and then something after the m-th edge.
std::string random_instance(std::mt19937_64& rng, std::size_t& m) {
  const std::uint64_t n = 1 + rng() % 3000;
  m = 1 + rng() % 60;
  std::string input = std::to_string(n) + space_kinds[rng() % 8] + std::to_string(m + (rng() % 8 == 0 ? 1 : 0)) +
                      space_kinds[rng() % 8];
  static const char* const odd_tokens[] = {"0", "-1", "x", "1.5", "+", "-", "12345678901234567890",
                                           "0000000000000000000000001", "+-3", "\x7f"};
  for (std::size_t k = 0; k < 2 * m; ++k) {
    const std::uint64_t pick = rng() % 150;
    if (pick == 0) {
      input += odd_tokens[rng() % (sizeof odd_tokens / sizeof odd_tokens[0])];
    } else if (pick == 1) {
      input += std::to_string(n + 1);
    } else {
      input += (rng() % 10 == 0 ? "+" : "") + std::string(rng() % 6 == 0 ? rng() % 12 : 0, '0') +
               std::to_string(1 + rng() % n);
    }
    input += k + 1 < 2 * m || rng() % 2 ? space_kinds[rng() % 8] : "";
  }
  if (rng() % 4 == 0) input += "trailing 1 2 junk";
  return input;
}

TEST_F(EdgePieces, AgreeWithTheStrictReaderOnRandomInstances) {
  for (const std::uint64_t seed : {1U, 2U, 3U}) {
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 6; ++round) {
      std::size_t m = 0;
      expect_same_as_strict_reader(random_instance(rng, m),
                                   "seed " + std::to_string(seed) + ", round " + std::to_string(round));
      if (HasFailure()) return;
    }
  }
}

// The scan of the pieces alone, in this process: on plain input it takes
// every token (the table does not come from the fallback), with the values
// the strict reader reads; a token it is not sure of among those wanted
// makes it say so, one past them does not.
TEST_F(EdgePieces, PiecesTakePlainInputAndDoubtTheRest) {
  ScratchDirectory scratch("edge-pieces");
  const auto scan = [&](const std::string& input, std::uint64_t wanted, std::int64_t low, std::int64_t high,
                        const Cutting& cutting, std::vector<std::int64_t>& values) -> std::optional<std::uint64_t> {
    const std::string path = scratch.file("input.txt", input);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    TokenReader in(::fileno(file), "the input", 3);
    in.read_scalar<std::int64_t>("a");  // the reader stands in its buffer, past a count
    const auto pieces = tooling::TokenPieces::counted(in, cutting, wanted);
    values.assign(static_cast<std::size_t>(wanted), 0);
    const bool plain = pieces && pieces->parse<std::int64_t>(wanted, low, high,
                                                             [&](std::uint64_t first, const std::int64_t* run,
                                                                 std::size_t count) {
                                                               for (std::size_t k = 0; k < count; ++k)
                                                                 values[first + k] = run[k];
                                                             });
    std::fclose(file);
    if (!plain) return std::nullopt;
    return pieces->tokens();
  };

  std::mt19937_64 rng(7);
  for (int round = 0; round < 40; ++round) {
    // Plain tokens of every width, signed or not, any whitespace between.
    std::string input = "9 ";
    std::vector<std::int64_t> expected;
    const std::size_t tokens = rng() % 400;
    for (std::size_t k = 0; k < tokens; ++k) {
      const auto value = static_cast<std::int64_t>(rng()) >> (rng() % 64);
      expected.push_back(value);
      input += (value >= 0 && rng() % 5 == 0 ? "+" : "") + std::to_string(value) + space_kinds[rng() % 8];
    }
    for (const Cutting cutting : {Cutting{1, 1}, Cutting{2, 5}, Cutting{7, 64}, Cutting{3, 1 << 16}}) {
      std::vector<std::int64_t> values;
      const auto taken = scan(input, tokens, std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max(), cutting, values);
      ASSERT_TRUE(taken.has_value()) << "round " << round << ", pieces of " << cutting.piece_bytes;
      EXPECT_EQ(*taken, tokens) << "round " << round;
      EXPECT_EQ(values, expected) << "round " << round << ", pieces of " << cutting.piece_bytes;
    }
  }

  // The ends of the 64-bit range, the bounds being the whole of it.
  const std::pair<const char*, std::optional<std::int64_t>> ends[] = {
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"+9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-0000000000000000001", -1},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"9999999999999999999", std::nullopt}};
  for (const auto& [token, value] : ends) {
    std::vector<std::int64_t> values;
    const auto taken = scan(std::string("9 ") + token + "\n", 1, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max(), Cutting{2, 3}, values);
    EXPECT_EQ(taken.has_value(), value.has_value()) << token;
    if (taken && value) {
      EXPECT_EQ(values.at(0), *value) << token;
    }
  }

  // One token among plain ones: taken or doubted, at every place, as the
  // first wanted, the last wanted or the first past them.
  struct Odd {
    const char* token;
    bool plain;
  };
  const Odd odd[] = {{"5", true},      {"+5", true},    {"-5", false},   {"0", false},   {"10", false},
                     {"x", false},     {"5x", false},   {"+", false},    {"-", false},   {"1.5", false},
                     {"00000000000000000009", false},  {"0000000000000000009", true}, {"+-5", false}};
  for (const Odd& o : odd) {
    for (std::size_t place = 0; place < 6; ++place) {
      std::string input = "9 ";
      for (std::size_t k = 0; k < 6; ++k) input += (k == place ? std::string(o.token) : std::to_string(1 + k)) + "\r\n";
      for (const std::uint64_t wanted : {std::uint64_t{place}, std::uint64_t{place + 1}, std::uint64_t{6}}) {
        std::vector<std::int64_t> values;
        const bool doubted_one_wanted = !o.plain && place < wanted;
        const auto taken = scan(input, wanted, 1, 9, Cutting{2, 3}, values);
        EXPECT_EQ(taken.has_value(), !doubted_one_wanted)
            << "\"" << o.token << "\" as token " << place + 1 << " of 6, " << wanted << " wanted";
      }
    }
  }
}

// Under an address-space limit, however large, the rest of a file is read by
// one reader: the threads' stacks would take room that the table may need,
// so that an instance the strict reader answers under the limit would end
// in "out of memory" read in pieces.
TEST_F(EdgePieces, NoPiecesUnderAnAddressSpaceLimit) {
#ifdef SOLVERS_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer's shadow takes more address space than any limit leaves";
#endif
  const std::string input = "3 1000000\n" + std::string(std::size_t{6} << 20, ' ') + "1 2\n";
  const PieceTranscript cut = read_in_child(input, 0, TokenReader::default_buffer_bytes, [&](TokenReader& in,
                                                                                               std::FILE* out) {
    bisplit::read_counts<std::int32_t>(in);
    const bool unlimited = tooling::cutting_for(in).has_value();
    rlimit space{};
    ::getrlimit(RLIMIT_AS, &space);
    space.rlim_cur = rlim_t{1} << 42;
    if (space.rlim_max != RLIM_INFINITY) space.rlim_cur = std::min(space.rlim_cur, space.rlim_max);
    ::setrlimit(RLIMIT_AS, &space);
    std::fprintf(out, "%s %s\n", unlimited ? "pieces" : "one", tooling::cutting_for(in) ? "pieces" : "one");
    return in.file_place()->offset;
  });
  EXPECT_EQ(cut.out, std::string(certified::usable_processors() > 1 ? "pieces" : "one") + " one\n") << cut.err;
}

// A token that goes on without end in a file (a sparse one, of a terabyte
// of NUL bytes after the first vertex): the message comes from what it
// shows of the token, as from a pipe, and nothing is read to its end.
TEST_F(EdgePieces, AnEndlessTokenInAFileEndsAtWhatTheMessageShows) {
  ScratchDirectory scratch("edge-pieces");
  const std::string head = "3 2\n1 ";
  const std::string path = scratch.file("sparse.txt", head);
  if (::truncate(path.c_str(), static_cast<off_t>(std::uint64_t{1} << 40)) != 0)
    GTEST_SKIP() << "no sparse file of a terabyte here";
  const auto piped = run("explain", {"bisplit"}, head + std::string(200, '\0'));
  const auto from_file = run("explain", {"bisplit", path});
  EXPECT_EQ(piped.err, "bisplit explain: edge 1: \"????????????????????????...\" is not a 32-bit integer\n");
  EXPECT_TRUE(from_file.out == piped.out && from_file.err == piped.err &&
              from_file.status_text() == piped.status_text())
      << "from the file " << describe(from_file) << "; from a pipe " << describe(piped);
}

// explain reads a file of some megabytes in pieces: the same bytes as from
// a pipe, which is read by the strict reader, for an instance it answers, one
// with a fault near its end, and one with text after the m-th edge.
TEST_F(EdgePieces, ExplainReadsALargeFileAsItReadsAPipe) {
  std::mt19937_64 rng(3);
  std::string edges;
  const int n = 200000, m = 600000;
  for (int k = 0; k < m; ++k)
    edges += std::to_string(1 + rng() % n) + (k % 3 ? " " : "\t") + std::to_string(1 + rng() % n) +
             (k % 5 ? "\n" : "\r\n");
  const std::string head = std::to_string(n) + " " + std::to_string(m) + "\n";
  std::string late_fault = head + edges;
  late_fault.replace(late_fault.size() - 40, 1, "x");
  const std::vector<std::pair<const char*, std::string>> instances{
      {"answered", head + edges},
      {"a fault near the end", late_fault},
      {"text after the m-th edge", head + edges + "and then 0 0 -1 text\n"},
      {"one edge short", std::to_string(n) + " " + std::to_string(m + 1) + "\n" + edges},
  };
  ScratchDirectory scratch("edge-pieces");
  for (const auto& [name, instance] : instances) {
    ASSERT_GT(instance.size(), std::size_t{6} << 20) << "too small to be read in pieces";
    for (const char* format : {"--dot", ""}) {
      std::vector<std::string> arguments{"bisplit"};
      if (*format != '\0') arguments.push_back(format);
      const auto piped = run("explain", arguments, instance);
      const std::string path = scratch.file("instance.txt", instance);
      tooling::Limits limits;
      limits.timeout_seconds = 120;
      // The file on standard input, then named.
      std::vector<std::string> subcommand{"explain"};
      subcommand.insert(subcommand.end(), arguments.begin() + 1, arguments.end());
      const auto redirected = tooling::run_with_input_file(solver_path("bisplit"), subcommand, path, limits);
      arguments.push_back(path);
      const auto from_file = run("explain", arguments);
      for (const auto* read : {&redirected, &from_file})
        EXPECT_TRUE(read->out == piped.out && read->err == piped.err && read->status_text() == piped.status_text())
            << name << ", explain " << format << ": from the file " << (read == &redirected ? "on standard input " : "")
            << describe(*read) << "; from a pipe " << describe(piped);
    }
  }
}

}  // namespace
