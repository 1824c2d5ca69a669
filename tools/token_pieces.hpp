// The tokens of the rest of a regular file, read on several threads: what
// follows the reader's counts, cut into pieces of a fixed size, each piece
// read with pread (so the reader itself stays where it stands) and scanned
// apart. A token belongs to the piece its first byte lies in, so that a cut
// falls, in effect, at the whitespace before the piece's first token; the
// tokens counted per piece give each piece's place in the sequence (prefix
// sums), and the second scan stores every value at its place.
//
// The scan is narrow: a token is an optional sign and 1 .. 19 decimal
// digits, ended by whitespace (blank, \t \n \v \f \r) or the end of the
// file, and its value must lie within the bounds asked for. That is a part
// of what the strict reader (common/token_reader.hpp) accepts, with its
// values: whatever lies outside it, a read fault, or a file that changes
// under the scans makes the scan answer "not sure", and the caller reads
// sequentially from where the reader stands, which gives the exact values or
// message. Nothing here ends the run or reports.
//
// Time O(bytes / threads) per scan; memory a 64 KiB window per thread and
// a count per piece.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "certified/parallel.hpp"
#include "token_reader.hpp"

namespace tooling {

// How a file is cut: the threads that scan it and the bytes of a piece.
struct Cutting {
  unsigned threads;
  std::size_t piece_bytes;
};

// The cutting for the rest of the file `in` reads, or nothing where one
// thread reads it as fast or as surely: not a regular file, one usable
// processor, too little left to be worth the threads, or an address-space
// limit.
std::optional<Cutting> cutting_for(const platform::TokenReader& in);

// Writes a byte of every page of the storage at `data` (not yet holding
// objects) on up to `threads` threads, so that the kernel clears a large
// table's fresh pages side by side rather than as one thread first writes
// them.
void touch_pages(void* data, std::size_t bytes, unsigned threads);

class TokenPieces {
 public:
  // The rest of the file `in` reads, its tokens counted per piece; nothing
  // when it is no regular file, cannot be read, or ends before the reader's
  // place.
  static std::optional<TokenPieces> counted(const platform::TokenReader& in, const Cutting& cutting);

  // All the tokens of the rest of the file.
  std::uint64_t tokens() const { return first_token_.back(); }

  // Scans the first `wanted` tokens (at most tokens()) and hands them, if
  // each is a plain token whose value lies in low .. high, to
  // store(first, values, count): tokens first .. first + count - 1 (from 0)
  // as std::int64_t, on any of the threads, each token once; false, and the
  // stores left incomplete, when any one is not.
  template <class Int, class Store>
  bool parse(std::uint64_t wanted, Int low, Int high, Store store) const;

 private:
  static constexpr std::size_t window_bytes = std::size_t{1} << 16;
  // A sign and 19 digits, the most a plain token has: any 19 digits fit 64
  // bits unsigned, and every 64-bit value has at most 19.
  static constexpr std::size_t max_digits = 19;
  static constexpr std::size_t longest_token = 1 + max_digits;

#if defined(__SSE2__)
  // Of the 64 bytes at p, bit i set in `space` where the byte at p + i is
  // whitespace, in `digit` where it is a decimal digit.
  static constexpr std::size_t marked_bytes = 64;
  struct Marks {
    std::uint64_t space;
    std::uint64_t digit;
  };
  static Marks mark_window(const char* p) {
    Marks marks{0, 0};
    const __m128i zero = _mm_setzero_si128();
    for (unsigned part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      // x - low, taken unsigned, is at most `most` exactly when x lies in
      // low .. low + most: a saturating subtraction of `most` leaves 0.
      const auto within = [&](char low, char most) {
        return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(bytes, _mm_set1_epi8(low)), _mm_set1_epi8(most)), zero);
      };
      const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), within('\t', '\r' - '\t'));
      const __m128i digit = within('0', 9);
      marks.space |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(space))} << (16 * part);
      marks.digit |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(digit))} << (16 * part);
    }
    return marks;
  }
