// A block line too long for the pieces of stream_lines.cpp, read whole
// into memory by several threads, its colouring's pairs parsed in byte
// ranges on several threads by the same narrow rules.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "certified/bisplit/stream_cursor.hpp"
#include "certified/bisplit/stream_lines.hpp"
#include "certified/pages.hpp"
#include "certified/parallel.hpp"

namespace certified {
namespace bisplit {
namespace {

// The line's members before its colouring's pairs, up to the '[' of the
// first pair, judged by what they hold alone, as take_line of
// stream_lines.cpp judges them.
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

// The line at `offset` of `fd`, up to `most_bytes` long, read into memory:
// its first byte at `bytes`, its line feed at `feed`, and `padding` bytes
// readable past it. False for a short read, no line feed, or no room.
bool read_line(int fd, std::uint64_t offset, std::uint64_t most_bytes, unsigned threads, char*& bytes,
               const char*& feed) {
  // The line read from `offset` on into memory, a window of blocks at a
  // time, each block by pread on a thread of its own, until the window
  // that holds its line feed: a copy of tens of MiB on one thread would
  // cost more than its parsing on several. Read, not mapped: a file cut
  // short meanwhile is then a short read, a doubt, and not a fault of the
  // whole run. The storage is only address space until read into.
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (offset >= size) return false;
  const std::uint64_t most = std::min(size - offset, most_bytes);
  // The room is kept for the next wide line on this thread, so that its
  // pages are read into again rather than fresh ones cleared for each line;
  // room refused is a doubt too, and the line is then read as any other.
  thread_local std::unique_ptr<char[]> kept;
  thread_local std::size_t kept_bytes = 0;
  const std::size_t needed = static_cast<std::size_t>(most) + padding + 1;
  if (kept_bytes < needed) {
    kept.reset();
    kept_bytes = 0;
    kept.reset(new (std::nothrow) char[needed]);
    if (!kept) return false;
    kept_bytes = needed;
    advise_huge_pages(kept.get(), needed);
  }
  bytes = kept.get();
  constexpr std::size_t block = std::size_t{4} << 20;
  // Block i of the window from `held`: read whole, and where its first line
  // feed lies (its size when it holds none); -1 for a short read.
  const auto read_block = [&](std::uint64_t from, std::size_t count) -> std::int64_t {
    char* into = bytes + from;
    for (std::size_t left = count; left > 0;) {
      const ssize_t got = ::pread(fd, into, left, static_cast<off_t>(offset + (into - bytes)));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return -1;
      into += got;
      left -= static_cast<std::size_t>(got);
    }
    const void* const at = std::memchr(bytes + from, '\n', count);
    return at ? static_cast<const char*>(at) - (bytes + from) : static_cast<std::int64_t>(count);
  };
  std::uint64_t held = 0;
  feed = nullptr;
  try {
    while (!feed) {
      if (held >= most) return false;
      const std::uint64_t window = std::min<std::uint64_t>(most - held, std::uint64_t{block} * std::max(threads, 1U));
      const auto blocks = static_cast<std::size_t>((window + block - 1) / block);
      bool whole = true;
      in_order(
          blocks, threads, blocks,
          [&](std::size_t i) {
            const std::uint64_t from = held + std::uint64_t{block} * i;
            return read_block(from, static_cast<std::size_t>(std::min<std::uint64_t>(block, held + window - from)));
          },
          [&](std::size_t i, std::int64_t found) {
            if (found < 0) whole = false;
            const std::uint64_t from = held + std::uint64_t{block} * i;
            if (whole && !feed && static_cast<std::uint64_t>(found) < std::min<std::uint64_t>(block, held + window - from))
              feed = bytes + from + static_cast<std::uint64_t>(found);
          });
      if (!whole) return false;
      held += window;
    }
  } catch (const std::system_error&) {
    return false;
  }
  // The cursor looks at `padding` bytes past the line feed: the file's own
  // where they were read, zeros past them.
  std::memset(bytes + held, 0, padding + 1);
  return true;
}

}  // namespace

bool read_wide_line(int fd, std::uint64_t offset, std::int64_t n, std::int64_t m, unsigned threads,
                    std::uint64_t most_bytes, LinePiece& piece) {
  piece.clear();
  char* bytes = nullptr;
  const char* feed = nullptr;
  if (!read_line(fd, offset, most_bytes, threads, bytes, feed)) return false;
  const char* const text = bytes;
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
