#include "token_pieces.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tooling {
namespace {

// Below this much, one thread reads the rest in about a millisecond: the
// threads would cost more than they save.
constexpr std::uint64_t least_cut_bytes = std::uint64_t{4} << 20;
constexpr std::size_t default_piece_bytes = std::size_t{1} << 20;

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

std::optional<Cutting> cutting_for(const platform::TokenReader& in) {
  const unsigned threads = certified::usable_processors();
  const auto rest = rest_of(in);
  if (threads == 1 || !rest || rest->end - rest->begin < least_cut_bytes) return std::nullopt;
  // Under an address-space limit the threads' stacks, and those the C
  // library keeps once they end, take room that the table may need: one
  // reader answers every instance whose table fits, as before.
  rlimit space{};
  if (::getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur != RLIM_INFINITY) return std::nullopt;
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

std::optional<TokenPieces> TokenPieces::counted(const platform::TokenReader& in, const Cutting& cutting) {
  const auto rest = rest_of(in);
  if (!rest) return std::nullopt;
  TokenPieces pieces(rest->fd, rest->begin, rest->end,
                     Cutting{std::max(cutting.threads, 1U), std::max<std::size_t>(cutting.piece_bytes, 1)});
  const std::uint64_t bytes = rest->end - rest->begin;
  const std::size_t count = static_cast<std::size_t>((bytes + pieces.cutting_.piece_bytes - 1) / pieces.cutting_.piece_bytes);
  pieces.first_token_.assign(count + 1, 0);
  bool sound = true;
  try {
    certified::in_order(
        count, pieces.cutting_.threads, count, [&](std::size_t piece) { return pieces.count_piece(piece); },
        [&](std::size_t piece, std::optional<std::uint64_t> tokens) {
          if (!tokens) sound = false;
          if (sound) pieces.first_token_[piece + 1] = pieces.first_token_[piece] + *tokens;
        });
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

std::uint64_t TokenPieces::token_starts(const unsigned char* bytes, std::size_t count) {
  const auto space = [](unsigned char c) -> unsigned {
    return static_cast<unsigned>(c == ' ') | static_cast<unsigned>(static_cast<unsigned char>(c - '\t') <= '\r' - '\t');
  };
  std::uint64_t starts = 0;
  std::size_t i = 1;
#if defined(__SSE2__)
  // 64 bytes a step: a token begins at a byte that is no whitespace where
  // the byte before is, the last byte of the step before carried over.
  std::uint64_t before = space(bytes[0]);
  for (; i + marked_bytes <= count; i += marked_bytes) {
    const std::uint64_t spaces = mark_window(reinterpret_cast<const char*>(bytes + i)).space;
    starts += static_cast<std::uint64_t>(__builtin_popcountll(~spaces & (spaces << 1 | before)));
    before = spaces >> 63;
  }
#endif
  for (; i < count; ++i) starts += space(bytes[i - 1]) & (space(bytes[i]) ^ 1U);
  return starts;
}

std::optional<std::uint64_t> TokenPieces::count_piece(std::size_t piece) const {
  const std::uint64_t begin = piece_begin(piece), end = piece_end(piece);
  unsigned char buffer[window_bytes];
  // The byte before each window's first, whitespace before the first piece
  // (the counts' terminator, or nothing).
  buffer[0] = ' ';
  std::uint64_t at = begin;
  if (begin > begin_) {
    if (!read_span(begin - 1, begin, reinterpret_cast<char*>(buffer), 1)) return std::nullopt;
  }
  std::uint64_t starts = 0;
  while (at < end) {
    const auto got = read_span(at, end, reinterpret_cast<char*>(buffer + 1), window_bytes - 1);
    if (!got) return std::nullopt;
    starts += token_starts(buffer, *got + 1);
    buffer[0] = buffer[*got];
    at += *got;
  }
  return starts;
}

}  // namespace tooling
