#include "token_pieces.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tooling {
namespace {

// Below this much, one thread reads the rest in about a millisecond: the
// threads would cost more than they save.
constexpr std::uint64_t least_cut_bytes = std::uint64_t{4} << 20;
constexpr std::size_t default_piece_bytes = std::size_t{1} << 20;

// Whitespace and decimal digits eight at a time, as the token reader takes
// them.
using platform::TokenReader;

bool is_digit(unsigned char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// A sign and 19 digits, the most a plain token has: any 19 digits fit 64
// bits unsigned, and every 64-bit value has at most 19.
constexpr std::size_t max_digits = 19;
constexpr std::size_t longest_token = 1 + max_digits;

// The bits set in x, in ordinary registers: the processors this is built
// for need not have the instruction, and the library's stands-in is a call.
unsigned bits_set(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555U;
  x = (x & 0x3333333333333333U) + ((x >> 2) & 0x3333333333333333U);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fU;
  return static_cast<unsigned>((x * 0x0101010101010101U) >> 56);
}

#if defined(__SSE2__)
// Of the 64 bytes at p, bit i set in `space` where the byte at p + i is
// whitespace, in `digit` where it is a decimal digit, in `sign` where it is
// '+' or '-'.
constexpr std::size_t marked_bytes = 64;
struct Marks {
  std::uint64_t space;
  std::uint64_t digit;
  std::uint64_t sign;
};
__attribute__((always_inline)) inline Marks mark_window(const char* p) {
  Marks marks{0, 0, 0};
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + std::size_t{16} * part));
    // x - low, taken unsigned, is at most `most` exactly when x lies in
    // low .. low + most: a saturating subtraction of `most` leaves 0.
    const auto within = [&](char low, char most) {
      return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(bytes, _mm_set1_epi8(low)), _mm_set1_epi8(most)), zero);
    };
    const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), within('\t', '\r' - '\t'));
    const __m128i digit = within('0', 9);
    const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')));
    marks.space |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(space))} << (16 * part);
    marks.digit |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(digit))} << (16 * part);
    marks.sign |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(sign))} << (16 * part);
  }
  return marks;
}
#endif

// The rest of the file `in` reads: its descriptor and bytes [begin, end),
// end being its size now.
struct Rest {
  int fd;
  std::uint64_t begin;
  std::uint64_t end;
};

std::optional<Rest> rest_of(const platform::TokenReader& in) {
  const auto place = in.file_place();
  if (!place) return std::nullopt;
  struct stat status {};
  if (::fstat(place->fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size < place->offset) return std::nullopt;
  return Rest{place->fd, place->offset, size};
}

}  // namespace

unsigned threads_for_pieces() {
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return 1;
  }
  return certified::usable_processors();
}

std::optional<Cutting> cutting_for(const platform::TokenReader& in) {
  const unsigned threads = threads_for_pieces();
  const auto rest = rest_of(in);
  if (threads == 1 || !rest || rest->end - rest->begin < least_cut_bytes) return std::nullopt;
  return Cutting{threads, default_piece_bytes};
}

void touch_pages(void* data, std::size_t bytes, unsigned threads) {
  constexpr std::size_t page = 4096, share = std::size_t{8} << 20;
  const std::size_t shares = (bytes + share - 1) / share;
  auto* const storage = static_cast<unsigned char*>(data);
  try {
    certified::in_order(
        shares, threads, shares,
        [&](std::size_t at) {
          const std::size_t end = std::min(bytes, (at + 1) * share);
          for (std::size_t byte = at * share; byte < end; byte += page) storage[byte] = 0;
          return true;
        },
        [](std::size_t, bool) {});
  } catch (const std::system_error&) {
    // Untouched pages are cleared as they are first written all the same.
  }
}

std::optional<TokenPieces> TokenPieces::counted(const platform::TokenReader& in, const Cutting& cutting,
                                                 std::uint64_t wanted) {
  const auto rest = rest_of(in);
  if (!rest) return std::nullopt;
  TokenPieces pieces(rest->fd, rest->begin, rest->end,
                     Cutting{std::max(cutting.threads, 1U), std::max<std::size_t>(cutting.piece_bytes, 1)});
  const std::uint64_t bytes = rest->end - rest->begin;
  const std::size_t count = static_cast<std::size_t>((bytes + pieces.cutting_.piece_bytes - 1) / pieces.cutting_.piece_bytes);
  pieces.first_token_.assign(1, 0);
  pieces.first_token_.reserve(count + 1);
  // Counting ends at the piece that holds the token wanted last, at one that
  // cannot be read, or at a token that is not plain for sure: what follows
  // the instance, or such a token, is never scanned to its end, however
  // long, nor anything after a fault.
  struct Enough {};
  bool sound = true;
  try {
    certified::in_order(
        count, pieces.cutting_.threads, 4 * std::size_t{pieces.cutting_.threads},
        [&](std::size_t piece) { return pieces.count_piece(piece); },
        [&](std::size_t, std::optional<Count> counted_piece) {
          if (!counted_piece) {
            sound = false;
            throw Enough{};
          }
          const std::uint64_t first = pieces.first_token_.back();
          if (counted_piece->doubtful) {
            // The token the count stopped at, as it stands in the rest
            // (the piece before's last when no token began before it
            // here): among those wanted, the strict reader must read it;
            // past them, the tokens before it are all that is needed.
            // (It is token first + starts - 1: past the wanted ones when
            // first + starts > wanted, which cannot wrap.)
            sound = first + counted_piece->starts > wanted;
            if (sound) pieces.first_token_.push_back(first + counted_piece->starts - 1);
            throw Enough{};
          }
          pieces.first_token_.push_back(first + counted_piece->starts);
          if (pieces.first_token_.back() >= wanted) throw Enough{};
        });
  } catch (const Enough&) {
    // As far as needed.
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to be had: the caller reads on one
  }
  if (!sound) return std::nullopt;
  return pieces;
}

