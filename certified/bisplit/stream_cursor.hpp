// The cursor of the narrow parser of a stream's block lines
// (stream_lines.cpp, wide_line.cpp): each reader compiles its own copy,
// so that the many short lines' reading is compiled as it always was,
// whatever the wide line's reading asks of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace certified {
namespace bisplit {
namespace {  // NOLINT: a copy in each reader, on purpose

// Bytes readable past a line's line feed, so that a number is looked at
// eight bytes at a time: the buffer always holds them, whatever they are.
constexpr std::size_t padding = 8;

// The value of up to seven decimal digits held in a word as their values
// 0..9, the first digit in the lowest byte and zero bytes below it, their
// pairs, fours and the whole combined in three multiplications.
std::uint64_t digits_value(std::uint64_t digits) {
  digits = (digits * (1 + (10 << 8))) >> 8;
  digits = ((digits & 0x00ff00ff00ff00ffU) * (1 + (100 << 16))) >> 16;
  return ((digits & 0x0000ffff0000ffffU) * (1 + (std::uint64_t{10000} << 32))) >> 32;
}

// The bytes of one line, its line feed last, and `padding` bytes after it.
class LineCursor {
 public:
  explicit LineCursor(const char* p) : p_(p) {}

  // Past `literal`, when the bytes at the position are it. A line feed ends
  // every line and lies in no literal, so the comparison stays in the line.
  bool literal(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (p_[i] != text[i]) return false;
    p_ += text.size();
    return true;
  }

  // 1 to 18 digits, the first of them not 0: up to seven, the numbers of
  // any stream but a huge one, from one word.
  bool number(std::int64_t& value) {
    if (*p_ < '1' || *p_ > '9') return false;
    std::uint64_t word;
    std::memcpy(&word, p_, sizeof word);
    word ^= 0x3030303030303030U;  // each digit its value, every other byte 10 or more
    const std::uint64_t others = (((word & 0x7f7f7f7f7f7f7f7fU) + 0x7676767676767676U) | word) & 0x8080808080808080U;
    if (others != 0) {
      const auto length = static_cast<unsigned>(__builtin_ctzll(others)) / 8;
      value = static_cast<std::int64_t>(digits_value(word << (8 * (8 - length))));
      p_ += length;
      return true;
    }
    std::int64_t v = 0;
    int digits = 0;
    for (; *p_ >= '0' && *p_ <= '9'; ++p_, ++digits) {
      if (digits == 18) return false;
      v = v * 10 + (*p_ - '0');
    }
    value = v;
    return true;
  }

  // "[V, C]" with C a 0 or a 1.
  bool pair(std::int64_t& vertex, int& colour) {
    if (*p_ != '[') return false;
    ++p_;
    if (!number(vertex) || !literal(", ")) return false;
    if ((*p_ != '0' && *p_ != '1') || p_[1] != ']') return false;
    colour = *p_ - '0';
    p_ += 2;
    return true;
  }

  // The list's elements, from its '[' to its ']': each number(value) taken
  // by keep(value), false if it is refused.
  template <class Keep>
  bool list(Keep keep) {
    if (*p_ != '[') return false;
    ++p_;
    for (;;) {
      std::int64_t value;
      if (!number(value) || !keep(value)) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (!literal(", ")) return false;
    }
  }

  const char* position() const { return p_; }

 private:
  const char* p_;
};

}  // namespace
}  // namespace bisplit
}  // namespace certified
