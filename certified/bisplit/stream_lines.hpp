// The block lines of a block split stream (`bisplit explain --stream`) read
// a piece of the file at a time, apart from the verifier's own reading, so
// that several threads can take pieces side by side: a narrow parser of the
// one layout explain writes, into a compact form that the verifier then
// judges against the instance in order (verify.cpp, check_stream).
//
// What it takes: a line that is exactly
//
//   {"block": B, "first": F, "last": L, "colouring": [[V, C], ...], "cut": CUT}\n
//
// with CUT `null` or {"edge": E, "walk": {"vertices": [..], "edges": [..]}},
// every number a run of 1 to 18 digits without a leading zero (a colour 0
// or 1), one space after each comma and colon, at least one element in each
// list, and no more than `longest_line` bytes. Of its values it judges what
// needs nothing but the line and the instance's n and m: 1 <= F <= L <= m,
// each vertex within 1..n, no more pairs than the 2(L - F + 1) ends of the
// block's edges, the cut at L + 1 and within m, or L = m without a cut, each
// walk list at most m long.
//
// Why that is sound: what it takes is JSON that the verifier's own reader
// reads to the same values without a fault of its own, so that the only
// faults such a line can hold are those that need more than the line (the
// block's number and first edge against the lines before it, a vertex
// coloured twice, the instance's edges, the walk's closing); the verifier
// judges those itself, with the messages of its sequential reading. Any
// other line, whatever it holds (a loop, the answer, other spacing, an
// added member, a fault), stops the piece there: it and everything after it
// are left to the verifier's sequential reading, which names the first
// fault exactly as it always has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace certified {
namespace bisplit {

// One block line, its lists as ranges of the piece's tables: those of line k
// run from the ends of line k - 1 (from 0 for the first line) to its own.
struct StreamBlockLine {
  std::int64_t block = 0, first = 0, last = 0;
  std::int64_t cut = 0;  // the cut's edge, 0 for `null`
  std::size_t pairs_end = 0, vertices_end = 0, edges_end = 0;
  std::uint64_t end = 0;  // the offset just past the line's line feed
};

// The lines that start in one byte range of the file, taken in order up to
// the first that is not a plain block line (`stopped`, at `stop`, the
// offset of its first byte; `too_long` when that line is longer than
// `longest_line`, which read_wide_line may take).
struct LinePiece {
  std::vector<StreamBlockLine> lines;
  std::vector<std::uint32_t> pairs;                       // vertex * 2 + colour
  std::vector<std::int64_t> walk_vertices, walk_edges;
  bool stopped = false, too_long = false;
  std::uint64_t stop = 0;

  // Empty, its tables' storage kept.
  void clear() {
    lines.clear();
    pairs.clear();
    walk_vertices.clear();
    walk_edges.clear();
    stopped = too_long = false;
    stop = 0;
  }
};

// The most bytes of a line taken in a piece: a longer one (a block of
// several thousand edges) is left to the sequential reading.
constexpr std::size_t longest_line = std::size_t{1} << 20;

// Into `piece`, whose tables are emptied first (their storage kept, so that
// a piece handed back is filled again without new pages): the lines of the
// regular file `fd` whose first byte lies in begin..end - 1,
// where `from` <= begin is the offset of the first line after the stream's
// header (the piece that starts there takes its first line at `from`; any
// other starts at the first line that begins in its range). Read with
// pread, so that pieces are read side by side. A failing read stops the
// piece, as any doubt does, and leaves it to the sequential reading, which
// reports it.
void read_stream_piece(int fd, std::uint64_t from, std::uint64_t begin, std::uint64_t end, std::int64_t n, std::int64_t m,
                       LinePiece& piece);

// The one line at `offset` of the regular file `fd`, however long (up to
// `most_bytes`), into `piece` (emptied first) as read_stream_piece takes a
// line, its colouring's pairs parsed in byte ranges on up to `threads`
// threads: for a block too wide for the pieces. False, the piece then
// holding nothing to judge, for any line that read_stream_piece would not
// take, or any doubt.
bool read_wide_line(int fd, std::uint64_t offset, std::int64_t n, std::int64_t m, unsigned threads,
                    std::uint64_t most_bytes, LinePiece& piece);

}  // namespace bisplit
}  // namespace certified
