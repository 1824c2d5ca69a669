// The values of a regular file read in pieces on several threads
// (tools/sumchain/value_pieces.hpp) against the strict reader on one
// (sumchain/value_input.hpp's read_values), which is the reference: the same
// table, or the same message and exit status, on every input, cut into
// pieces of every small size on 1, 2 and 7 threads; with the values at the
// edges of what their bound partners L - v and R - v allow, where the
// pieces' bounds must be exactly the strict reader's checks.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "piece_reading.hpp"
#include "token_pieces.hpp"
#include "token_reader.hpp"
#include "value_input.hpp"
#include "value_pieces.hpp"

namespace {

using platform::TokenReader;
using tooling::Cutting;

// In pieces as `cutting` says, or (no cutting) by the strict reader alone,
// with `leading` zero entries first.
PieceTranscript read_through(const std::string& bytes, const std::optional<Cutting>& cutting, std::size_t leading,
                             std::size_t buffer_bytes) {
  return read_in_child(bytes, 0, buffer_bytes, [&](TokenReader& in, std::FILE* out) {
    const auto header = sumchain::read_header<std::int32_t>(in);
    if (header.n < 0) platform::fail("n is negative (%d)", header.n);
    const std::uint64_t after_header = in.file_place()->offset;
    const auto values = cutting ? tooling::read_values_in_pieces(in, header, leading, *cutting)
                                : sumchain::read_values(in, header, leading);
    for (const std::int64_t value : values) std::fprintf(out, "%lld\n", static_cast<long long>(value));
    return after_header;
  });
}

void expect_same_as_strict_reader(const std::string& input, const std::string& context,
                                  std::optional<bool> in_pieces = std::nullopt) {
  const std::size_t buffers[] = {1, 7, TokenReader::default_buffer_bytes};
  std::size_t turn = 0;
  for (const std::size_t leading : {0, 1}) {
    const PieceTranscript reference = read_through(input, std::nullopt, leading, TokenReader::default_buffer_bytes);
    for (const unsigned threads : {1U, 2U, 7U}) {
      for (const std::size_t piece_bytes : {1, 2, 3, 5, 8, 13, 64}) {
        const std::size_t buffer_bytes = buffers[turn++ % 3];
        const PieceTranscript got = read_through(input, Cutting{threads, piece_bytes}, leading, buffer_bytes);
        EXPECT_TRUE(got == reference) << context << ", " << threads << " threads, pieces of " << piece_bytes
                                      << " bytes, a buffer of " << buffer_bytes << " bytes, " << leading
                                      << " leading\ninput: \"" << shown_bytes(input) << "\"\nstrict reader:\n"
                                      << reference.out.substr(0, 2000) << reference.err << "(exit "
                                      << reference.status << ")\nin pieces:\n"
                                      << got.out.substr(0, 2000) << got.err << "(exit " << got.status << ")";
        if (in_pieces && got.status == 0) {
          EXPECT_EQ(got.reader_stayed, *in_pieces) << context << ": " << (*in_pieces ? "not " : "")
                                                   << "read in pieces, pieces of " << piece_bytes;
        }
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

struct Case {
  const char* name;
  std::string input;
  bool in_pieces;  // plain for the narrow scan, every value within its bounds (or none to read)
};

const std::vector<Case> cases{
    {"n = 0", "0 1 2", true},
    {"n = 0 and text after it", "0 1 2\nx\n", true},
    {"no value after the header", "2 1 2\n", false},
    {"one value short", "3 1 2\n5 6\n", false},
    {"a count far beyond the data", "2000000000 1 2\n5 6\n", false},
    {"more values than n", "2 1 2\n5 6 7 8\n", true},
    {"text after the last value", "2 1 2\n5 6\nend -x 1.5\n", true},
    {"a stray byte right after the last value", "2 1 2\n5 6x\n", false},
    {"signs", "4 -5 5\n-1 +2 -0 +0\n", true},
    {"a lone sign", "2 1 2\n5 -\n", false},
    {"a decimal point", "2 1 2\n5 1.5\n", false},
    {"CRLF and tabs", "3\t-5\t5\r\n-3\r\n4\v\f5\r\n", true},
    {"leading zeros", "2 0 0\n-0000000000000000005 000000000000000009\n", true},
    {"leading zeros past 19 digits", "1 0 0\n-00000000000000000000000000005\n", false},
    // L = 5, R = 10: v from 10 - (2^63 - 1) up; R - v leaves the range below it.
    {"the least value R allows", "2 5 10\n-9223372036854775797 9223372036854775807\n", true},
    {"one below what R allows", "2 5 10\n1 -9223372036854775798\n", false},
    // L = -10, R = -5: v up to -10 + 2^63; L - v leaves the range above it.
    {"the largest value L allows", "2 -10 -5\n9223372036854775798 -9223372036854775808\n", true},
    {"one above what L allows", "2 -10 -5\n9223372036854775799 1\n", false},
    {"the whole range with L = R = 0", "3 0 0\n-9223372036854775807 9223372036854775807 0\n", true},
    {"-2^63 with L = 0", "1 0 0\n-9223372036854775808\n", false},
    {"2^63", "1 0 0\n9223372036854775808\n", false},
    {"-2^63 - 1", "1 -1 -1\n-9223372036854775809\n", false},
    {"twenty digits", "1 0 0\n12345678901234567890\n", false},
};

TEST(ValuePieces, AgreeWithTheStrictReaderOnHostileInput) {
  for (const Case& c : cases) {
    expect_same_as_strict_reader(c.input, c.name, c.in_pieces);
    if (::testing::Test::HasFailure()) return;
  }
}

// Values of every width near the ends of the range, under bounds near the
// ends too, so that a partner leaves the range now and then.
TEST(ValuePieces, AgreeWithTheStrictReaderOnRandomInstances) {
  const char* const spaces[] = {" ", "\n", "\r\n", "\t", "  "};
  for (const std::uint64_t seed : {1U, 2U}) {
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 6; ++round) {
      const std::size_t n = 1 + rng() % 50;
      std::string input = std::to_string(n) + (rng() % 2 ? " -9223372036854775000 9223372036854775000\n" : " -5 5\n");
      for (std::size_t k = 0; k < n; ++k)
        input += std::to_string(static_cast<std::int64_t>(rng()) >> (rng() % 64)) + spaces[rng() % 5];
      expect_same_as_strict_reader(input, "seed " + std::to_string(seed) + ", round " + std::to_string(round));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