#endif

  TokenPieces(int fd, std::uint64_t begin, std::uint64_t end, const Cutting& cutting)
      : fd_(fd), begin_(begin), end_(end), cutting_(cutting) {}

  static bool is_space(unsigned char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }
  static bool is_digit(unsigned char c) { return static_cast<unsigned char>(c - '0') <= 9; }

  // Eight bytes at p with each decimal digit turned into its value 0..9 and
  // every other byte into something at least 10, first byte lowest; the top
  // bit of each byte of those that is no digit; and the value of eight
  // digits so turned, combined in pairs, fours and eights.
  static constexpr std::size_t word_bytes = 8;
  static constexpr std::uint64_t power_of_ten[9] = {1,      10,      100,      1000,     10000,
                                                    100000, 1000000, 10000000, 100000000};
  static std::uint64_t load_digits(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word ^ 0x3030303030303030U;
  }
  static std::uint64_t non_digits(std::uint64_t digits) {
    return (((digits & 0x7f7f7f7f7f7f7f7fU) + 0x7676767676767676U) | digits) & 0x8080808080808080U;
  }
  static std::uint64_t eight_digits_value(std::uint64_t digits) {
    digits = (digits * (1 + (10 << 8))) >> 8;
    digits = ((digits & 0x00ff00ff00ff00ffU) * (1 + (100 << 16))) >> 16;
    return ((digits & 0x0000ffff0000ffffU) * (1 + (std::uint64_t{10000} << 32))) >> 32;
  }

  std::size_t pieces() const { return first_token_.size() - 1; }
  std::uint64_t piece_begin(std::size_t piece) const { return begin_ + piece * cutting_.piece_bytes; }
  std::uint64_t piece_end(std::size_t piece) const {
    return std::min<std::uint64_t>(piece_begin(piece) + cutting_.piece_bytes, end_);
  }

  // The bytes at `at` up to `room` of them and not past `until` into
  // `buffer`: how many, or nothing on a read fault or a file that ends
  // sooner than it did.
  std::optional<std::size_t> read_span(std::uint64_t at, std::uint64_t until, char* buffer, std::size_t room) const;
  // Whether the file now holds bytes past the end it had when counted.
  bool grew() const;
  // The tokens that begin in bytes[1 .. count) (the first byte only tells
  // whether one begins at the second): a token begins where a byte that is
  // no whitespace follows one that is.
  static std::uint64_t token_starts(const unsigned char* bytes, std::size_t count);
  // The tokens that begin in `piece`.
  std::optional<std::uint64_t> count_piece(std::size_t piece) const;

  // Tokens first .. first + count - 1, the first `count` that begin in
  // `piece`, into store; false at the first doubt.
  template <class Int, class Store>
  bool parse_piece(std::size_t piece, std::uint64_t first, std::uint64_t count, Int low, Int high,
                   Store& store) const;

  int fd_;
  std::uint64_t begin_;
  std::uint64_t end_;
  Cutting cutting_;
  // The index of each piece's first token, and the count of all of them last.
  std::vector<std::uint64_t> first_token_;
};

template <class Int, class Store>
bool TokenPieces::parse(std::uint64_t wanted, Int low, Int high, Store store) const {
  static_assert(std::is_signed<Int>::value && sizeof(Int) <= sizeof(std::int64_t), "signed tokens of 64 bits at most");
  if (wanted > tokens() || low > high) return false;
  // The pieces that hold one of the tokens wanted.
  const std::size_t needed = static_cast<std::size_t>(
      std::lower_bound(first_token_.begin(), first_token_.end() - 1, wanted) - first_token_.begin());
  std::atomic<bool> doubt{false};
  bool sound = true;
  try {
    certified::in_order(
        needed, cutting_.threads, needed,
        [&](std::size_t piece) {
          if (doubt.load(std::memory_order_relaxed)) return false;
          const std::uint64_t first = first_token_[piece];
          const std::uint64_t count = std::min(first_token_[piece + 1], wanted) - first;
          const bool plain = parse_piece(piece, first, count, low, high, store);
          if (!plain) doubt.store(true, std::memory_order_relaxed);
          return plain;
        },
        [&](std::size_t, bool plain) { sound = sound && plain; });
  } catch (const std::system_error&) {
    return false;  // no thread to be had: the caller reads on one
  }
  return sound;
}

