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
// as it is named, and the loops left out once the list ends; each coloured
// pair's vertex and colour; and the length of every list, which ends the run
// at the first element that no valid certificate of the instance holds: a
// block or a cut where loops leave no split, more than m blocks, m - 1 cuts,
// n pairs in one colouring, m edges or vertices in one walk, 2m in all
// walks. The rest needs the whole certificate and is verified after its end.
//
// Cost: reading takes O(size of the certificate) time, its tables growing with
// what has been read, never by the size of the file; verifying takes
// O(n + m + size of the certificate) time and O(n) more memory, or, when n is
// far beyond the vertex numbers that the edges and the colourings name, a log
// factor on their number and nothing by n.
//
// Errors: certified::Invalid (invalid.hpp) naming the first violation, or the
// line and column of the first byte that cannot belong to a valid
// certificate; std::runtime_error for a certificate that cannot be read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "certified/bisplit/edge.hpp"
#include "certified/json/certificate_reader.hpp"

namespace certified {
namespace bisplit {

// Edges first..last, numbered from 1 as in the certificate, and where the
// block's colouring lies.
struct CertificateBlock {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::size_t colouring_begin = 0;  // into Certificate::colouring
  std::size_t colouring_end = 0;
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

// The (vertex, colour) entries of all colourings, in four bytes each: the
// certificate's largest table. A pair whose colour is 0 or 1 and whose
// vertex lies in 0 .. 2^31 - 2, as every pair explain writes does, is stored
// as vertex * 2 + colour, below 2^32 - 1; any other pair is stored as
// 2^32 - 1 and kept whole, with its index, in a list of its own, which is in
// the order of the indices and searched by halving.
class Colouring {
 public:
  static constexpr std::uint32_t other = ~std::uint32_t{0};

  void push_back(std::int64_t vertex, std::int64_t colour) {
    if ((colour == 0 || colour == 1) && vertex >= 0 && vertex < most_vertex) {
      packed_.push_back(static_cast<std::uint32_t>(vertex * 2 + colour));
      return;
    }
    other_.push_back({packed_.size(), {vertex, colour}});
    packed_.push_back(other);
  }
  std::size_t size() const { return packed_.size(); }
  std::pair<std::int64_t, std::int64_t> operator[](std::size_t i) const {
    const std::uint32_t entry = packed_[i];
    if (entry == other)
      return std::lower_bound(other_.begin(), other_.end(), i, [](const auto& kept, std::size_t index) {
               return kept.first < index;
             })->second;
    return {entry / 2, entry % 2};
  }
  // The stored entries, as Pieces::runs hands them out: vertex * 2 + colour,
  // or `other` for an entry that only operator[] gives whole.
  template <class Run>
  void packed_runs(std::size_t begin, std::size_t end, Run run) const {
    packed_.runs(begin, end, run);
  }

 private:
  static constexpr std::int64_t most_vertex = (std::int64_t{1} << 31) - 1;
  Pieces<std::uint32_t> packed_;
  std::vector<std::pair<std::size_t, std::pair<std::int64_t, std::int64_t>>> other_;
};

// A certificate's fields as it gives them, every number as written, once
// read_certificate has judged what it judges as it reads.
struct Certificate {
  std::int64_t n = 0, m = 0;
  std::optional<std::int64_t> answer;
  std::vector<std::int64_t> loops;
  Pieces<CertificateBlock> blocks;
  Colouring colouring;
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
// of blocks, the cover, the colourings, the cuts and their walks.
Verdict verify(const std::vector<Edge>& edges, const Certificate& certificate);

}  // namespace bisplit
}  // namespace certified
