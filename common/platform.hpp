// The platform layer every solver stands on: strict token reading straight
// from a file descriptor, growth of input-sized tables with the data actually
// read, the one-line error exit, the command line every solver shares, and the
// solver's own deep stack.
//
// It knows nothing of either problem. A solver's `main` is one call:
//
//     int main(int argc, char** argv) { return platform::run_solver(argc, argv, "name", usage, body); }
//
// and `body` reads through a TokenReader, calls platform::fail for input it
// cannot answer, and writes its answer to std::cout as its last act.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// Writes "PROGRAM: message" and a line feed to standard error and ends the
// process with status 1. Whatever the program had buffered for standard output
// is discarded, so a rejected run leaves standard output empty.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The PROGRAM of fail's messages; run_solver sets it, other programs call this.
void set_program_name(const char* program);

// How deep a program's recursion can go: `deep` where it may reach depths of
// the order of the input (colourings), `shallow` where it stays logarithmic or
// there is none. Without an address-space limit both get the full deep stack;
// under one, a shallow program leaves more of the limit to its tables.
enum class Recursion { shallow, deep };

// The whole command line of a solver. No argument: runs `body` as run_program
// does. "--help": `usage`, then the exit statuses all solvers share, on
// standard output, status 0. "--version": "PROGRAM VERSION", status 0.
// Anything else: a one-line complaint and the same text on standard error,
// status 2, with standard input left unread.
int run_solver(int argc, char** argv, const char* program, const char* usage, void (*body)(),
               Recursion recursion = Recursion::deep);

// Runs `body` on a thread of its own whose stack is SOLVER_STACK_BYTES
// (256 MiB in normal builds) whatever the caller's stack limit is. Under an
// address-space limit it takes half of what the limit leaves, or for a shallow
// recursion at most 8 MiB, and the rest stays for the tables; a recursion that
// outgrows it ends in a one-line message instead of a signal.
// Installs the out-of-memory exit, flushes standard output and checks that the
// answer was written. Returns the process exit status.
int run_program(const char* program, void (*body)(), Recursion recursion = Recursion::deep);

// Reads whitespace-separated decimal integers straight from a file descriptor.
//
// A token is a maximal run of non-whitespace bytes. It must be an optional
// sign followed by decimal digits whose value fits the requested type; anything
// else ("1.5", "12x", "0x10", a value out of range) is rejected with a message
// naming the token and where it stood. Once a token is known to be invalid, no
// more of it is read than the message shows, so an endless one still ends the
// run. End of input before a token is rejected too, and so is a failing read,
// which is never taken for the end of the input. A descriptor left
// non-blocking is waited on. Nothing past the last requested token is read.
class TokenReader {
 public:
  // Standard input.
  TokenReader();
  // An open descriptor; `source` names it in messages ("cannot read SOURCE").
  TokenReader(int fd, const char* source);
  ~TokenReader();
  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // A single named quantity, e.g. read_scalar<int>("n").
  template <class Int>
  Int read_scalar(const char* name) {
    Int value{};
    switch (scan(value)) {
      case Scan::ok: return value;
      case Scan::ended: fail("input ended before %s", name);
      case Scan::malformed: break;
    }
    fail("%s: \"%s\" is not a %d-bit integer", name, shown_token(), bits<Int>());
  }

  // Element `index` (from 0) of a sequence of `count` items called `noun`s,
  // e.g. read_item<int>("edge", i, m) reports "edge 4: ..." and
  // "input ended after 3 of 10 edges".
  template <class Int>
  Int read_item(const char* noun, std::int64_t index, std::int64_t count) {
    Int value{};
    switch (scan(value)) {
      case Scan::ok: return value;
      case Scan::ended:
        fail("input ended after %lld of %lld %ss", static_cast<long long>(index),
             static_cast<long long>(count), noun);
      case Scan::malformed: break;
    }
    fail("%s %lld: \"%s\" is not a %d-bit integer", noun, static_cast<long long>(index + 1),
         shown_token(), bits<Int>());
  }

  // As read_item, for a value that must lie in low .. high (closed), called a
  // `role`: read_item_within<int>("edge", 2, m, "vertex", 1, n) reports
  // "edge 3: vertex 9 is outside 1..5".
  template <class Int>
  Int read_item_within(const char* noun, std::int64_t index, std::int64_t count, const char* role, Int low,
                       Int high) {
    const Int value = read_item<Int>(noun, index, count);
    if (value < low || value > high)
      fail("%s %lld: %s %lld is outside %lld..%lld", noun, static_cast<long long>(index + 1), role,
           static_cast<long long>(value), static_cast<long long>(low), static_cast<long long>(high));
    return value;
  }

  // When the source is a regular file: the bytes of it not read yet, an upper
  // bound on what the rest of the instance can hold. Nothing for a pipe or a
  // terminal.
  std::optional<std::uint64_t> bytes_left() const;

 private:
  enum class Scan { ok, ended, malformed };

  static bool is_space(int c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  }

  template <class Int>
  static constexpr int bits() {
    return std::numeric_limits<Int>::digits + 1;
  }

  int next() {
    if (pos_ == end_ && !refill()) return eof;
    return static_cast<unsigned char>(*pos_++);
  }

