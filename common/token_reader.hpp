// The strict token reader of the solver runtime: whitespace-separated
// decimal integers read straight from a file descriptor, in batches where
// the buffer allows, and the growth of input-sized tables with the data
// actually read. Its scalar path is token_reader.cpp, its vector path
// (AVX2) token_reader_avx2.cpp. It knows nothing of either problem; a
// rejected token ends the run through platform::fail (solver_run.hpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "solver_run.hpp"

namespace platform {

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
//
// Most tokens are decided from the bytes already buffered, 64 at a time for
// where tokens lie and eight at a time for their digits (scan_buffered); any
// token that is not plainly valid there, or that may go on past the buffered
// bytes, is decided byte by byte (scan_bytewise), so both give the same
// values, the same messages and the same reads.
class TokenReader {
 public:
  // `vector`: the fast path, classifying 32 bytes per instruction (AVX2;
  // `scalar` where the processor has none), bytewise where it cannot decide;
  // `scalar`: the same fast path, eight bytes per step in ordinary registers;
  // `bytewise` alone, the reference both are held to in tests.
  enum class Scanning { vector, scalar, bytewise };
  static constexpr std::size_t default_buffer_bytes = std::size_t{1} << 16;

  // Standard input.
  TokenReader();
  // An open descriptor; `source` names it in messages ("cannot read SOURCE").
  // The buffer size and the scanning only change how fast tokens are read,
  // never what is read; tests vary them to put tokens across refills.
  TokenReader(int fd, const char* source, std::size_t buffer_bytes = default_buffer_bytes,
              Scanning scanning = Scanning::vector);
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
    if (value < low || value > high) fail_outside(noun, index, role, value, low, high);
    return value;
  }

  // read_item_within's message for a value outside low .. high.
  [[noreturn]] static void fail_outside(const char* noun, std::int64_t index, const char* role, long long value,
                                        long long low, long long high) {
    fail("%s %lld: %s %lld is outside %lld..%lld", noun, static_cast<long long>(index + 1), role, value, low, high);
  }

  // Up to `count` tokens of a sequence into out[0 ..], as long as each one is
  // a plainly valid Int that lies wholly in the bytes already buffered;
  // returns how many. Whatever stopped it is left for the next read_item,
  // which reads it byte by byte with the usual message. Reads nothing from
  // the source, so the caller that checks the values in order, and reads on
  // with read_item where this stops, reads exactly as read_item alone would.
  template <class Int>
  std::size_t read_plain(Int* out, std::size_t count) {
    if (scanning_ == Scanning::bytewise) return 0;
#if defined(__x86_64__)
    if constexpr (std::is_same<Int, std::int32_t>::value || std::is_same<Int, std::int64_t>::value)
      if (vector_) return read_plain_avx2(out, count);
#endif
    return read_plain_by(out, count, [this](const char* pos) { return mark_tokens_swar(pos); }, nullptr, nullptr);
  }

  // When the source is a regular file: the bytes of it not read yet, an upper
  // bound on what the rest of the instance can hold. Nothing for a pipe or a
  // terminal.
  std::optional<std::uint64_t> bytes_left() const;

  // When the source is a regular file: its descriptor and the offset in it
  // of the first byte not taken yet, for a reader of the rest by other means
  // (pread) that leaves this one where it stands. Nothing for a pipe or a
  // terminal.
  struct FilePlace {
    int fd;
    std::uint64_t offset;
  };
  std::optional<FilePlace> file_place() const {
    if (!regular_file_) return std::nullopt;
    return FilePlace{fd_, consumed_before_buffer_ + static_cast<std::uint64_t>(pos_ - buffer_)};
  }

  // What the reading of a token is made of, for the readers of a file in
  // pieces (tools/token_pieces) as well: whitespace, and decimal digits
  // eight at a time in a word.
  //
  // Blank, and \t \n \v \f \r, which are 9 .. 13.
  static bool is_space(int c) { return c == ' ' || static_cast<unsigned>(c - '\t') <= '\r' - '\t'; }

  // The bytes at p .. p+7 with each decimal digit turned into its value 0..9
  // (and every other byte into something at least 10), first byte lowest.
  static std::uint64_t load_digits(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word ^ 0x3030303030303030U;
  }

