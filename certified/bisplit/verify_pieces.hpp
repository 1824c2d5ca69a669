// The verifier's fast path for a block split certificate that is a regular
// file in the very layout `bisplit explain --json` writes: the file read in
// pieces, each piece parsed and verified on a thread of its own
// (certified/parallel.hpp), the pieces stitched in order. It says only
// "valid, with these counts" or "not sure" (std::nullopt); the caller then
// runs read_certificate and verify (verify.hpp) from the start, which give
// the exact verdict or message. So it names no fault, and it must never
// accept what they reject.
//
// What it accepts: exactly these bytes, with no space, member or order
// other than shown, every number 1 to 10 digits with no leading zero, and
// the file's last byte the line feed:
//
//   {"problem": "bisplit", "n": N, "m": M, "answer": A, "loops": [], "blocks": [
//   {"first": F, "last": L, "colouring": [[V, C], ...]}, ...], "cuts": [
//   {"edge": E, "walk": {"vertices": [V, ...], "edges": [E, ...]}}, ...]}\n
//
// (on one line, the blocks and the cuts each ", "-separated), with n >= 1,
// m >= 1 and n <= 4m + 1024, where the verifier's marks are a table by
// vertex number. Anything else, a read that fails, a file that changes size,
// a failed allocation or a thread that cannot be had, is "not sure".
//
// What it verifies, each check that verify.cpp makes of such a text:
//   - N and M are the instance's n and m;
//   - the blocks chain: the first starts at edge 1, each at the edge after
//     the last one of the block before it, the last ends at m; each has
//     first <= last <= m (so there are at most m blocks);
//   - each colouring: every vertex in 1..n, every colour 0 or 1, no vertex
//     twice, no more pairs than the ends of its block's edges; every edge of
//     the block has both ends coloured by it, in different colours (so no
//     edge is a loop, and "loops": [] names every loop there is);
//   - A is the count of blocks (so within 1..m), and the cuts number one
//     fewer;
//   - cut t (from 0): its edge is the first of block t + 1; its walk has as
//     many vertices as edges, an odd number, at most m, and all walks
//     together at most 2m; each walk edge lies in first of block t .. the
//     cut's edge, and walk edge i joins vertex i and vertex i + 1 (the last
//     one back to the first), either way round.
// Those are all of verify.cpp's checks that such a text can fail: the rest
// (syntax, keys given twice or missing, the problem's name, the loops) the
// layout settles.
//
// Why the pieces make one reading: piece k is the bytes from k * P to
// (k + 1) * P. A piece other than the first starts at the first place in its
// bytes that looks like the start of a block or a cut after another one
// (`]]}, {"first": ` or `]}}, {"edge": `, at its '{'); it has none, and is
// empty, when no such place lies in its bytes. Each piece parses from its
// start through to the first such place at or after its own end, or to the
// end of the file. In the stitch, every piece must start exactly where the
// one before ended and in the state that one ended in (before a block, or
// before a cut), and an empty piece must lie inside what an earlier piece
// parsed. So the pieces, when they are accepted, parsed the whole file once,
// in order, in one grammar, whatever the guessed places were. What spans
// pieces (the blocks' chain, the counts, a cut's block, the walks' total) is
// judged in the stitch, in order; a block's colouring and edges and a walk's
// edges are judged inside the one piece that holds them.
//
// Cost: the time of the text, spread over the threads, plus the block and
// walk edges of the instance once each. Memory: each thread's buffer of
// 256 KiB and its table of a mark per vertex (n bytes; the threads are as
// many as 1 GiB of tables allows, and a table's pages are taken only as
// its marks are written); 4 bytes a block and 16 a cut for the stitch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "certified/bisplit/edge.hpp"
#include "certified/bisplit/verify.hpp"

namespace certified {
namespace bisplit {

// The certificate read from `fd` (left open, and its offset unmoved: the
// text from that offset to the end of the file) against the instance of n
// vertices and the m `edges`, on up to `threads` threads (the calling one
// among them), in pieces of `piece_bytes` (0: chosen by the file's size and
// the threads). nullopt when not sure, as above; never throws.
std::optional<Verdict> verify_in_pieces(int fd, std::int64_t n, std::int64_t m, const std::vector<Edge>& edges,
                                        unsigned threads, std::size_t piece_bytes = 0);

}  // namespace bisplit
}  // namespace certified