std::optional<std::size_t> TokenPieces::read_span(std::uint64_t at, std::uint64_t until, char* buffer,
                                                  std::size_t room) const {
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(room, until - at));
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t read = ::pread(fd_, buffer + got, wanted - got, static_cast<off_t>(at + got));
    if (read > 0) {
      got += static_cast<std::size_t>(read);
    } else if (read == 0 || errno != EINTR) {
      return std::nullopt;
    }
  }
  return got;
}

bool TokenPieces::grew() const {
  char byte;
  for (;;) {
    const ssize_t read = ::pread(fd_, &byte, 1, static_cast<off_t>(end_));
    if (read >= 0 || errno != EINTR) return read != 0;
  }
}

// buffer_ is filled by load before any byte of it is read; clearing its
// 64 KiB would cost every piece a pass over it for nothing.
// cppcheck-suppress uninitMemberVar
TokenPieces::Scanner::Scanner(const TokenPieces& pieces, std::size_t piece)
    : pieces_(pieces), begin_(pieces.piece_begin(piece)), end_(pieces.piece_end(piece)) {}

bool TokenPieces::Scanner::load(std::uint64_t from) {
  const std::optional<std::size_t> got = pieces_.read_span(from, pieces_.end_, buffer_, window_bytes);
  if (!got) return false;
  base_ = from;
  p_ = buffer_;
  q_ = buffer_ + *got;
  std::memset(buffer_ + *got, ' ', word_bytes);
  last_ = from + *got == pieces_.end_;
  return true;
}

bool TokenPieces::Scanner::start() {
  if (begin_ == pieces_.begin_) return load(begin_);
  // The rest of a token that began before this piece is the piece before's.
  if (!load(begin_ - 1)) return false;
  if (TokenReader::is_space(static_cast<unsigned char>(*p_++))) return true;
  for (;;) {
    while (p_ < q_ && !TokenReader::is_space(static_cast<unsigned char>(*p_))) ++p_;
    if (p_ < q_ || last_) return true;
    if (!load(offset(q_))) return false;
  }
}

bool TokenPieces::Scanner::take(std::int64_t* values, std::size_t count) {
  for (std::size_t k = 0; k < count;) {
    const std::size_t marked = take_marked(values + k, count - k);
    k += marked;
    if (marked == 0) {
      if (!take_one(values[k])) return false;
      ++k;
    }
  }
  return true;
}

// The common case 64 bytes at a time: where they hold only digits and
// whitespace, every token that ends within them is a run of digits from a
// start to a terminator, which the masks place without waiting on the
// values before. Up to `count` of them, of up to 16 digits; how many.
std::size_t TokenPieces::Scanner::take_marked(std::int64_t* values, std::size_t count) {
#if defined(__SSE2__)
  if (static_cast<std::size_t>(q_ - p_) < marked_bytes + 2 * word_bytes) return 0;
  const Marks marks = mark_window(p_);
  const std::uint64_t filled = ~marks.space;
  if ((filled & ~marks.digit) != 0) return 0;
  std::uint64_t starts = filled & ~(filled << 1);
  std::uint64_t terminators = marks.space & (filled << 1);
  // Tokens from here on begin in the next piece: the file changed.
  const std::uint64_t own = offset(p_) < end_ ? end_ - offset(p_) : 0;
  std::size_t taken = 0;
  const char* next = p_;
  while (terminators != 0 && taken < count) {
    const auto start = static_cast<unsigned>(__builtin_ctzll(starts));
    const auto length = static_cast<unsigned>(__builtin_ctzll(terminators)) - start;
    if (start >= own || length > 2 * word_bytes) break;
    const std::uint64_t leading =
        TokenReader::eight_digits_value(TokenReader::load_digits(p_ + start) << (8 * (8 - std::min(length, 8U))));
    values[taken++] = static_cast<std::int64_t>(
        length <= 8 ? leading
                    : leading * TokenReader::power_of_ten[length - 8] +
                          TokenReader::eight_digits_value(TokenReader::load_digits(p_ + start + 8)
                                                          << (8 * (16 - length))));
    next = p_ + start + length + 1;
    starts &= starts - 1;
    terminators &= terminators - 1;
  }
  p_ = next;
  return taken;
#else
  (void)values;
  (void)count;
  return 0;
#endif
}