  // The top bit of every byte of load_digits(...) that is no digit: a byte's
  // top bit ends up set when it is 10 or more; masking the top bits first
  // keeps the addition from carrying into the next byte.
  static std::uint64_t non_digits(std::uint64_t digits) {
    return (((digits & 0x7f7f7f7f7f7f7f7fU) + 0x7676767676767676U) | digits) & 0x8080808080808080U;
  }

  // The value of eight digit bytes of load_digits(...), combined in pairs,
  // fours and eights instead of one digit after another: each product adds
  // ten, a hundred or ten thousand times a lane to its neighbour.
  static std::uint64_t eight_digits_value(std::uint64_t digits) {
    digits = (digits * (1 + (10 << 8))) >> 8;
    digits = ((digits & 0x00ff00ff00ff00ffU) * (1 + (100 << 16))) >> 16;
    return ((digits & 0x0000ffff0000ffffU) * (1 + (std::uint64_t{10000} << 32))) >> 32;
  }

  static constexpr std::uint64_t power_of_ten[9] = {1,      10,      100,      1000,     10000,
                                                    100000, 1000000, 10000000, 100000000};

 private:
  enum class Scan { ok, ended, malformed };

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
    if (scanning_ != Scanning::bytewise) {
      Cursor at = cursor();
      const bool taken = scan_buffered(at, out);
      settle(at);
      if (taken) return Scan::ok;
    }
    return scan_bytewise(out);
  }

  // The value of `count` (8 .. 19) digits at p, known to be digits, or
  // nothing if it exceeds `limit`.
  static bool long_digits_value(const char* p, std::size_t count, std::uint64_t limit, std::uint64_t& value) {
    value = eight_digits_value(load_digits(p));
    std::size_t done = 8;
    if (count >= 16) {
      value = value * 100000000U + eight_digits_value(load_digits(p + 8));
      done = 16;
    }
    if (count > done) {
      const std::size_t part = count - done;
      value = value * power_of_ten[part] + eight_digits_value(load_digits(p + done) << (8 * (8 - part)));
    }
    return value <= limit;
  }

  // The magnitude of a token of `count` bytes at p, at least eight of them,
  // or nothing if one is no digit, there are more than `max_digits` or the
  // value exceeds `limit`.
  static bool long_magnitude(const char* p, std::size_t count, std::size_t max_digits, std::uint64_t limit,
                             std::uint64_t& magnitude) {
    if (count < 8 || count > max_digits) return false;
    for (std::size_t done = 0; done < count; done += 8) {
      const std::size_t part = std::min<std::size_t>(count - done, 8);
      if ((non_digits(load_digits(p + done)) << (8 * (8 - part))) != 0) return false;
    }
    return long_digits_value(p, count, limit, magnitude);
  }

  // Of the 64 bytes from p, bit i set in `space` where the byte at p + i is
  // whitespace, in `minus` where it is '-', in `other` where it is none of
  // these and no digit.
  struct ByteClasses {
    std::uint64_t space;
    std::uint64_t minus;
    std::uint64_t other;
  };
  static ByteClasses classify_swar(const char* p);
  static ByteClasses classify_avx2(const char* p);

  // Where scan_buffered stands: pos_ and the tokens of the window not taken
  // yet. Bit i of `starts` where a token begins at window + i, bit i of
  // `terminators` where one ends in the whitespace byte at window + i; the two
  // pop in step. Passed and returned by value, so that in a loop over many
  // tokens it stays in registers.
  // `well_formed` when every token of the window is a run of digits with
  // perhaps a '-' before it, whose bits are then in `minus`.
  struct Cursor {
    const char* pos;
    const char* window;
    std::uint64_t starts;
    std::uint64_t terminators;
    std::uint64_t minus;
    bool well_formed;
  };

  Cursor cursor() const { return {pos_, window_, starts_, terminators_, minus_, well_formed_}; }
  void settle(const Cursor& at) {
    pos_ = at.pos;
    window_ = at.window;
    starts_ = at.starts;
    terminators_ = at.terminators;
    minus_ = at.minus;
    well_formed_ = at.well_formed;
  }

  // read_plain with AVX2 throughout, its marking and conversions inlined into
  // one loop (int32 and int64).
  template <class Int>
  std::size_t read_plain_avx2(Int* out, std::size_t count);

  // read_plain's loop, with `mark` for mark_tokens and, unless they are
  // nullptr, the conversions of whole windows `take_runs` (take_digit_runs)
  // and `take_signed` (take_signed_tokens), so that the AVX2 form can have
  // them all inlined.
  template <class Int, class Mark, class TakeRuns, class TakeSigned>
  __attribute__((always_inline)) std::size_t read_plain_by(Int* out, std::size_t count, Mark mark,
                                                           TakeRuns take_runs, TakeSigned take_signed) {
    constexpr bool vector = !std::is_same<TakeRuns, std::nullptr_t>::value;
    Cursor at = cursor();
    std::size_t taken = 0;
    while (taken < count) {
      if (at.terminators == 0) {
        at = mark(at.pos);
        if (at.terminators == 0) break;
        if constexpr (vector) {
          // A new window: runs of digits four at a time where it holds
          // nothing else, then, where signs or long tokens are to be
          // expected, the rest of it one token at a time in a vector; the
          // few short tokens left otherwise cost less one by one below.
          if (at.well_formed) {
            if (at.minus == 0 && count - taken >= 4) taken += take_runs(at, out + taken, count - taken);
            if ((sizeof(Int) == 8 || at.minus != 0) && taken < count && at.terminators != 0)
              taken += take_signed(at, out + taken, count - taken);
            if (taken == count || at.terminators == 0) continue;
          }
        }
      }
      if (!scan_buffered(at, out[taken])) break;
      ++taken;
    }
    settle(at);
    return taken;
  }

  // Takes tokens of a well-formed window without '-' four at a time, as long
  // as four of at most eight bytes are left in it and `room` allows;
  // returns how many, and `at` is moved past them. The four are converted
  // side by side in the lanes of one vector (AVX2).
  template <class Int>
  std::size_t take_digit_runs(Cursor& at, Int* out, std::size_t room) const;

  // Takes tokens of a well-formed window one by one, each with its sign, as
  // long as its digits are no more than Int's largest value has and its value
  // lies within Int, and `room` allows; returns how many, and `at` is moved
  // past them. A token's digits are converted in one vector (AVX2), the 32
  // bytes that end at its terminator, those before the token masked off.
  template <class Int>
  std::size_t take_signed_tokens(Cursor& at, Int* out, std::size_t room) const;

  // Marks the tokens of the window of up to 64 bytes from `pos`, which is
  // always at a token's boundary, so the window begins at one; whitespace
  // without a token is passed over. No terminators when `pos` is at the end
  // of the buffered bytes or at a token that does not end within them or
  // within 64 bytes: that one is for scan_bytewise.
  Cursor mark_tokens(const char* pos) const {
#if defined(__x86_64__)
    if (vector_) return mark_tokens_avx2(pos);
#endif
    return mark_tokens_swar(pos);
  }
  Cursor mark_tokens_avx2(const char* pos) const;
  Cursor mark_tokens_swar(const char* pos) const;
  template <class Classify>
  Cursor mark_tokens_by(const char* pos, Classify classify) const;

  // The common token, decided from the buffered bytes alone: a token that
  // ends in whitespace within the window, an optional sign and at most as
  // many digits as Int's largest value has, a value within Int. Takes it and
  // its terminator, as scan_bytewise would. For anything else it returns
  // false with at.pos at the token's first byte or the whitespace before it,
  // where scan_bytewise takes over. The next token's place comes from the
  // masks, not from this token's bytes, so that tokens do not wait on one
  // another.
  template <class Int>
  bool scan_buffered(Cursor& at, Int& out) const {
    using Unsigned = std::make_unsigned_t<Int>;
    constexpr std::size_t max_digits = std::numeric_limits<Int>::digits10 + 1;
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    if (at.terminators == 0) {
      at = mark_tokens(at.pos);
      if (at.terminators == 0) return false;
    }
    const unsigned start = static_cast<unsigned>(__builtin_ctzll(at.starts));
    const char* const first = at.window + start;
    const char* const terminator = at.window + __builtin_ctzll(at.terminators);
    const auto length = static_cast<std::size_t>(terminator - first);
    // Past this token and its terminator; the next token's bits come next.
    const auto taken = [&] {
      at.pos = terminator + 1;
      at.starts &= at.starts - 1;
      at.terminators &= at.terminators - 1;
      return true;
    };
    const auto left_to_bytewise = [&] {
      at = {first, nullptr, 0, 0, 0, false};
      return false;
    };
    if (at.well_formed && length > 8) {
      // More than eight digits, perhaps after a '-' (64-bit values mostly):
      // only their count and value are left to check.
      const std::uint64_t minus = (at.minus >> start) & 1;
      std::uint64_t magnitude;
      const std::size_t count = length - minus;
      if (count > max_digits || !long_digits_value(first + minus, count, limit + minus, magnitude))
        return left_to_bytewise();
      out = static_cast<Int>(static_cast<Unsigned>((magnitude ^ (0 - minus)) + minus));
      return taken();
    }
    if (!at.well_formed) return scan_unchecked(out, first, terminator) ? taken() : left_to_bytewise();

    // Up to eight digits, perhaps after a '-': nothing to check, within every
    // Int. The sign counts as a leading zero, and negates as a mask.
    std::uint64_t digits = load_digits(first);
    if (at.minus == 0) {
      out = static_cast<Int>(eight_digits_value(digits << (8 * (8 - length))));
    } else {
      const std::uint64_t minus = (at.minus >> start) & 1;
      digits &= ~(minus * 0xff);
      const std::uint64_t magnitude = eight_digits_value(digits << (8 * (8 - length)));
      out = static_cast<Int>(static_cast<Unsigned>((magnitude ^ (0 - minus)) + minus));
    }
    return taken();
  }

  // The value of a token of a window that is not known to be well formed,
  // each byte checked, or nothing.
  template <class Int>
  __attribute__((noinline)) static bool scan_unchecked(Int& out, const char* first, const char* terminator) {
    using Unsigned = std::make_unsigned_t<Int>;
    constexpr unsigned max_digits = std::numeric_limits<Int>::digits10 + 1;
    static_assert(max_digits <= 19, "up to 19 digits fit 64 bits unsigned");

    const auto length = static_cast<std::size_t>(terminator - first);
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    std::uint64_t magnitude;
    bool plain;
    // The sign, if any, is the first byte of the same word as the digits, so
    // that the digits need not wait for it to be known.
    const std::uint64_t word = load_digits(first);
    const auto lead = static_cast<unsigned char>(word ^ '0');
    const bool negative = lead == '-';
    const bool sign = negative || lead == '+';
    if (length - 1 < 8) {
      // Up to eight bytes, sign included: within every Int. The sign's byte
      // counts as a leading zero.
      const std::uint64_t digits = word & ~(std::uint64_t{sign} * 0xff);
      const auto past = static_cast<unsigned>(8 * (8 - length));
      magnitude = eight_digits_value(digits << past);
      const std::size_t sign_bytes = sign ? 1 : 0;
      plain = length > sign_bytes && (non_digits(digits) << past) == 0;
    } else {
      plain = long_magnitude(first + sign, length - sign, max_digits, limit + negative, magnitude);
    }
    if (!plain) return false;
    const auto value = static_cast<Unsigned>(magnitude);
    out = static_cast<Int>(negative ? static_cast<Unsigned>(Unsigned{0} - value) : value);
    return true;
  }

  // Decides a token one byte at a time, refilling the buffer as it goes.
  template <class Int>
  Scan scan_bytewise(Int& out) {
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
  // Room past the buffered bytes for a window that starts at their end; its
  // bytes there are masked off.
  static constexpr std::size_t window_bytes = 64;
  // Room before the buffered bytes for the 32 bytes that end at a token's
  // terminator (take_signed_tokens); its bytes there are masked off.
  static constexpr std::size_t lead_bytes = 32;
  static char* past_lead(char* storage) { return storage + lead_bytes; }

  int fd_;
  const char* source_;
  std::size_t buffer_size_;
  Scanning scanning_;
  bool vector_ = false;  // the AVX2 form of classify, where the processor has it
  char* buffer_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  // The window of scan_buffered and its tokens not taken yet (mark_tokens).
  const char* window_ = nullptr;
  std::uint64_t starts_ = 0;
  std::uint64_t terminators_ = 0;
  std::uint64_t minus_ = 0;
  bool well_formed_ = false;
  bool at_end_ = false;
  // For bytes_left: where a regular file's reading started, and its size.
  bool regular_file_ = false;
  std::uint64_t file_size_ = 0;
  std::uint64_t consumed_before_buffer_ = 0;
  char token_[shown_length + 4] = {};
  std::size_t token_length_ = 0;
  bool truncated_ = false;
};

