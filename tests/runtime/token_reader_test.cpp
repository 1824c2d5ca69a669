// The platform's token reading in each of its forms against the byte-by-byte
// form, which is the reference: the same values, the same message and exit
// status, the same reads from the source (the file offset after each token)
// and, token by token, the same position in it. Every read runs in a child
// process, since a rejection ends the process that reads.
//
// The inputs are seeded random token streams built to hit what the fast
// forms decide differently: tokens of every width up to and past the limits,
// signs, leading zeros, every whitespace byte and runs of them, every other
// byte at every place in a token, tokens longer than a window, tokens across
// buffer refills (buffers of a few bytes), and the end of the input inside
// or right after a token.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "child_transcript.hpp"
#include "edge_input.hpp"
#include "solver_run.hpp"
#include "token_reader.hpp"
#include "value_input.hpp"

namespace {

using platform::TokenReader;
using Scanning = TokenReader::Scanning;

enum class Source { file, pipe, non_blocking_pipe };
// `items`: every token through read_item; `batch`: the sequence through a
// TokenBatch, as the solvers read their tables.
enum class Reading { items, batch };

// What to read: `header` scalars (true: 64-bit), then `count` items of one
// width, called "item", one more than the input may hold, to reach its end.
// Or, for `table`, an instance's counts and its whole table of edges or
// values, as the solvers read them.
enum class Table { none, edges, values };
struct Plan {
  std::vector<bool> header;
  bool wide_items = false;
  std::int64_t count = 0;
  Table table = Table::none;
};

struct Way {
  Scanning scanning;
  Reading reading;
  std::size_t buffer_bytes;
};


template <class Int>
void read_sequence(TokenReader& in, const Plan& plan, const Way& way, int fd, bool positions, std::FILE* out) {
  const auto report = [&](long long value) {
    std::fprintf(out, "%lld read %lld", value, static_cast<long long>(::lseek(fd, 0, SEEK_CUR)));
    if (positions) {
      const auto left = in.bytes_left();
      std::fprintf(out, " left %lld", left ? static_cast<long long>(*left) : -1LL);
    }
    std::fputc('\n', out);
    std::fflush(out);
  };
  platform::TokenBatch<Int> batch(in);
  for (std::int64_t i = 0; i < plan.count; ++i) {
    if (way.reading == Reading::batch)
      report(batch.next(plan.count - i, "item", i, plan.count));
    else
      report(in.read_item<Int>("item", i, plan.count));
  }
}

// The child: reads by `way` from `fd`, writes a line per token to `out` and
// fail's message to `err`. Positions in the source are reported only when
// every token goes through read_item: a batch is ahead in the buffer.
[[noreturn]] void read_in_child(int fd, const Plan& plan, const Way& way, std::FILE* out, std::FILE* err) {
  ::dup2(::fileno(err), STDERR_FILENO);
  platform::set_program_name("reader");
  TokenReader in(fd, "the input", way.buffer_bytes, way.scanning);
  if (plan.table == Table::edges) {
    const auto counts = bisplit::read_counts<std::int32_t>(in);
    bisplit::reject_negative_counts(counts);
    for (const auto& [first, second] : bisplit::read_edges_lowered(in, counts)) std::fprintf(out, "%d %d\n", first, second);
    std::fflush(out);
    ::_exit(0);
  }
  if (plan.table == Table::values) {
    const auto header = sumchain::read_header<std::int32_t>(in);
    if (header.n < 0) ::_exit(3);
    for (const std::int64_t value : sumchain::read_values(in, header, 1)) std::fprintf(out, "%lld\n", static_cast<long long>(value));
    std::fflush(out);
    ::_exit(0);
  }
  const bool positions = way.reading == Reading::items;
  for (std::size_t k = 0; k < plan.header.size(); ++k) {
    const std::string name = "h" + std::to_string(k);
    const long long value = plan.header[k] ? in.read_scalar<std::int64_t>(name.c_str())
                                           : in.read_scalar<std::int32_t>(name.c_str());
    std::fprintf(out, "%s = %lld read %lld\n", name.c_str(), value, static_cast<long long>(::lseek(fd, 0, SEEK_CUR)));
  }
  if (plan.wide_items)
    read_sequence<std::int64_t>(in, plan, way, fd, positions, out);
  else
    read_sequence<std::int32_t>(in, plan, way, fd, positions, out);
  std::fflush(out);
  ::_exit(0);
}

Transcript read_through(const std::string& input, const Plan& plan, const Way& way, Source source,
                        std::mt19937_64& rng) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::FILE* file = nullptr;
  int pipe_ends[2] = {-1, -1};
  int child_fd;
  if (source == Source::file) {
    file = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), file);
    std::fflush(file);
    std::rewind(file);
    child_fd = ::fileno(file);
  } else {
    if (::pipe(pipe_ends) != 0) ADD_FAILURE() << "pipe failed";
    child_fd = pipe_ends[0];
    if (source == Source::non_blocking_pipe) ::fcntl(child_fd, F_SETFL, ::fcntl(child_fd, F_GETFL) | O_NONBLOCK);
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
    read_in_child(child_fd, plan, way, out, err);
  }
  if (source != Source::file) {
    ::close(pipe_ends[0]);
    // In pieces of random sizes, so that reads end anywhere; a child that
    // has stopped reading leaves the rest unwritten.
    for (std::size_t at = 0; at < input.size();) {
      const std::size_t piece = std::min<std::size_t>(input.size() - at, 1 + rng() % 300);
      const ssize_t written = ::write(pipe_ends[1], input.data() + at, piece);
      if (written <= 0) break;
      at += static_cast<std::size_t>(written);
    }
    ::close(pipe_ends[1]);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  Transcript transcript{slurp_file(out), slurp_file(err), WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status)};
  std::fclose(out);
  std::fclose(err);
  if (file != nullptr) std::fclose(file);
  return transcript;
}

