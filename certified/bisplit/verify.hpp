// The verifier of a block split certificate, as `bisplit explain --json`
// writes it, against its instance. It trusts no solver and shares nothing with
// split.hpp but the instance's type (edge.hpp), so that it can vouch for what
// that computes; its JSON is json/certificate_reader.hpp's.
//
// What it verifies: n and m are the instance's. With loops in the instance,
// `loops` names every one of them, in order, the answer is null and no block
// or cut is given: no split exists. Without, the answer counts the blocks,
// the blocks cover edges 1..m in order, each block's colouring gives every
// vertex of its edges one colour of 0 and 1 with the two ends of each edge
// apart, and each of the blocks - 1 cuts, at the first edge of the next
// block, carries an odd closed walk over edges from the first of its block to
// that one: no block of any split holds them all, so the count is the fewest.
//
// What is judged as it is read, against the instance, which is read first:
// n and m; the answer's form (null exactly with loops) and range; each loop
// as it is named, and the loops left out once the list ends; each block as
// it ends: its range against the blocks before it, each coloured pair's
// vertex and colour and a vertex named twice as its second pair arrives,
// and then every edge of the block against its colouring; and the length of
// every list, which ends the run at the first element that no valid
// certificate of the instance holds: a block or a cut where loops leave no
// split, more than m blocks, m - 1 cuts, more pairs in one colouring than the ends of its
// block's edges (2m when its range is not yet known), m edges or vertices in
// one walk, 2m in all walks. Once the blocks have ended, the edges after the
// last one, and each cut after them as it ends. The rest (the count, and the
// cuts given before the blocks) needs the whole certificate and is verified
// after its end.
//
// Cost: O(size of the certificate + n + m) time; beyond the instance, O(n)
// memory for a mark per vertex (or, when n is far beyond the vertex numbers
// that the edges name, a log factor on their number and nothing by n), 16
// bytes a block, and the walks only of cuts given before the blocks; no
// colouring is kept.
//
// check_stream verifies the stream that `bisplit explain --stream` writes,
// one line a block, reading the instance's edges as its lines need them:
// memory O(n) and the longest walk (and, for a stream file read in pieces,
// the few MiB of pieces in flight and, with an EdgeRange, a byte per vertex
// and the edges of its piece for each thread), never an edge of a finished
// block.
//
// Errors: certified::Invalid (invalid.hpp) naming the first violation, or the
// line and column of the first byte that cannot belong to a valid
// certificate; std::runtime_error for a certificate that cannot be read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "certified/bisplit/edge.hpp"
#include "certified/json/certificate_reader.hpp"

namespace certified {
namespace bisplit {

// Edges first..last, numbered from 1 as in the certificate.
struct CertificateBlock {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// A cut before `edge` and where its walk lies.
struct CertificateCut {
  std::int64_t edge = 0;
  std::size_t vertices_begin = 0, vertices_end = 0;  // into walk_vertices
  std::size_t edges_begin = 0, edges_end = 0;        // into walk_edges
};

// A table that grows by pieces of a fixed size and never moves what it holds:
// its storage follows what has been read, a piece at a time, and each entry
// is written once, where a doubling vector would copy it and touch twice the
// memory.
template <class T>
class Pieces {
 public:
  void push_back(const T& value) {
    if (size_ % piece == 0) {
      pieces_.emplace_back();
      pieces_.back().reserve(piece);
    }
    pieces_.back().push_back(value);
    ++size_;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return pieces_[i / piece][i % piece]; }

  // Calls run(i, entries, count) for the entries begin .. end - 1, in order,
  // one piece's part at a time: entries[0] is entry i, and `count` of them
  // follow it in memory.
  template <class Run>
  void runs(std::size_t begin, std::size_t end, Run run) const {
    while (begin < end) {
      const std::size_t offset = begin % piece;
      const std::size_t count = std::min(end - begin, piece - offset);
      run(begin, pieces_[begin / piece].data() + offset, count);
      begin += count;
    }
  }