template <class Int, class Store>
bool TokenPieces::parse_piece(std::size_t piece, std::uint64_t first, std::uint64_t count, Int low, Int high,
                              Store& store) const {
  const std::uint64_t begin = piece_begin(piece), end = piece_end(piece);
  // The window, and past its bytes blanks to load words from: a token that
  // runs into them ends at the end of the file.
  char buffer[window_bytes + word_bytes];
  std::uint64_t base = 0;  // the file offset of buffer[0]
  const char* p = buffer;
  const char* q = buffer;
  bool last = false;  // whether q is the end of the file
  const auto load = [&](std::uint64_t from) {
    const std::optional<std::size_t> got = read_span(from, end_, buffer, window_bytes);
    if (!got) return false;
    base = from;
    p = buffer;
    q = buffer + *got;
    std::memset(buffer + *got, ' ', word_bytes);
    last = from + *got == end_;
    return true;
  };
  const auto offset = [&](const char* at) { return base + static_cast<std::uint64_t>(at - buffer); };

  // The rest of a token that began before this piece is the piece before's.
  if (begin > begin_) {
    if (!load(begin - 1)) return false;
    if (!is_space(static_cast<unsigned char>(*p++))) {
      for (;;) {
        while (p < q && !is_space(static_cast<unsigned char>(*p))) ++p;
        if (p < q || last) break;
        if (!load(offset(q))) return false;
      }
    }
  } else if (!load(begin)) {
    return false;
  }

  // Values a run at a time, each run checked against the bounds at once (a
  // value v lies in low .. high when v - low, taken unsigned, is at most
  // high - low: the largest of those, a loop that vectorises).
  constexpr std::size_t run_tokens = 256;
  std::int64_t run[run_tokens];
  const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  for (std::uint64_t done = 0; done < count;) {
    const auto tokens = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, run_tokens));
    for (std::size_t k = 0; k < tokens;) {
#if defined(__SSE2__)
      // The common case 64 bytes at a time: where they hold only digits
      // and whitespace, every token that ends within them is a run of
      // digits from a start to a terminator, which the masks place without
      // waiting on the values before.
      if (static_cast<std::size_t>(q - p) >= marked_bytes + 2 * word_bytes) {
        const Marks marks = mark_window(p);
        const std::uint64_t filled = ~marks.space;
        if ((filled & ~marks.digit) == 0) {
          std::uint64_t starts = filled & ~(filled << 1);
          std::uint64_t terminators = marks.space & (filled << 1);
          // Tokens from here on begin in the next piece.
          const std::uint64_t own = offset(p) < end ? end - offset(p) : 0;
          const char* next = p;
          while (terminators != 0 && k < tokens) {
            const auto start = static_cast<unsigned>(__builtin_ctzll(starts));
            const auto length = static_cast<unsigned>(__builtin_ctzll(terminators)) - start;
            if (start >= own) return false;
            if (length > 2 * word_bytes) break;
            const std::uint64_t high_part = eight_digits_value(load_digits(p + start) << (8 * (8 - std::min(length, 8U))));
            run[k++] = static_cast<std::int64_t>(
                length <= 8 ? high_part
                            : high_part * power_of_ten[length - 8] +
                                  eight_digits_value(load_digits(p + start + 8) << (8 * (16 - length))));
            next = p + start + length + 1;
            starts &= starts - 1;
            terminators &= terminators - 1;
          }
          if (next != p) {
            p = next;
            continue;
          }
        }
      }
#endif
      // To the token's first byte, with room in the window for the longest
      // plain token and its terminator, unless the file ends first.
      for (;;) {
        while (p < q && is_space(static_cast<unsigned char>(*p))) ++p;
        if (static_cast<std::size_t>(q - p) > longest_token || last) break;
        if (!load(offset(p))) return false;
      }
      // Fewer tokens, or one beginning elsewhere, than counted: the file
      // changed between the scans.
      if (p == q || offset(p) >= end) return false;

      const bool negative = *p == '-';
      const char* const digits = p + (negative || *p == '+' ? 1 : 0);
      const std::uint64_t word = load_digits(digits);
      const std::uint64_t others = non_digits(word);
      const char* at;
      std::uint64_t magnitude;
      if (others != 0) {
        // Up to seven digits, the common token, in one step.
        const auto length = static_cast<unsigned>(__builtin_ctzll(others)) / 8;
        if (length == 0) return false;
        magnitude = eight_digits_value(word << (8 * (8 - length)));
        at = digits + length;
      } else {
        at = digits;
        const char* const stop = digits + max_digits;
        magnitude = 0;
        while (at < stop && is_digit(static_cast<unsigned char>(*at)))
          magnitude = magnitude * 10 + static_cast<std::uint64_t>(*at++ - '0');
      }
      // Its terminator, or the end of the file, which must not have moved.
      if (at < q ? !is_space(static_cast<unsigned char>(*at)) : grew()) return false;
      constexpr std::uint64_t most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      if (magnitude > most + (negative ? 1 : 0)) return false;
      // Two's complement wrap-around of the magnitude gives the negative value.
      run[k++] = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
      p = at;
    }
    std::uint64_t farthest = 0;
    for (std::size_t k = 0; k < tokens; ++k)
      farthest = std::max(farthest, static_cast<std::uint64_t>(run[k]) - static_cast<std::uint64_t>(low));
    if (farthest > span) return false;
    store(first + done, run, tokens);
    done += tokens;
  }
  return true;
}

}  // namespace tooling
