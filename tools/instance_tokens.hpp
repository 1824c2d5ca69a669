// The tokens of an instance as compare reads them to find the differences the
// solvers are meant to have (stated.hpp), without holding the instance.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tooling::comparison {

// The instance's tokens, read as the solvers read them: whitespace-separated
// decimal integers, an optional sign, nothing after the last needed token.
// Read in pieces from the descriptor, from `start` on, and never whole: a
// large instance held here would be counted in every solver's peak.
class InstanceTokens {
 public:
  InstanceTokens(int fd, off_t start) : fd_(fd), offset_(start), buffer_(std::size_t{1} << 16) {}

  // The next token as a 64-bit integer, or a reason why there is none; `what`
  // names the token ("n", "edge 3") only when that reason is written.
  template <class Name>
  std::optional<std::int64_t> next(const Name& what, std::string& problem) {
    int c = peek();
    while (c >= 0 && is_space(static_cast<char>(c))) c = advance();
    if (c < 0) {
      problem = "the input ends before " + std::string(what());
      return std::nullopt;
    }
    token_.clear();
    while (c >= 0 && !is_space(static_cast<char>(c))) {
      if (token_.size() < 40) token_ += static_cast<char>(c);
      else too_long_ = true;
      c = advance();
    }
    const bool too_long = too_long_;
    too_long_ = false;
    std::size_t digits = 0;
    if (token_[0] == '+' && token_.size() > 1 && token_[1] != '-') ++digits;
    std::int64_t value = 0;
    const char* end = token_.data() + token_.size();
    const auto [stop, error] = std::from_chars(token_.data() + digits, end, value);
    if (too_long || error != std::errc() || stop != end) {
      problem = std::string(what()) + " is not a 64-bit integer";
      return std::nullopt;
    }
    return value;
  }

 private:
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

  // The byte at the reading position, -1 at the end of the file.
  int peek() {
    if (at_ == size_) {
      ssize_t got;
      do got = ::pread(fd_, buffer_.data(), buffer_.size(), offset_);
      while (got < 0 && errno == EINTR);
      if (got <= 0) return -1;
      offset_ += got;
      size_ = static_cast<std::size_t>(got);
      at_ = 0;
    }
    return static_cast<unsigned char>(buffer_[at_]);
  }
  int advance() {
    ++at_;
    return peek();
  }

  int fd_;
  off_t offset_;
  std::vector<char> buffer_;
  std::size_t at_ = 0, size_ = 0;
  std::string token_;
  bool too_long_ = false;
};

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

// What an error message calls a token: a fixed name, or one numbered.
struct Named {
  const char* name;
  std::int64_t number = 0;
  std::string operator()() const { return number == 0 ? name : name + (" " + std::to_string(number)); }
};

}  // namespace tooling::comparison
