// The text of explain, shared by both problems' writers: a buffer that goes
// to standard output in pieces, into which the certificate writers of the
// library (certified/json/certificate_writer.hpp) write their numbers
// straight, and how long lists are cut short. Header-only, so that every
// writer's loops over the buffer inline it.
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
  // For lists of many numbers, written straight into the buffer (the
  // output of the library's certificate writers): room()
  // gives at least `bytes` free bytes at its end, writing out what it holds
  // first when it has fewer, and done() takes in what was written there, up
  // to `end`.
  char* room(std::size_t bytes) {
    if (used_ + bytes > piece) flush();
    return buffer_.get() + used_;
  }
  void done(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
  // Bytes made elsewhere (a certificate's pieces, megabytes each): a run
  // as large as the buffer goes out from where it lies, not copied.
  void write(const char* data, std::size_t size) {
    if (used_ + size <= piece) {
      append(data, size);
      return;
    }
    flush();
    if (std::fwrite(data, 1, size, stdout) != size) platform::fail("cannot write standard output");
  }

  // Writes what is left; a failed write ends the run.
  void finish() {
    flush();
    if (std::fflush(stdout) != 0) platform::fail("cannot write standard output");
  }

 private:
  static constexpr std::size_t piece = std::size_t{1} << 16;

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

// Long lists stop after this many items, with a count of the rest.
constexpr std::size_t shown_blocks = 20;
constexpr std::size_t shown_items = 12;

inline void write_rest(Text& out, std::size_t total, std::size_t shown, const char* nouns) {
  if (total > shown) out << " ... (" << total - shown << " more " << nouns << ')';
}

}  // namespace tooling
