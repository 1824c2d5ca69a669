/*
 * Writes instances as decimal text through a buffer in NumberWriter, which both EdgeWriter and
 * ValueWriter fill. Edges go one to a line and values all on one line, each after a line of
 * counts. Call counts first, then edges or values as often as needed, then finish, without which
 * buffered text may not reach the stream.
 */
#include "instance_text.hpp"

#include <algorithm>
#include <charconv>

namespace tooling {

void NumberWriter::flush() {
  if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, out_) != used_) throw WriteError();
  used_ = 0;
}

void NumberWriter::finish() {
  flush();
  // stdio buffers as well, so a full disk may show only at fflush; ferror also catches an earlier
  // failure on the stream.
  if (std::fflush(out_) != 0 || std::ferror(out_) != 0) throw WriteError();
}

void EdgeWriter::counts(int n, std::size_t m) {
  writer_.number(n);
  writer_.character(' ');
  writer_.number(m);
  writer_.character('\n');
}

void EdgeWriter::edges(const std::pair<int, int>* first, std::size_t count) {
  // Two ints of at most 11 characters and their two separators an edge.
  constexpr std::size_t widest = 24, piece = 4096;
  for (const auto* const last = first + count; first != last;) {
    const auto* const stop = first + std::min<std::size_t>(piece, static_cast<std::size_t>(last - first));
    // Room for the widest piece, 24 * 4096 = 98304 characters, is taken at once, so the inner loop
    // needs no bounds checks.
    char* out = writer_.room(widest * piece);
    for (; first != stop; ++first) {
      // -2147483648 takes exactly 11 characters, so to_chars cannot fail and its error code is not
      // read.
      out = std::to_chars(out, out + 11, first->first).ptr;
      *out++ = ' ';
      out = std::to_chars(out, out + 11, first->second).ptr;
      *out++ = '\n';
    }
    writer_.commit(out);
  }
}

void ValueWriter::counts(std::size_t n, std::int64_t L, std::int64_t R) {
  writer_.number(n);
  writer_.character(' ');
  writer_.number(L);
  writer_.character(' ');
  writer_.number(R);
  writer_.character('\n');
}

void ValueWriter::values(const std::int64_t* first, std::size_t count) {
  // A 64-bit value of at most 20 characters and its separator.
  constexpr std::size_t widest = 21, piece = 4096;
  for (const auto* const last = first + count; first != last;) {
    const auto* const stop = first + std::min<std::size_t>(piece, static_cast<std::size_t>(last - first));
    char* out = writer_.room(widest * piece);
    // first_ outlives the call, so the separators stay right across calls: 4 and 5, then 6, give
    // "4 5 6".
    if (first_) {
      out = std::to_chars(out, out + 20, *first++).ptr;
      first_ = false;
    }
    for (; first != stop; ++first) {
      *out++ = ' ';
      out = std::to_chars(out, out + 20, *first).ptr;
    }
    writer_.commit(out);
  }
}

void ValueWriter::finish() {
  writer_.character('\n');
  writer_.finish();
}

}  // namespace tooling
