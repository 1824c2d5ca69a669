// The narrow parser of a stream's block lines, a piece of the file at a
// time: each line is found whole first (its line feed), then read from its
// bytes with that line feed as the stop of every scan, so that nothing is
// read past the line and no number runs on into another buffer.
#include "certified/bisplit/stream_lines.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "certified/parallel.hpp"

namespace certified {
namespace bisplit {
namespace {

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
  __attribute__((always_inline)) bool literal(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (p_[i] != text[i]) return false;
    p_ += text.size();
    return true;
  }

  // 1 to 18 digits, the first of them not 0: up to seven, the numbers of
  // any stream but a huge one, from one word.
  __attribute__((always_inline)) bool number(std::int64_t& value) {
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
  __attribute__((always_inline)) bool pair(std::int64_t& vertex, int& colour) {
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

// The line at `p`, its line feed at `feed`, into the piece, if it is plain
// and judged sound by what it holds alone; else false and the piece holds
// nothing of it.
bool take_line(const char* p, const char* feed, std::int64_t n, std::int64_t m, LinePiece& piece) {
  LineCursor at(p);
  StreamBlockLine line;
  if (!at.literal("{\"block\": ") || !at.number(line.block) || !at.literal(", \"first\": ") || !at.number(line.first) ||
      !at.literal(", \"last\": ") || !at.number(line.last) || !at.literal(", \"colouring\": ["))
    return false;
  if (line.first > line.last || line.last > m) return false;
  const std::size_t pairs_before = piece.pairs.size(), vertices_before = piece.walk_vertices.size(),
                    edges_before = piece.walk_edges.size();
  const auto undo = [&] {
    piece.pairs.resize(pairs_before);
    piece.walk_vertices.resize(vertices_before);
    piece.walk_edges.resize(edges_before);
    return false;
  };
  // The ends of the block's edges, the most a colouring may name.
  const auto most_pairs = static_cast<std::uint64_t>(2 * (line.last - line.first + 1));
  for (;;) {
    std::int64_t vertex;
    int colour;
    if (!at.pair(vertex, colour) || vertex > n || piece.pairs.size() - pairs_before == most_pairs) return undo();
    piece.pairs.push_back(static_cast<std::uint32_t>(vertex) * 2 + static_cast<std::uint32_t>(colour));
    if (at.literal("], \"cut\": ")) break;
    if (!at.literal(", ")) return undo();
  }
  if (at.literal("null")) {
    if (line.last != m) return undo();
  } else {
    if (!at.literal("{\"edge\": ") || !at.number(line.cut) || line.cut != line.last + 1 || line.cut > m ||
        !at.literal(", \"walk\": {\"vertices\": "))
      return undo();
    const auto most = static_cast<std::uint64_t>(m);
    std::uint64_t count = 0;
    if (!at.list([&](std::int64_t v) {
          piece.walk_vertices.push_back(v);
          return ++count <= most;
        }))
      return undo();
    count = 0;
    if (!at.literal(", \"edges\": ") || !at.list([&](std::int64_t e) {
          piece.walk_edges.push_back(e);
          return ++count <= most;
        }) ||
        !at.literal("}}"))
      return undo();
  }
  if (!at.literal("}") || at.position() != feed) return undo();
  line.pairs_end = piece.pairs.size();
  line.vertices_end = piece.walk_vertices.size();
  line.edges_end = piece.walk_edges.size();
  piece.lines.push_back(line);
  return true;
}

// For a wide line (read_wide_line), take_line's reading in two parts, kept
// apart from take_line itself, whose reading of the many short lines is
// compiled as one piece: the members before the colouring's pairs, up to
// the '[' of the first pair, judged by what they hold alone.
bool take_head(LineCursor& at, std::int64_t m, StreamBlockLine& line) {
  if (!at.literal("{\"block\": ") || !at.number(line.block) || !at.literal(", \"first\": ") || !at.number(line.first) ||
      !at.literal(", \"last\": ") || !at.number(line.last) || !at.literal(", \"colouring\": ["))
    return false;
  return line.first <= line.last && line.last <= m;
}

// The cut's value and the line's end, past the colouring's `], "cut": `,
// its walk into the piece (undone by the caller on false).
bool take_tail(LineCursor& at, const char* feed, std::int64_t m, StreamBlockLine& line, LinePiece& piece) {
  if (at.literal("null")) {
    if (line.last != m) return false;
  } else {
    if (!at.literal("{\"edge\": ") || !at.number(line.cut) || line.cut != line.last + 1 || line.cut > m ||
        !at.literal(", \"walk\": {\"vertices\": "))
      return false;
    const auto most = static_cast<std::uint64_t>(m);
    std::uint64_t count = 0;
    if (!at.list([&](std::int64_t v) {
          piece.walk_vertices.push_back(v);
          return ++count <= most;
        }))
      return false;
    count = 0;
    if (!at.literal(", \"edges\": ") || !at.list([&](std::int64_t e) {
          piece.walk_edges.push_back(e);
          return ++count <= most;
        }) ||
        !at.literal("}}"))
      return false;
  }
  return at.literal("}") && at.position() == feed;
}

// Up to `count` bytes at `offset` into `out`, fewer only at the end of the
// file; false for a failing read.
bool read_at(int fd, std::uint64_t offset, char* out, std::size_t count, std::size_t& got) {
  got = 0;
  while (got < count) {
    const ssize_t r = ::pread(fd, out + got, count - got, static_cast<off_t>(offset + got));
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace

void read_stream_piece(int fd, std::uint64_t from, std::uint64_t begin, std::uint64_t end, std::int64_t n, std::int64_t m,
                       LinePiece& piece) {
  piece.lines.clear();
  piece.pairs.clear();
  piece.walk_vertices.clear();
  piece.walk_edges.clear();
  piece.stopped = false;
  piece.stop = 0;
  // From the byte before the range, whose line feed would start a line at
  // `begin`; a little past its end, where its last line most likely ends.
  const std::uint64_t start = begin > from ? begin - 1 : from;
  constexpr std::size_t slack = std::size_t{1} << 14;
  // Each thread's bytes kept from piece to piece: a fresh MiB each time
  // would be pages mapped, zeroed and unmapped again for every piece.
  thread_local std::vector<char> bytes;
  std::size_t held = 0;
  bool at_end = false, failed = false;
  // Reads on until `wanted` bytes are held or the file has ended.
  const auto hold = [&](std::size_t wanted) {
    if (held >= wanted || at_end || failed) return;
    if (bytes.size() < wanted + padding) bytes.resize(std::max(wanted + padding, 2 * bytes.size()));
    std::size_t got = 0;
    failed = !read_at(fd, start + held, bytes.data() + held, wanted - held, got);
    held += got;
    at_end = !failed && held < wanted;
  };
  hold(static_cast<std::size_t>(end - start) + slack);

  std::size_t line_start = 0;
  if (begin > from) {
    const std::size_t own = static_cast<std::size_t>(end - start) - 1;  // the range's bytes, from the one before it
    const void* feed = std::memchr(bytes.data(), '\n', std::min(own, held));
    // No line starts here (or the file has ended before, which the piece
    // before it, or the reading after the pieces, meets).
    if (!feed) return;
    line_start = static_cast<std::size_t>(static_cast<const char*>(feed) - bytes.data()) + 1;
  }
  while (start + line_start < end) {
    const char* feed = nullptr;
    for (std::size_t searched = line_start;;) {
      feed = static_cast<const char*>(std::memchr(bytes.data() + searched, '\n', held - searched));
      if (feed || at_end || failed || held - line_start > longest_line) break;
      searched = held;
      hold(held + std::max(slack, held - line_start));
    }
    const auto feed_at = feed ? static_cast<std::size_t>(feed - bytes.data()) : 0;
    if (!feed || feed_at - line_start >= longest_line ||
        !take_line(bytes.data() + line_start, bytes.data() + feed_at, n, m, piece)) {
      piece.stopped = true;
      piece.stop = start + line_start;
      return;
    }
    line_start = feed_at + 1;
    piece.lines.back().end = start + line_start;
  }
}

bool read_wide_line(int fd, std::uint64_t offset, std::int64_t n, std::int64_t m, unsigned threads,
                    std::uint64_t most_bytes, LinePiece& piece) {
  piece.lines.clear();
  piece.pairs.clear();
  piece.walk_vertices.clear();
  piece.walk_edges.clear();
  piece.stopped = false;
  piece.stop = 0;
  // The file mapped from the line on, as far as the longest line taken,
  // read where it lies: a copy of tens of MiB on one thread would cost
  // more than its parsing on several.
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (offset >= size) return false;
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t base = offset / page * page, span = std::min(size, offset + most_bytes) - base;
  void* const mapped = ::mmap(nullptr, span, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(base));
  if (mapped == MAP_FAILED) return false;
  struct Unmap {
    void* at;
    std::size_t bytes;
    ~Unmap() { ::munmap(at, bytes); }
  } unmap{mapped, static_cast<std::size_t>(span)};
  const char* const text = static_cast<const char*>(mapped) + (offset - base);
  const char* const stop = static_cast<const char*>(mapped) + span;
  const auto* const feed = static_cast<const char*>(std::memchr(text, '\n', static_cast<std::size_t>(stop - text)));
  // The cursor looks at `padding` bytes past the line feed: the file's own.
  if (!feed || static_cast<std::size_t>(stop - feed) <= padding) return false;
  LineCursor at(text);
  StreamBlockLine line;
  if (!take_head(at, m, line)) return false;
  // The colouring's pairs in byte ranges, each from the first `], [` at or
  // after its nominal start (the first from the colouring's first pair) to
  // the one after the next range's start, so that the ranges meet exactly
  // where a reading from the first pair would pass; a range that meets
  // anything else, or the colouring's end before its own, is in doubt.
  const char* const first_pair = at.position();
  const auto length = static_cast<std::size_t>(feed - first_pair);
  constexpr std::size_t range_bytes = std::size_t{1} << 18;
  const std::size_t ranges = std::max<std::size_t>(1, length / range_bytes);
  const auto nominal = [&](std::size_t i) { return i == ranges ? feed : first_pair + length / ranges * i; };
  // The first `], [` that starts at or after `from`.
  const auto between_after = [&](const char* from) -> const char* {
    const std::string_view rest(from, static_cast<std::size_t>(feed - from));
    const std::size_t at_between = rest.find("], [");
    return at_between == std::string_view::npos ? nullptr : from + at_between;
  };
  struct Range {
    std::vector<std::uint32_t> pairs;
    bool sound = true;
    const char* colouring_end = nullptr;  // past `], "cut": `, in the range that holds it
  };
  const auto parse = [&](std::size_t i) {
    Range range;
    const char* start = first_pair;
    if (i > 0) {
      const char* const own = between_after(nominal(i));
      if (!own || own >= nominal(i + 1)) return range;  // no range starts here
      start = own + 3;
    }
    const char* const next = i + 1 < ranges ? between_after(nominal(i + 1)) : nullptr;
    const char* const target = next ? next + 3 : nullptr;
    LineCursor cursor(start);
    // Room for the most pairs the bytes can hold (eight each at the least),
    // filled in place.
    range.pairs.resize(static_cast<std::size_t>((target ? target : feed) - start) / 8 + 1);
    std::size_t count = 0;
    const auto done = [&](bool sound) {
      range.pairs.resize(count);
      range.sound = sound;
      return std::move(range);
    };
    for (;;) {
      if (target && cursor.position() >= target) return done(cursor.position() == target);
      std::int64_t vertex;
      int colour;
      if (!cursor.pair(vertex, colour) || vertex > n || count == range.pairs.size()) break;
      range.pairs[count++] = static_cast<std::uint32_t>(vertex) * 2 + static_cast<std::uint32_t>(colour);
      if (cursor.literal("], \"cut\": ")) {
        if (target) break;
        range.colouring_end = cursor.position();
        return done(true);
      }
      if (!cursor.literal(", ")) break;
    }
    return done(false);
  };
  const char* colouring_end = nullptr;
  struct Doubt {};
  try {
    in_order(ranges, threads, 2 * std::size_t{threads}, parse, [&](std::size_t, Range range) {
      if (!range.sound || (colouring_end && !range.pairs.empty())) throw Doubt{};
      piece.pairs.insert(piece.pairs.end(), range.pairs.begin(), range.pairs.end());
      colouring_end = range.colouring_end;
    });
  } catch (const Doubt&) {
    return false;
  } catch (const std::system_error&) {
    return false;
  }
  const auto most_pairs = static_cast<std::uint64_t>(2 * (line.last - line.first + 1));
  if (!colouring_end || piece.pairs.size() > most_pairs) return false;
  LineCursor tail(colouring_end);
  if (!take_tail(tail, feed, m, line, piece)) return false;
  line.pairs_end = piece.pairs.size();
  line.vertices_end = piece.walk_vertices.size();
  line.edges_end = piece.walk_edges.size();
  line.end = offset + static_cast<std::uint64_t>(feed - text) + 1;
  piece.lines.push_back(line);
  return true;
}

}  // namespace bisplit
}  // namespace certified