// ---- inputs -------------------------------------------------------------------

constexpr char whitespace[] = {' ', '\t', '\n', '\v', '\f', '\r'};

bool is_whitespace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string separator(std::mt19937_64& rng) {
  std::string text(1 + (rng() % 8 == 0 ? rng() % 70 : rng() % 3), ' ');
  for (char& c : text) c = rng() % 3 == 0 ? whitespace[rng() % sizeof whitespace] : ' ';
  return text;
}

std::string digits(std::mt19937_64& rng, std::size_t count) {
  std::string text(count, '0');
  for (char& c : text) c = static_cast<char>('0' + rng() % 10);
  return text;
}

// A token that is valid, or nearly so, or not at all.
std::string token(std::mt19937_64& rng) {
  static const char* const edges[] = {
      "2147483647", "-2147483648", "2147483648", "-2147483649", "9223372036854775807", "-9223372036854775808",
      "9223372036854775808", "-9223372036854775809", "99999999", "100000000", "-99999999", "12345678",
      "-1234567", "+1234567", "0", "-0", "+0", "-", "+", "--1", "+-1", "1-", "00000000000000000000000000042",
      "-000000000000000000002147483648", "18446744073709551615", "18446744073709551616", "4294967296"};
  std::string text;
  switch (rng() % 8) {
    case 0: text = edges[rng() % (sizeof edges / sizeof edges[0])]; break;
    case 1: text = std::string(rng() % 30, '0') + digits(rng, 1 + rng() % 10); break;
    case 2: text = digits(rng, 1 + rng() % 120); break;  // past a 64-byte window, sometimes
    default: {
      const std::size_t width = 1 + rng() % (rng() % 2 ? 8 : 20);
      text = (rng() % 3 == 0 ? (rng() % 2 ? "-" : "+") : "") + digits(rng, width);
    }
  }
  // Now and then one byte that is no digit, at any place in the token.
  if (rng() % 10 == 0) {
    int c;
    do c = static_cast<int>(rng() % 256);
    while (is_whitespace(c) || (c >= '0' && c <= '9'));
    text.insert(rng() % (text.size() + 1), 1, static_cast<char>(c));
  }
  return text;
}

std::string stream(std::mt19937_64& rng, std::size_t tokens) {
  std::string text = rng() % 4 == 0 ? separator(rng) : "";
  for (std::size_t k = 0; k < tokens; ++k) {
    // Mostly plain vertex-like numbers, so that a run gets far before a
    // rejection ends it.
    text += rng() % 3 == 0 ? token(rng) : digits(rng, 1 + rng() % 7);
    if (k + 1 < tokens || rng() % 2) text += separator(rng);
  }
  return text;
}