  // Refills the buffer; false at the end of the input. A failing read ends
  // the run with "cannot read SOURCE: reason".
  bool refill();

  template <class Int>
  Scan scan(Int& out) {
    static_assert(std::is_signed<Int>::value && std::is_integral<Int>::value,
                  "solvers read signed integers");
    using Unsigned = std::make_unsigned_t<Int>;

    int c = next();
    while (c != eof && is_space(c)) c = next();
    if (c == eof) return Scan::ended;

    token_length_ = 0;
    truncated_ = false;
    const bool negative = c == '-';
    if (c == '-' || c == '+') {
      keep(c);
      c = next();
    }
    // The magnitude of a negative value may reach |min|, one more than max.
    const Unsigned limit =
        static_cast<Unsigned>(static_cast<Unsigned>(std::numeric_limits<Int>::max()) + (negative ? 1 : 0));
    Unsigned magnitude = 0;
    bool digits = false;
    while (c >= '0' && c <= '9') {
      digits = true;
      const auto digit = static_cast<Unsigned>(c - '0');
      keep(c);
      if (magnitude > (limit - digit) / 10) return rest_of_malformed_token();
      magnitude = static_cast<Unsigned>(magnitude * 10 + digit);
      c = next();
    }
    if (c != eof && !is_space(c)) {
      keep(c);
      return rest_of_malformed_token();
    }
    if (!digits) return Scan::malformed;
    // Two's complement wrap-around of the magnitude gives the negative value.
    out = static_cast<Int>(negative ? static_cast<Unsigned>(Unsigned{0} - magnitude) : magnitude);
    return Scan::ok;
  }

  // Reads on only as far as the message shows of the token, plus one byte to
  // know whether it was cut short.
  Scan rest_of_malformed_token() {
    while (!truncated_) {
      const int c = next();
      if (c == eof || is_space(c)) break;
      keep(c);
    }
    return Scan::malformed;
  }

  // Keeps a printable prefix of the current token for messages.
  void keep(int c) {
    if (token_length_ == shown_length) {
      truncated_ = true;
      return;
    }
    const bool plain = c >= 0x21 && c <= 0x7e && c != '"' && c != '\\';
    token_[token_length_++] = plain ? static_cast<char>(c) : '?';
  }

  const char* shown_token() {
    std::size_t end = token_length_;
    if (truncated_)
      for (int dot = 0; dot < 3; ++dot) token_[end++] = '.';
    token_[end] = '\0';
    return token_;
  }

  static constexpr int eof = -1;
  static constexpr std::size_t shown_length = 24;
  static constexpr std::size_t buffer_size = std::size_t{1} << 16;

  int fd_;
  const char* source_;
  char* buffer_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool at_end_ = false;
  // For bytes_left: where a regular file's reading started, and its size.
  bool regular_file_ = false;
  std::uint64_t file_size_ = 0;
  std::uint64_t consumed_before_buffer_ = 0;
  char token_[shown_length + 4] = {};
  std::size_t token_length_ = 0;
  bool truncated_ = false;
};

// Builds a table of `leading` value-initialised entries followed by `count`
// items from read_one(i), i = 0 .. count - 1, each item taking
// `tokens_per_item` tokens of `in`, without trusting `count`.
//
// From a regular file, whose remaining size bounds how many items can still
// come (a token and its separator take two bytes), the table is taken once at
// its exact size. From a pipe, storage is taken in pieces of at most 4 MiB as
// items actually arrive; a table that fits one piece is returned as it is, a
// larger one is allocated at its exact size once all its items are in, the
// pieces being moved over and released one by one. Either way a count far
// beyond the data costs no more than the data.
template <class T, class ReadOne>
std::vector<T> collect(const TokenReader& in, std::int64_t count, std::size_t leading, std::size_t tokens_per_item,
                       ReadOne read_one) {
  const std::size_t items = static_cast<std::size_t>(count > 0 ? count : 0);
  if (const auto bytes = in.bytes_left()) {
    const std::uint64_t fit = (*bytes + 1) / (2 * tokens_per_item);
    std::vector<T> table;
    table.reserve(leading + static_cast<std::size_t>(std::min<std::uint64_t>(items, fit)));
    table.resize(leading);
    // Should the file grow while it is read, push_back simply grows the table.
    for (std::size_t i = 0; i < items; ++i) table.push_back(read_one(static_cast<std::int64_t>(i)));
    return table;
  }

  constexpr std::size_t piece_items = (std::size_t{4} << 20) / sizeof(T);
  const std::size_t wanted = leading + items;
  std::vector<std::vector<T>> pieces;
  std::size_t reserved = 0;
  for (std::int64_t i = 0; reserved < wanted;) {
    const std::size_t size = std::min(wanted - reserved, piece_items);
    reserved += size;
    std::vector<T> piece;
    piece.reserve(size);
    if (pieces.empty()) piece.resize(leading);
    while (piece.size() < size) piece.push_back(read_one(i++));
    pieces.push_back(std::move(piece));
  }
  if (pieces.size() == 1) return std::move(pieces.front());
  std::vector<T> table;
  table.reserve(wanted);
  for (auto& piece : pieces) {
    table.insert(table.end(), piece.begin(), piece.end());
    std::vector<T>().swap(piece);
  }
  return table;
}

}  // namespace platform