// The tokens of one sequence of items, read as read_item and
// read_item_within read them, with the same values and messages, but taken
// from the buffer in batches (TokenReader::read_plain) so that the reader's
// state stays in registers from token to token. Where a batch stops, one
// token goes through read_item. It never reads past the `tokens_left` it is
// told of, so nothing beyond the sequence is taken.
template <class Int>
class TokenBatch {
 public:
  // values_ is filled by refill before any entry is read; clearing it would
  // cost every batch reader a pass over it for nothing.
  // cppcheck-suppress uninitMemberVar
  explicit TokenBatch(TokenReader& in) : in_(in) {}

  // The next token, item `index` of `count`, with `tokens_left` tokens of the
  // sequence still to come, this one included.
  Int next(std::int64_t tokens_left, const char* noun, std::int64_t index, std::int64_t count) {
    if (taken_ < filled_) return values_[taken_++];
    return refill(tokens_left, noun, index, count);
  }

  // As next, for a value that must lie in low .. high (closed), called a `role`.
  Int next_within(std::int64_t tokens_left, const char* noun, std::int64_t index, std::int64_t count,
                  const char* role, Int low, Int high) {
    const Int value = next(tokens_left, noun, index, count);
    if (value < low || value > high) TokenReader::fail_outside(noun, index, role, value, low, high);
    return value;
  }