const char* name_of(Scanning scanning) {
  switch (scanning) {
    case Scanning::vector: return "vector";
    case Scanning::scalar: return "scalar";
    case Scanning::bytewise: return "bytewise";
  }
  return "?";
}

const char* name_of(Source source) {
  switch (source) {
    case Source::file: return "file";
    case Source::pipe: return "pipe";
    case Source::non_blocking_pipe: return "non-blocking pipe";
  }
  return "?";
}

std::string shown(const std::string& input) {
  std::string text;
  for (const unsigned char c : input.substr(0, 400)) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return input.size() > 400 ? text + "..." : text;
}

// Every fast form, item by item and in batches (or only by items), against
// the bytewise form reading the same way, on one input from every source (or
// only from a file).
void expect_same_reading(const std::string& input, const Plan& plan, std::size_t buffer_bytes,
                         std::mt19937_64& rng, const std::string& context, bool every_source = true,
                         bool in_batches_too = true) {
  std::vector<Source> sources{Source::file};
  if (every_source) sources.insert(sources.end(), {Source::pipe, Source::non_blocking_pipe});
  std::vector<Reading> readings{Reading::items};
  if (in_batches_too) readings.push_back(Reading::batch);
  for (const Source source : sources) {
    const Transcript by_items = read_through(input, plan, {Scanning::bytewise, Reading::items, buffer_bytes}, source, rng);
    const Transcript in_batches =
        in_batches_too ? read_through(input, plan, {Scanning::bytewise, Reading::batch, buffer_bytes}, source, rng)
                       : by_items;
    for (const Scanning scanning : {Scanning::vector, Scanning::scalar}) {
      for (const Reading reading : readings) {
        const Transcript& reference = reading == Reading::items ? by_items : in_batches;
        const Transcript got = read_through(input, plan, {scanning, reading, buffer_bytes}, source, rng);
        EXPECT_TRUE(got == reference) << context << ", " << name_of(scanning)
                                      << (reading == Reading::items ? " by items" : " in batches") << " from a "
                                      << name_of(source) << ", buffer of " << buffer_bytes << " bytes\ninput: \""
                                      << shown(input) << "\"\nbytewise:\n"
                                      << reference.out << reference.err << "(exit " << reference.status
                                      << ")\ngot:\n"
                                      << got.out << got.err << "(exit " << got.status << ")";
        if (!(got == reference)) return;
      }
    }
    // A batch and single items must also agree on everything but positions.
    if (source == Source::file) {
      EXPECT_EQ(by_items.err, in_batches.err) << context << "\ninput: \"" << shown(input) << "\"";
      EXPECT_EQ(by_items.status, in_batches.status) << context;
    }
  }
}

class TokenReaderForms : public ::testing::Test {
 protected:
  void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }
};

TEST_F(TokenReaderForms, AgreeWithBytewiseOnRandomStreams) {
  for (const std::uint64_t seed : {1U, 2U, 3U, 17U, 2026U}) {
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 30; ++round) {
      const std::size_t tokens = 1 + rng() % (rng() % 4 == 0 ? 400 : 40);
      const std::string input = stream(rng, tokens);
      Plan plan;
      for (std::uint64_t k = rng() % 3; k > 0; --k) plan.header.push_back(rng() % 2 == 0);
      plan.wide_items = rng() % 2 == 0;
      plan.count = static_cast<std::int64_t>(tokens + 1);
      static constexpr std::size_t buffers[] = {1, 2, 3, 7, 8, 9, 63, 64, 65, 200, 4096, 65536};
      const std::size_t buffer_bytes = buffers[rng() % (sizeof buffers / sizeof buffers[0])];
      expect_same_reading(input, plan, buffer_bytes, rng,
                          "seed " + std::to_string(seed) + ", round " + std::to_string(round));
      if (HasFailure()) return;
    }
  }
}

