// The text of explain, shared by both problems' writers: a buffer that goes
// to standard output in pieces, decimal numbers written straight into it,
// and how long lists are cut short. Header-only, so that every writer's
// loops over the buffer inline it.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "solver_run.hpp"

namespace tooling {

// Output. Every rejection of the instance comes before the first byte is
// written, so standard output stays empty then; the text goes out in pieces
// as it is made, which keeps a large certificate out of memory.

class Text {
 public:
  Text() : buffer_(new char[piece]) {}
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  template <std::size_t N>
  Text& operator<<(const char (&literal)[N]) {
    return append(literal, N - 1);
  }
  Text& operator<<(const char* s) { return append(s, std::strlen(s)); }
  Text& operator<<(const std::string& s) { return append(s.data(), s.size()); }
  Text& operator<<(char c) { return append(&c, 1); }
  template <class Int, class = std::enable_if_t<std::is_integral<Int>::value>>
  Text& operator<<(Int value) {
    if (used_ + 24 > piece) flush();
    used_ = static_cast<std::size_t>(std::to_chars(buffer_.get() + used_, buffer_.get() + piece, value).ptr - buffer_.get());
    return *this;
  }
  // For lists of many numbers, written straight into the buffer: room()
  // gives at least `bytes` free bytes at its end, writing out what it holds
  // first when it has fewer, and done() takes in what was written there, up
  // to `end`.
  char* room(std::size_t bytes) {
    if (used_ + bytes > piece) flush();
    return buffer_.get() + used_;
  }
  void done(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

  // The decimal digits of `value` at `at`, and their end; the buffer must
  // have room for most_digits bytes there, all of which may be written.
  // Without a branch on the length, whose guess would go wrong on numbers of
  // mixed lengths: eight digits are made at once, leading zeros too, and as
  // many written as the number has; `count` from the bit length, as
  // floor(bits * log10(2)), one more when the value reaches the next power of
  // ten. A number of nine or ten digits writes those before the last eight
  // first.
  static constexpr std::size_t most_digits = 10;
  static char* decimal(char* at, std::uint32_t value) {
    if (value < 100000000) {
      // 10^t; 0 for t = 0, so that 0 has one digit as 1 to 9 have.
      static constexpr std::uint32_t reaches[9] = {0, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
      const auto bits = static_cast<std::size_t>(32 - __builtin_clz(value | 1));
      const std::size_t t = bits * 1233 >> 12;
      const std::size_t count = t + (value >= reaches[t]);
      store_digits(at, eight_digits(value) >> 8 * (8 - count));
      return at + count;
    }
    const std::uint32_t first = value / 100000000;
    if (first >= 10) *at++ = static_cast<char>('0' + first / 10);
    *at++ = static_cast<char>('0' + first % 10);
    store_digits(at, eight_digits(value % 100000000));
    return at + 8;
  }

  // Writes what is left; a failed write ends the run.
  void finish() {
    flush();
    if (std::fflush(stdout) != 0) platform::fail("cannot write standard output");
  }

 private:
  static constexpr std::size_t piece = std::size_t{1} << 16;

  // The eight decimal digits of `value` < 10^8 as ASCII, leading zeros too,
  // the first in the lowest byte: its two halves of four digits in 32-bit
  // lanes, split into hundreds and the rest in 16-bit lanes, and those into
  // tens and ones in bytes, all lanes at once (x * 5243 >> 19 is x / 100 for
  // x < 10^4, x * 103 >> 10 is x / 10 for x < 100, and no lane's product
  // reaches the next lane).
  static std::uint64_t eight_digits(std::uint32_t value) {
    std::uint64_t x = value / 10000 | std::uint64_t{value % 10000} << 32;
    const std::uint64_t hundreds = (x * 5243 >> 19) & 0x0000007f0000007f;
    x = hundreds | (x - hundreds * 100) << 16;
    const std::uint64_t tens = (x * 103 >> 10) & 0x000f000f000f000f;
    x = tens | (x - tens * 10) << 8;
    return x + 0x3030303030303030;
  }
  // The bytes of `digits`, lowest first, at `at`.
  static void store_digits(char* at, std::uint64_t digits) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    digits = __builtin_bswap64(digits);
#endif
    std::memcpy(at, &digits, sizeof digits);
  }

  Text& append(const char* data, std::size_t size) {
    if (used_ + size <= piece) {
      std::memcpy(buffer_.get() + used_, data, size);
      used_ += size;
      return *this;
    }
    while (size > 0) {
      if (used_ == piece) flush();
      const std::size_t part = std::min(size, piece - used_);
      std::memcpy(buffer_.get() + used_, data, part);
      used_ += part;
      data += part;
      size -= part;
    }
    return *this;
  }
  void flush() {
    if (std::fwrite(buffer_.get(), 1, used_, stdout) != used_) platform::fail("cannot write standard output");
    used_ = 0;
  }

  std::unique_ptr<char[]> buffer_;  // on the heap: the stack may be small
  std::size_t used_ = 0;
};

// "s" after a count other than one.
inline const char* plural(std::int64_t count) { return count == 1 ? "" : "s"; }

// The 0-based numbers `items[0..count)`, each plus one, ", " between them:
// vertex, edge and position lists, straight into the buffer.
inline void write_numbers(Text& out, const std::int32_t* items, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    char* p = out.room(2 + Text::most_digits);
    if (i > 0) {
      *p++ = ',';
      *p++ = ' ';
    }
    out.done(Text::decimal(p, static_cast<std::uint32_t>(items[i]) + 1));
  }
}

// Long lists stop after this many items, with a count of the rest.
constexpr std::size_t shown_blocks = 20;
constexpr std::size_t shown_items = 12;

inline void write_rest(Text& out, std::size_t total, std::size_t shown, const char* nouns) {
  if (total > shown) out << " ... (" << total - shown << " more " << nouns << ')';
}

}  // namespace tooling