 private:
  // Out of line, so that next stays small enough to be inlined at every call.
  __attribute__((noinline)) Int refill(std::int64_t tokens_left, const char* noun, std::int64_t index,
                                       std::int64_t count) {
    taken_ = 0;
    filled_ = in_.read_plain(values_, static_cast<std::size_t>(std::min<std::int64_t>(tokens_left, capacity)));
    if (filled_ == 0) return in_.read_item<Int>(noun, index, count);
    return values_[taken_++];
  }

  static constexpr std::size_t capacity = 256;
  TokenReader& in_;
  Int values_[capacity];
  std::size_t taken_ = 0;
  std::size_t filled_ = 0;
};

// Builds a table of `leading` value-initialised entries followed by `count`
// items, each taking `tokens_per_item` tokens of `in`, without trusting
// `count`. read_some(out, most, first) stores items first, first + 1, ...
// (from 0) at out[0 ..], at least one and at most `most`, and returns how
// many: a run of them at once, so that the reading's state stays in
// registers from item to item.
//
// From a regular file, whose remaining size bounds how many items can still
// come (a token and its separator take two bytes), the table is taken once at
// its exact size. From a pipe, storage is taken in pieces of at most 4 MiB as
// items actually arrive; a table that fits one piece is returned as it is, a
// larger one is allocated at its exact size once all its items are in, the
// pieces being moved over and released one by one. Either way a count far
// beyond the data costs no more than the data.
template <class T, class ReadSome>
std::vector<T> collect(const TokenReader& in, std::int64_t count, std::size_t leading, std::size_t tokens_per_item,
                       ReadSome read_some) {
  constexpr std::size_t run_items = 256;
  T run[run_items];
  // Up to `wanted` more items, from item `next` on, appended to `table`.
  const auto append = [&](std::vector<T>& table, std::size_t wanted, std::size_t& next) {
    while (wanted > 0) {
      const std::size_t got = read_some(run, std::min(wanted, run_items), static_cast<std::int64_t>(next));
      table.insert(table.end(), run, run + got);
      next += got;
      wanted -= got;
    }
  };
  const std::size_t items = static_cast<std::size_t>(count > 0 ? count : 0);
  std::size_t next = 0;
  if (const auto bytes = in.bytes_left()) {
    const std::uint64_t fit = (*bytes + 1) / (2 * tokens_per_item);
    std::vector<T> table;
    table.reserve(leading + static_cast<std::size_t>(std::min<std::uint64_t>(items, fit)));
    table.resize(leading);
    // Should the file grow while it is read, the table simply grows.
    append(table, items, next);
    return table;
  }

  constexpr std::size_t piece_items = (std::size_t{4} << 20) / sizeof(T);
  const std::size_t wanted = leading + items;
  std::vector<std::vector<T>> pieces;
  std::size_t reserved = 0;
  while (reserved < wanted) {
    const std::size_t size = std::min(wanted - reserved, piece_items);
    reserved += size;
    std::vector<T> piece;
    piece.reserve(size);
    if (pieces.empty()) piece.resize(leading);
    append(piece, size - piece.size(), next);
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
