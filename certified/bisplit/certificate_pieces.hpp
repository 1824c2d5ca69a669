// The certificate of certificate_json.hpp, byte for byte, made on several
// threads: for an instance whose edges are all at hand, split into many
// blocks, where one thread can neither split nor write the certificate (six
// bytes for every byte of edges, on a split into blocks of two edges) at the
// pace the edges are read.
//
// A block's evidence, its colouring in order of first mention and its cut's
// walk through the block's spanning forest, depends on the block's own edges
// and its cut edge alone: the splitter starts each block from roots of their
// own. So once the block starts are known (blocks.hpp's blocks_of, the same
// greedy cuts without evidence), the blocks are cut into pieces of
// contiguous blocks, about `piece_edges` edges each, and a splitter of its
// own, fed a piece's edges and the cut edge after them, hands over the very
// blocks the whole run would, each position shifted by the piece's first
// edge. Each piece's text is made on a pool (certified/parallel.hpp) and
// handed to the caller in order: the header (whose answer blocks_of gave),
// then every piece's blocks, then every piece's cuts, which are made again
// by splitting the piece a second time, so that no more than a window of
// pieces' text is held at once, never the whole certificate.
//
// Where pieces cannot help, the certificate is the one of split_of: with a
// loop, no edges, one thread, or a split whose blocks are too few or too
// large to share out (fewer than 4 pieces, or one of more than a quarter
// of the edges). Which it is shows in the first max(m / 16, 4 piece_edges)
// edges: with fewer than 16 blocks there, split_of is called at once, so
// that a split into few blocks costs that look beside split_of, no more;
// with more, blocks_of goes on from the last block start seen. The whole
// split's lists, when they are long (64K colouring pairs and walk entries
// or more), are written in parts of 16K entries on the pool too, a long
// colouring cut between two pairs, a window of parts' text held.
//
// Cost: O(n + m α(n)) for blocks_of on the calling thread, then
// O(m α(n) + size of the certificate) spread over the threads, the
// splitting done twice (once for the blocks, once for the cuts). Memory:
// the caller's edges, blocks_of's O(n), and for each piece made and not yet
// handed over its text and its splitter's tables (O(piece) where n is more
// than 4 piece_edges + 1024, else O(n)), for at most 2 threads + 2 pieces
// at once.
//
// Preconditions: as split_of's (n >= 0, every end within 0..n-1, fewer than
// 2^31 edges); threads >= 1, piece_edges >= 1.
//
// Errors: std::bad_alloc, and what `sink` throws; the bytes handed over
// before it stay a prefix of the certificate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "certified/bisplit/edge.hpp"
#include "certified/bisplit/splitter.hpp"

namespace certified {
namespace bisplit {

// Takes each run of the certificate's bytes in order.
using TextSink = std::function<void(const char* bytes, std::size_t size)>;

// Pieces of about this many edges, as write_certificate_in_pieces takes them
// by default: small enough for many pieces a thread and little text held,
// large enough that a piece's set-up costs nothing beside its edges.
constexpr std::size_t default_piece_edges = std::size_t{1} << 14;

// The certificate of the instance of n vertices and the m edges at `edges`
// into `sink`, on up to `threads` threads (the calling one among them).
void write_certificate_in_pieces(std::int32_t n, const Edge* edges, std::size_t m, unsigned threads,
                                 const TextSink& sink, std::size_t piece_edges = default_piece_edges);

// The same for edges pushed as they are read, none held where the split
// has few blocks: the first 4 piece_edges edges are split as
// they come (as split_of would) and kept; if they hold 16 blocks or more,
// the splitter is dropped and the rest are kept for the pieces, else the
// kept edges go and the splitter goes on with the rest, as if alone.
// Kept for the pieces, the rest's block starts are found on a thread of
// its own as the edges come (blocks.hpp's BlockFinder), where the table is
// set up for all m edges (`expected_edges` = m) and n is at most 4m + 1024,
// so that write() finds them known; else blocks_of finds them in write().
// Memory then: O(n) and the split, as split_of's; or the edges and what
// write_certificate_in_pieces needs. Exactly m edges in all, then write()
// once. `expected_edges`: a guess of the edges to come (m where they are
// sure to come), which only spares the tables growing.
class CertificateInPieces {
 public:
  CertificateInPieces(std::int32_t n, std::uint64_t m, unsigned threads, std::size_t expected_edges,
                      std::size_t piece_edges = default_piece_edges);
  ~CertificateInPieces();
  CertificateInPieces(const CertificateInPieces&) = delete;
  CertificateInPieces& operator=(const CertificateInPieces&) = delete;

  void push(const Edge* edges, std::size_t count);
  void write(const TextSink& sink);

 private:
  class Watch;
  class Behind;
  void decide();

  std::int32_t n_;
  std::size_t m_;
  unsigned threads_;
  std::size_t piece_edges_, first_look_;
  std::unique_ptr<Splitter> splitter_;
  std::unique_ptr<Watch> watch_;
  std::vector<Edge> edges_;
  std::unique_ptr<Behind> behind_;  // after edges_: it reads them until it ends
  bool looking_, in_pieces_ = false;
};

}  // namespace bisplit
}  // namespace certified
