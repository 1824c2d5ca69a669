// What the certificate writers of both problems share: literal text, decimal
// numbers and lists of numbers, written into an output the caller chooses.
// Header-only and templated on that output, so that every writer's loops over
// its buffer inline: `explain --json` writes through its standard output
// buffer, another program into memory, with the same bytes.
//
// An output `Out` has two members:
//   char* room(std::size_t bytes)   at least `bytes` free bytes at its end
//   void done(const char* end)      takes in what was written there, to `end`
// room may write out or grow what it holds, and throw (std::bad_alloc).
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

// The pieces of a certificate written through a local pointer are inlined
// into the loops that call them, which they are most of the time of.
#if defined(__GNUC__)
#define CERTIFIED_INLINE inline __attribute__((always_inline))
#else
#define CERTIFIED_INLINE inline
#endif

namespace certified {
namespace json {

// An output that holds what is written in memory, growing as room is asked
// for (to twice its size at least): for a piece of a certificate written
// apart and sent on later. clear() empties it and keeps its storage, so that
// a piece's text kept for the next piece is written again rather than fresh
// pages cleared by the kernel for every piece. `capacity` is only the room
// it starts with.
class MemoryText {
 public:
  explicit MemoryText(std::size_t capacity = 0) { grow(capacity); }
  char* room(std::size_t bytes) {
    if (size_ + bytes > capacity_) grow(size_ + bytes);
    return data_.get() + size_;
  }
  void done(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

 private:
  void grow(std::size_t needed) {
    const std::size_t capacity = std::max(needed, 2 * capacity_);
    if (capacity == 0) return;
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// The literal at `at`, and its end: for writers that fill a room of their
// own through a local pointer.
template <std::size_t N>
CERTIFIED_INLINE char* literal_at(char* at, const char (&literal)[N]) {
  std::memcpy(at, literal, N - 1);
  return at + N - 1;
}

template <class Out, std::size_t N>
void put(Out& out, const char (&literal)[N]) {
  char* p = out.room(N - 1);
  std::memcpy(p, literal, N - 1);
  out.done(p + N - 1);
}

// Any integer of up to 64 bits, by std::to_chars: for the few numbers of a
// certificate that are not in its lists.
template <class Out, class Int>
void put_integer(Out& out, Int value);

// The decimal digits of `value` at `at`, and their end; there must be room
// for most_digits bytes, all of which may be written. Without a branch on the
// length, whose guess would go wrong on numbers of mixed lengths: eight digits
// are made at once, leading zeros too, and as many written as the number has;
// `count` from the bit length, as floor(bits * log10(2)), one more when the
// value reaches the next power of ten. A number of nine or ten digits writes
// those before the last eight first.
constexpr std::size_t most_digits = 10;

// The eight decimal digits of `value` < 10^8 as ASCII, leading zeros too, the
// first in the lowest byte: its two halves of four digits in 32-bit lanes,
// split into hundreds and the rest in 16-bit lanes, and those into tens and
// ones in bytes, all lanes at once (x * 5243 >> 19 is x / 100 for x < 10^4,
// x * 103 >> 10 is x / 10 for x < 100, and no lane's product reaches the next
// lane).
CERTIFIED_INLINE std::uint64_t eight_digits(std::uint32_t value) {
  std::uint64_t x = value / 10000 | std::uint64_t{value % 10000} << 32;
  const std::uint64_t hundreds = (x * 5243 >> 19) & 0x0000007f0000007f;
  x = hundreds | (x - hundreds * 100) << 16;
  const std::uint64_t tens = (x * 103 >> 10) & 0x000f000f000f000f;
  x = tens | (x - tens * 10) << 8;
  return x + 0x3030303030303030;
}

// The bytes of `digits`, lowest first, at `at`.
CERTIFIED_INLINE void store_digits(char* at, std::uint64_t digits) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  digits = __builtin_bswap64(digits);
#endif
  std::memcpy(at, &digits, sizeof digits);
}

CERTIFIED_INLINE char* decimal(char* at, std::uint32_t value) {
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

// Those of 32 bits unsigned, most of them (counts and positions), by
// decimal below.
template <class Out, class Int>
void put_integer(Out& out, Int value) {
  constexpr std::size_t most = 24;
  char* p = out.room(most);
  if (value >= 0 && static_cast<std::uint64_t>(value) <= 0xffffffffU) {
    out.done(decimal(p, static_cast<std::uint32_t>(value)));
    return;
  }
  out.done(std::to_chars(p, p + most, value).ptr);
}

// The bytes a number of a list takes at most, its ", " included.
constexpr std::size_t most_list_bytes = 2 + most_digits;

// The 0-based numbers `items[0..count)`, each plus one, ", " between them,
// at `at` with room for count * most_list_bytes; their end.
template <class Item>
CERTIFIED_INLINE char* numbers_at(char* at, const Item* items, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    at[0] = ',';
    at[1] = ' ';
    at += i > 0 ? 2 : 0;
    at = decimal(at, static_cast<std::uint32_t>(items[i]) + 1);
  }
  return at;
}

// The 0-based numbers `items[0..count)`, each plus one, ", " between them:
// the vertex, edge and position lists of a certificate, which count from 1.
// Items of any integer type, each from 0 to 2^32 - 2.
template <class Out, class Item>
void put_numbers(Out& out, const Item* items, std::size_t count) {
  // Room for a run of numbers at a time, not one; ", " before each run but
  // the first.
  constexpr std::size_t run = 256;
  for (std::size_t i = 0; i < count;) {
    const std::size_t stop = count - i < run ? count : i + run;
    char* p = out.room(run * most_list_bytes + 2);
    if (i > 0) p = literal_at(p, ", ");
    p = numbers_at(p, items + i, stop - i);
    i = stop;
    out.done(p);
  }
}

}  // namespace json
}  // namespace certified