// One token byte by byte, whatever surrounds it.
bool TokenPieces::Scanner::take_one(std::int64_t& value) {
  // To the token's first byte, with room in the window for the longest
  // plain token and its terminator, unless the file ends first.
  for (;;) {
    while (p_ < q_ && TokenReader::is_space(static_cast<unsigned char>(*p_))) ++p_;
    if (static_cast<std::size_t>(q_ - p_) > longest_token || last_) break;
    if (!load(offset(p_))) return false;
  }
  // Fewer tokens, or one beginning elsewhere, than counted: the file
  // changed between the scans.
  if (p_ == q_ || offset(p_) >= end_) return false;

  const bool negative = *p_ == '-';
  const char* const digits = p_ + (negative || *p_ == '+' ? 1 : 0);
  const std::uint64_t word = TokenReader::load_digits(digits);
  const std::uint64_t others = TokenReader::non_digits(word);
  const char* at;
  std::uint64_t magnitude;
  if (others != 0) {
    // Up to seven digits, the common token, in one step.
    const auto length = static_cast<unsigned>(__builtin_ctzll(others)) / 8;
    if (length == 0) return false;
    magnitude = TokenReader::eight_digits_value(word << (8 * (8 - length)));
    at = digits + length;
  } else {
    at = digits;
    const char* const stop = digits + max_digits;
    magnitude = 0;
    while (at < stop && is_digit(static_cast<unsigned char>(*at)))
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(*at++ - '0');
  }
  // Its terminator, or the end of the file, which must not have moved.
  if (at < q_ ? !TokenReader::is_space(static_cast<unsigned char>(*at)) : pieces_.grew()) return false;
  constexpr std::uint64_t most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (magnitude > most + (negative ? 1 : 0)) return false;
  // Two's complement wrap-around of the magnitude gives the negative value.
  value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  p_ = at;
  return true;
}

bool TokenPieces::count_tokens(const unsigned char* bytes, std::size_t count, Count& state) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // 64 bytes a step: a token begins at a byte that is no whitespace where
  // the byte before is, the last byte of the step before carried over; a
  // byte that no token can hold, or the byte that makes a run too long,
  // stops the count at the token it lies in. Only the run that goes on from
  // the step before can grow too long within a step.
  for (; i + marked_bytes <= count; i += marked_bytes) {
    const Marks marks = mark_window(reinterpret_cast<const char*>(bytes + i));
    const std::uint64_t filled = ~marks.space;
    const std::uint64_t starts = filled & (marks.space << 1 | std::uint64_t{state.after_space});
    std::uint64_t stops = filled & ~(marks.digit | marks.sign);
    const std::uint64_t lead = marks.space != 0 ? static_cast<std::uint64_t>(__builtin_ctzll(marks.space)) : 64;
    if (state.run + lead > longest_run) stops |= std::uint64_t{1} << (longest_run - state.run);
    if (stops != 0) {
      const auto at = static_cast<unsigned>(__builtin_ctzll(stops));
      const std::uint64_t through = at == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << at) - 1;
      state.starts += bits_set(starts & through);
      return false;
    }
    state.starts += bits_set(starts);
    state.run = marks.space != 0 ? static_cast<std::uint64_t>(__builtin_clzll(marks.space)) : state.run + 64;
    state.after_space = (marks.space >> 63) != 0;
  }
#endif
  for (; i < count; ++i) {
    const unsigned char c = bytes[i];
    if (TokenReader::is_space(c)) {
      state.run = 0;
      state.after_space = true;
      continue;
    }
    if (state.after_space) ++state.starts;
    state.after_space = false;
    if (++state.run > longest_run || !(is_digit(c) || c == '+' || c == '-')) return false;
  }
  return true;
}

std::optional<TokenPieces::Count> TokenPieces::count_piece(std::size_t piece) const {
  const std::uint64_t begin = piece_begin(piece), end = piece_end(piece);
  // Whitespace before the first piece (the counts' terminator, or nothing);
  // before another, whatever byte stands there.
  Count state;
  std::uint64_t at = begin;
  char buffer[window_bytes];
  if (begin > begin_) {
    if (!read_span(begin - 1, begin, buffer, 1)) return std::nullopt;
    state.after_space = TokenReader::is_space(static_cast<unsigned char>(buffer[0]));
  }
  while (at < end) {
    const auto got = read_span(at, end, buffer, window_bytes);
    if (!got) return std::nullopt;
    if (!count_tokens(reinterpret_cast<const unsigned char*>(buffer), *got, state)) {
      state.doubtful = true;
      break;
    }
    at += *got;
  }
  return state;
}

}  // namespace tooling
