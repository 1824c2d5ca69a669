// The token reader's own state and its scalar path: opening a descriptor
// (or standard input), refilling the buffer, what is left of a regular file,
// and the marking of a window's tokens eight bytes at a time in ordinary
// registers. The vector path is token_reader_avx2.cpp.
#include "token_reader.hpp"

#include "token_windows.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

TokenReader::TokenReader() : TokenReader(STDIN_FILENO, "standard input") {
  if (standard_input_was_closed()) fail("cannot read standard input: %s", std::strerror(EBADF));
}

TokenReader::TokenReader(int fd, const char* source, std::size_t buffer_bytes, Scanning scanning)
    : fd_(fd),
      source_(source),
      buffer_size_(std::max<std::size_t>(buffer_bytes, 1)),
      scanning_(scanning),
#if defined(__x86_64__)
      // The vector forms also use the bit instructions that come with AVX2.
      vector_(scanning == Scanning::vector && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
              __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")),
#endif
      buffer_(past_lead(new char[lead_bytes + buffer_size_ + window_bytes])) {
  // Bytes before and past the buffered ones are loaded with a token or a
  // window but masked off; the room for them is zeroed all the same, so that
  // no load meets a byte never written. Touching the whole buffer up front
  // would cost every short run its pages.
  std::memset(buffer_ - lead_bytes, 0, lead_bytes);
  std::memset(buffer_ + buffer_size_, 0, window_bytes);
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
    const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
    regular_file_ = offset >= 0;
    file_size_ = static_cast<std::uint64_t>(status.st_size);
    consumed_before_buffer_ = static_cast<std::uint64_t>(offset >= 0 ? offset : 0);
  }
  pos_ = end_ = buffer_;
}

TokenReader::~TokenReader() { delete[] (buffer_ - lead_bytes); }

std::optional<std::uint64_t> TokenReader::bytes_left() const {
  if (!regular_file_) return std::nullopt;
  const std::uint64_t consumed = consumed_before_buffer_ + static_cast<std::uint64_t>(pos_ - buffer_);
  return file_size_ > consumed ? file_size_ - consumed : 0;
}

inline TokenReader::ByteClasses TokenReader::classify_swar(const char* p) {
  constexpr std::uint64_t ones = 0x0101010101010101U, tops = 0x8080808080808080U, lows = 0x7f7f7f7f7f7f7f7fU;
  // The top bits of the eight bytes gathered into one byte, first byte lowest.
  const auto gather = [](std::uint64_t top_bits) { return ((top_bits >> 7) * 0x0102040810204080U) >> 56; };
  ByteClasses classes{0, 0, 0};
  for (std::size_t word_index = 0; word_index < window_bytes / 8; ++word_index) {
    std::uint64_t word;
    std::memcpy(&word, p + 8 * word_index, sizeof word);
    // Byte by byte on the low seven bits, each sum's top bit a comparison
    // (no carry crosses a byte); bytes of 0x80 and above are neither.
    const std::uint64_t low = word & lows;
    const std::uint64_t not_blank = ((low ^ ones * ' ') + lows) | (low ^ ones * ' ');
    const std::uint64_t at_least_tab = low + ones * (0x80 - '\t');
    const std::uint64_t above_cr = low + ones * (0x80 - '\r' - 1);
    const std::uint64_t at_least_zero = low + ones * (0x80 - '0');
    const std::uint64_t above_nine = low + ones * (0x80 - '9' - 1);
    const std::uint64_t not_minus = ((low ^ ones * '-') + lows) | (low ^ ones * '-');
    const std::uint64_t space = (~not_blank | (at_least_tab & ~above_cr)) & ~word & tops;
    const std::uint64_t minus = ~not_minus & ~word & tops;
    const std::uint64_t digit = at_least_zero & ~above_nine & ~word & tops;
    classes.space |= gather(space) << (8 * word_index);
    classes.minus |= gather(minus) << (8 * word_index);
    classes.other |= gather(~(space | minus | digit) & tops) << (8 * word_index);
  }
  return classes;
}

TokenReader::Cursor TokenReader::mark_tokens_swar(const char* pos) const { return mark_tokens_by(pos, classify_swar); }

bool TokenReader::refill() {
  if (at_end_) return false;
  consumed_before_buffer_ += static_cast<std::uint64_t>(end_ - buffer_);
  pos_ = end_ = buffer_;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_, buffer_size_);
    if (got > 0) {
      end_ = buffer_ + got;
      return true;
    }
    if (got == 0) {
      at_end_ = true;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Left non-blocking by whoever started us: wait until data or the end
      // of the input arrives.
      pollfd ready{fd_, POLLIN, 0};
      while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
      }
      continue;
    }
    fail("cannot read %s: %s", source_, std::strerror(errno));
  }
}

}  // namespace platform
