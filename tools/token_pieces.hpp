// The tokens of the rest of a regular file, read on several threads: what
// follows the reader's counts, cut into pieces of a fixed size, each piece
// read with pread (so the reader itself stays where it stands) and scanned
// apart. A token belongs to the piece its first byte lies in, so that a cut
// falls, in effect, at the whitespace before the piece's first token; the
// tokens counted per piece give each piece's place in the sequence (prefix
// sums), and the second scan stores every value at its place. Counting ends
// at the piece that holds the last token wanted, or at a token that cannot
// be plain (a byte no plain token holds, a run past 64 bytes), so that text
// after the instance, or a token without end, is not scanned to its end: the
// strict reader reads neither.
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
#include <optional>
#include <system_error>
#include <type_traits>
#include <vector>

#include "certified/parallel.hpp"
#include "token_reader.hpp"

namespace tooling {

// How a file is cut: the threads that scan it and the bytes of a piece.
struct Cutting {
  unsigned threads;
  std::size_t piece_bytes;
};

// The threads a tool may work in pieces on: the usable processors, or one
// under a limit of the address space or of the data (ulimit -v, -d), where
// each thread's stack and allocator arena take room that the limit would
// rather leave to the tables, so that an instance answered on one thread is
// answered still.
unsigned threads_for_pieces();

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
  // The rest of the file `in` reads, its tokens counted per piece up to the
  // piece that holds token `wanted` (from 1), or to the end of the file if
  // it holds fewer; nothing when it is no regular file, cannot be read, or
  // ends before the reader's place.
  static std::optional<TokenPieces> counted(const platform::TokenReader& in, const Cutting& cutting,
                                            std::uint64_t wanted);

  // The tokens of the pieces counted: at least `wanted`, or all the file
  // holds.
  std::uint64_t tokens() const { return first_token_.back(); }

  // Scans the first `wanted` tokens (at most tokens()) and hands them, if
  // each is a plain token whose value lies in low .. high, to
  // store(first, values, count): tokens first .. first + count - 1 (from 0)
  // as std::int64_t, on any of the threads, each token once; false, and the
  // stores left incomplete, when any one is not.
  template <class Int, class Store>
  bool parse(std::uint64_t wanted, Int low, Int high, Store store) const;

  // The values of tokens first .. first + count - 1 (from 0), each scanned
  // as parse scans it, handed in order to store(values, count) a run at a
  // time, from the piece that holds token `first` on (the tokens before it
  // in that piece scanned and passed over); false when any is not plain or
  // lies past tokens(), or store refuses a run. Reads with pread only, so
  // any thread may ask at any time, while the counts stand.
  template <class Store>
  bool values_at(std::uint64_t first, std::uint64_t count, Store store) const;

 private:
  static constexpr std::size_t window_bytes = std::size_t{1} << 16;
  static constexpr std::size_t word_bytes = 8;
  static constexpr std::size_t run_tokens = 256;

  // The tokens that begin in one piece, scanned in order through a window
  // of the file; its work is in token_pieces.cpp.
  class Scanner {
   public:
    Scanner(const TokenPieces& pieces, std::size_t piece);
    // Past the rest of a token that began in the piece before; false on a
    // read fault.
    bool start();
    // The values of the next `count` tokens of the piece; false at the
    // first token that is not plain, or fewer tokens than counted.
    bool take(std::int64_t* values, std::size_t count);

   private:
    bool load(std::uint64_t from);
    std::uint64_t offset(const char* at) const { return base_ + static_cast<std::uint64_t>(at - buffer_); }
    std::size_t take_marked(std::int64_t* values, std::size_t count);
    bool take_one(std::int64_t& value);

    const TokenPieces& pieces_;
    std::uint64_t begin_;
    std::uint64_t end_;
    std::uint64_t base_ = 0;  // the file offset of buffer_[0]
    const char* p_ = buffer_;
    const char* q_ = buffer_;
    bool last_ = false;  // whether q_ is the end of the file
    // The window, and past its bytes blanks to load words from: a token
    // that runs into them ends at the end of the file.
    char buffer_[window_bytes + word_bytes];
  };

  TokenPieces(int fd, std::uint64_t begin, std::uint64_t end, const Cutting& cutting)
      : fd_(fd), begin_(begin), end_(end), cutting_(cutting) {}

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
  // The count of a piece's tokens as it goes: the tokens begun, the bytes
  // of the run of non-whitespace that ends at the last byte counted (from
  // the piece's first), and whether that byte is whitespace; once
  // `doubtful`, the token begun last (the piece before's when none began)
  // holds a byte that no plain token holds or is longer than longest_run,
  // and the count went no further.
  struct Count {
    std::uint64_t starts = 0;
    std::uint64_t run = 0;
    bool after_space = true;
    bool doubtful = false;
  };
  static constexpr std::uint64_t longest_run = 64;
  // Counts bytes[0 .. count) on from `state`; false, `state` at the token it
  // lies in, at the first byte that makes a token doubtful.
  static bool count_tokens(const unsigned char* bytes, std::size_t count, Count& state);
  // The tokens that begin in `piece`, or up to a doubtful one.
  std::optional<Count> count_piece(std::size_t piece) const;
  // The values of the `count` tokens that begin in `piece` handed to
  // store(first, ...) in runs, from token `first` on; false at the first
  // doubt.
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

template <class Store>
bool TokenPieces::values_at(std::uint64_t first, std::uint64_t count, Store store) const {
  if (first > tokens() || count > tokens() - first) return false;
  // The last piece whose first token is at or before `first`: among pieces
  // that begin at the same token, the empty ones come first.
  auto piece = static_cast<std::size_t>(
      std::upper_bound(first_token_.begin(), first_token_.end() - 1, first) - first_token_.begin() - 1);
  std::int64_t run[run_tokens];
  while (count > 0) {
    Scanner scanner(*this, piece);
    if (!scanner.start()) return false;
    for (std::uint64_t at = first_token_[piece]; at < first;) {
      const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(first - at, run_tokens));
      if (!scanner.take(run, step)) return false;
      at += step;
    }
    for (std::uint64_t here = std::min(count, first_token_[piece + 1] - first); here > 0;) {
      const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(here, run_tokens));
      if (!scanner.take(run, step) || !store(static_cast<const std::int64_t*>(run), step)) return false;
      here -= step;
      count -= step;
      first += step;
    }
    ++piece;
  }
  return true;
}

template <class Int, class Store>
bool TokenPieces::parse_piece(std::size_t piece, std::uint64_t first, std::uint64_t count, Int low, Int high,
                              Store& store) const {
  Scanner scanner(*this, piece);
  if (!scanner.start()) return false;
  // Values a run at a time, each run checked against the bounds at once (a
  // value v lies in low .. high when v - low, taken unsigned, is at most
  // high - low: the largest of those, a loop that vectorises).
  std::int64_t run[run_tokens];
  const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  for (std::uint64_t done = 0; done < count;) {
    const auto tokens = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, run_tokens));
    if (!scanner.take(run, tokens)) return false;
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