 private:
  static constexpr std::size_t piece = (std::size_t{256} << 10) / sizeof(T);
  std::vector<std::vector<T>> pieces_;
  std::size_t size_ = 0;
};

// A certificate's fields as it gives them, every number as written, once
// read_certificate has judged what it judges as it reads.
struct Certificate {
  std::int64_t n = 0, m = 0;
  std::optional<std::int64_t> answer;
  std::size_t loops = 0;  // named, every one of the instance's
  Pieces<CertificateBlock> blocks;
  // The cuts read after the blocks were verified as they were read, the
  // first `cuts_verified` of them; the others are kept, for verify.
  std::size_t cuts_verified = 0;
  Pieces<CertificateCut> cuts;
  Pieces<std::int64_t> walk_vertices, walk_edges;
};

// The certificate that `text` holds, read to its end against the instance
// of n vertices and the m `edges` (as the solvers' reader reads them:
// bisplit/edge_input.hpp of the source tree, not installed with these headers):
// every field it defines with the type it must have, each required once,
// "problem" "bisplit", and what is said at the top to be judged as it is
// read, each check as soon as its value ends.
Certificate read_certificate(json::CertificateStream& text, std::int64_t n, std::int64_t m,
                             const std::vector<Edge>& edges);

// What a valid certificate shows, for the line that reports it: `loops` when
// no split exists (blocks and cuts 0), otherwise the fewest blocks and the
// cuts that force them; 0 blocks exactly when the instance has no edges.
struct Verdict {
  std::size_t loops = 0;
  std::size_t blocks = 0;
  std::size_t cuts = 0;
};

// Verifies what needs the whole of `certificate`, which read_certificate
// read against the instance of these `edges`: the answer against the count
// of blocks, the edges after the last block, the cuts and their walks.
Verdict verify(const std::vector<Edge>& edges, const Certificate& certificate);

// Where check_stream takes the instance's edges from, in order, lowered to
// 0 .. n-1: up to `most` (at least 1) into `out`, returning how many, at
// least one while any of the m is left; it is never asked beyond the m.
using EdgeSource = std::function<std::size_t(Edge* out, std::size_t most)>;

// Where the pieces of a stream take the instance's edges from: edges
// first .. first + count - 1 (from 1, all within 1..m), lowered to 0 .. n-1,
// into `out`, from any thread at any time, and only as the reader would give
// them with no fault (plain tokens, each vertex within 1..n); false, with
// `out` left as it may be, where it is not sure of that.
using EdgeRange = std::function<bool(std::int64_t first, std::size_t count, Edge* out)>;

// The stream `text` (a header line, a line per block or per loop, the
// answer's line), verified against the instance of n vertices and m edges
// that `edges` hands out, both read side by side as the lines need them;
// the first fault in reading order ends it, and a stream that ends before
// its answer's line is refused. `at_hand`, if given, hands out the next
// edges as `edges` would, but only those the reader already holds and would
// accept, none at all rather than a fault or a wait (0 is always an answer):
// what it gives is taken ahead of the lines' need.
//
// A stream that is a regular file has its plain block lines parsed in
// pieces on several threads (stream_lines.hpp) and judged in order here;
// the first line that is not plain, and all after it, are read as any
// other stream is, so that every verdict and message is the same.
//
// With `ranged` as well, each thread judges the lines of its piece itself,
// against the piece's edges that `ranged` gives (at most
// longest_piece_edges of them): every check of a line that needs nothing but
// the line and those edges, as read_line makes it (each vertex coloured
// once, every edge of the block against the colouring, the walk: as many
// vertices as edges, odd, within first .. cut, each edge joining its two
// vertices). A line found sound there is only stitched here (its number,
// its first edge against the line before, the walks' total), and the edges
// it holds are not read through `edges` unless a later line needs those
// after them, when they are read and passed over: they hold no fault. Any
// other line, one a thread had any doubt of included, is judged here as
// before, with the edges from `edges`, so a fault is named as ever.
Verdict check_stream(json::CertificateStream& text, std::int64_t n, std::int64_t m, const EdgeSource& edges,
                     const EdgeSource& at_hand = {}, const EdgeRange& ranged = {});

// The most edges of the instance a thread takes for one piece of a stream:
// a piece whose lines span more is judged on the calling thread.
constexpr std::size_t longest_piece_edges = std::size_t{1} << 20;

}  // namespace bisplit
}  // namespace certified