// A random edge or value table of about `tokens` tokens: vertices 1..n
// mostly, now and then 0, n + 1 or a token of any kind; values under bounds
// near the ends of the range, so that a partner leaves it now and then.
std::string table_input(std::mt19937_64& rng, bool edges, std::size_t tokens) {
  std::string input;
  if (edges) {
    const std::uint64_t n = 1 + rng() % 5000;
    input = std::to_string(n) + " " + std::to_string(tokens / 2 + rng() % 2) + "\n";
    for (std::size_t k = 0; k < tokens; ++k) {
      const std::uint64_t pick = rng() % 200;
      input += pick == 0   ? "0"
               : pick == 1 ? std::to_string(n + 1)
               : pick == 2 ? token(rng)
                           : std::to_string(1 + rng() % n);
      input += separator(rng);
    }
    return input;
  }
  input = std::to_string(tokens + rng() % 2) + (rng() % 2 ? " -9223372036854775000 9223372036854775000\n" : " -5 5\n");
  for (std::size_t k = 0; k < tokens; ++k) {
    input += rng() % 30 == 0 ? token(rng) : std::to_string(static_cast<std::int64_t>(rng()) >> (rng() % 64));
    input += separator(rng);
  }
  return input;
}

// The tables the solvers read, edges with their vertex range and values with
// their bound partners, from the fast forms and from the bytewise one: the
// same entries, or the same message for the same item.
TEST_F(TokenReaderForms, TablesAgreeWithBytewise) {
  for (const std::uint64_t seed : {4U, 5U, 6U, 7U}) {
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 20; ++round) {
      const bool edges = round % 2 == 0;
      const std::size_t tokens = 2 + rng() % (rng() % 3 == 0 ? 1200 : 60);
      const std::string input = table_input(rng, edges, tokens);
      Plan plan;
      plan.table = edges ? Table::edges : Table::values;
      static constexpr std::size_t buffers[] = {1, 5, 64, 333, 65536};
      expect_same_reading(input, plan, buffers[rng() % (sizeof buffers / sizeof buffers[0])], rng,
                          "seed " + std::to_string(seed) + ", round " + std::to_string(round), true, false);
      if (HasFailure()) return;
    }
  }
}

// Every byte value at the start, inside and at the end of a token of each
// width, after enough plain tokens that it lies past the first window.
TEST_F(TokenReaderForms, AgreeWithBytewiseOnEveryByteAtEveryPlace) {
  std::mt19937_64 rng(5);
  for (int byte = 0; byte < 256; ++byte) {
    for (const char* body : {"123", "1234567", "-234567890123456789"}) {
      const std::string token(body);
      for (const std::size_t place : {std::size_t{0}, std::size_t{1}, token.size()}) {
        std::string input;
        for (int k = 0; k < 9; ++k) input += std::to_string(1000 + k * 37) + (k % 3 ? " " : "\n");
        std::string changed = token;
        changed.insert(place, 1, static_cast<char>(byte));
        input += changed + " 7 ";
        Plan plan;
        plan.wide_items = token.size() > 10;
        plan.count = 12;
        expect_same_reading(input, plan, 65536, rng,
                            "byte " + std::to_string(byte) + " at " + std::to_string(place) + " of " + token, false,
                            false);
        if (HasFailure()) return;
      }
    }
  }
}

// Tokens that fill a window exactly, straddle its end or end the input
// right at a window or a buffer's end, with and without a final separator.
TEST_F(TokenReaderForms, AgreeWithBytewiseAtWindowAndBufferEnds) {
  std::mt19937_64 rng(11);
  for (std::size_t lead = 0; lead <= 66; lead += lead < 6 || lead > 56 ? 1 : 7) {
    for (const bool final_separator : {false, true}) {
      std::string input(lead, ' ');
      input += "1234567 -89 ";
      input += std::string(60 - lead % 60, ' ') + "123456789012345678" + (final_separator ? "\n" : "");
      Plan plan;
      plan.wide_items = true;
      plan.count = 4;
      for (const std::size_t buffer_bytes : {std::size_t{64}, lead + 1, std::size_t{65536}})
        expect_same_reading(input, plan, buffer_bytes, rng,
                            "lead " + std::to_string(lead) + (final_separator ? " with" : " without") +
                                " a final separator",
                            false);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
