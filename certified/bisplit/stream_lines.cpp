// The narrow parser of a stream's block lines, a piece of the file at a
// time: each line is found whole first (its line feed), then read from its
// bytes with that line feed as the stop of every scan, so that nothing is
// read past the line and no number runs on into another buffer.
#include "certified/bisplit/stream_lines.hpp"
#include "certified/bisplit/stream_cursor.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace certified {
namespace bisplit {
namespace {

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
  piece.clear();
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
    // No line feed within longest_line of the line's start, where the file
    // goes on and was read.
    const bool too_long = feed ? feed_at - line_start >= longest_line : !at_end && !failed;
    if (!feed || too_long || !take_line(bytes.data() + line_start, bytes.data() + feed_at, n, m, piece)) {
      piece.stopped = true;
      piece.too_long = too_long;
      piece.stop = start + line_start;
      return;
    }
    line_start = feed_at + 1;
    piece.lines.back().end = start + line_start;
  }
}

}  // namespace bisplit
}  // namespace certified
