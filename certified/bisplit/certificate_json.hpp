// The certificate of a block split as JSON, the one object that `bisplit
// explain --json` writes and verify.hpp reads: n, m, the answer (null when a
// loop leaves no split), the loops, the blocks with their colourings and the
// cuts with their odd closed walks, every vertex and edge numbered from 1, on
// one line with a line end. Written into any output of
// json/certificate_writer.hpp, so that the command and other programs give
// the same bytes.
//
// Cost: O(m + size of the certificate) time, no memory but the output's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "certified/bisplit/block_batch.hpp"
#include "certified/bisplit/split.hpp"
#include "certified/bisplit/splitter.hpp"
#include "certified/json/certificate_writer.hpp"

namespace certified {
namespace bisplit {

// The bytes a pair "[vertex, colour]" of a colouring takes at most, its
// ", " included.
constexpr std::size_t most_pair_bytes = 3 + json::most_digits + 4;

// The pairs "[vertex, colour]" of a colouring, `count` of them, ", " between
// them, vertices 0-based (written from 1), at `at` with room for count *
// most_pair_bytes; their end. A colour is 0 or 1. What stands around the
// number is stored four bytes at once: ", [" with one byte more, which the
// digits then write over, and ", 0]" or ", 1]".
CERTIFIED_INLINE char* colouring_at(char* at, const std::int32_t* vertices, const std::uint8_t* colours, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(at, ", [", 4);
    at += i > 0 ? 3 : 1;
    if (i == 0) at[-1] = '[';
    at = json::decimal(at, static_cast<std::uint32_t>(vertices[i]) + 1);
    const char after[4] = {',', ' ', static_cast<char>('0' + colours[i]), ']'};
    std::memcpy(at, after, 4);
    at += 4;
  }
  return at;
}

// The same into `out`, by the million: the output is asked for room for a
// run of pairs at a time.
template <class Out>
void put_colouring(Out& out, const std::int32_t* vertices, const std::uint8_t* colours, std::size_t count) {
  constexpr std::size_t run = 256;
  for (std::size_t i = 0; i < count;) {
    const std::size_t stop = count - i < run ? count : i + run;
    char* p = out.room(run * most_pair_bytes + 2);
    if (i > 0) p = json::literal_at(p, ", ");
    p = colouring_at(p, vertices + i, colours + i, stop - i);
    i = stop;
    out.done(p);
  }
}

// Blocks and walks of up to this many entries are written whole into one
// room of the output, through a local pointer: most blocks of a split into
// many are small, and a room asked for each piece cost more than its bytes.
constexpr std::size_t small_list = 64;

// A walk's object, {"vertices": [...], "edges": [...]}, its k vertices and
// edges 0-based in the tables: written at `p`, which has room for it, or
// into `out` piece by piece.
template <class EdgeNumber>
char* walk_at(char* p, const std::int32_t* vertices, const EdgeNumber* edges, std::size_t k) {
  p = json::literal_at(p, "{\"vertices\": [");
  p = json::numbers_at(p, vertices, k);
  p = json::literal_at(p, "], \"edges\": [");
  p = json::numbers_at(p, edges, k);
  return json::literal_at(p, "]}");
}

template <class Out, class EdgeNumber>
void put_walk(Out& out, const std::int32_t* vertices, const EdgeNumber* edges, std::size_t k) {
  json::put(out, "{\"vertices\": [");
  json::put_numbers(out, vertices, k);
  json::put(out, "], \"edges\": [");
  json::put_numbers(out, edges, k);
  json::put(out, "]}");
}

// What stands before a block's colouring and after it, for a colouring
// written in parts: ", " before the block unless it is the first of the
// list, its first and last edge (0-based), and the colouring's bracket.
template <class Out>
void put_block_open(Out& out, bool first_of_list, std::int64_t first, std::int64_t last) {
  using json::put;
  using json::put_integer;
  if (!first_of_list) put(out, ", ");
  put(out, "{\"first\": ");
  put_integer(out, first + 1);
  put(out, ", \"last\": ");
  put_integer(out, last + 1);
  put(out, ", \"colouring\": [");
}
template <class Out>
void put_block_close(Out& out) {
  json::put(out, "]}");
}

// A block of the "blocks" list: its first and last edge, 0-based, and its
// colouring, `count` vertices with their colours; ", " before it unless it
// is the first of the list. Positions below 2^32 - 1.
template <class Out>
void put_block_entry(Out& out, bool first_of_list, std::int64_t first, std::int64_t last, const std::int32_t* vertices,
                     const std::uint8_t* colours, std::size_t count) {
  if (count <= small_list) {
    char* p = out.room(64 + 2 * json::most_digits + small_list * most_pair_bytes);
    if (!first_of_list) p = json::literal_at(p, ", ");
    p = json::literal_at(p, "{\"first\": ");
    p = json::decimal(p, static_cast<std::uint32_t>(first) + 1);
    p = json::literal_at(p, ", \"last\": ");
    p = json::decimal(p, static_cast<std::uint32_t>(last) + 1);
    p = json::literal_at(p, ", \"colouring\": [");
    p = colouring_at(p, vertices, colours, count);
    out.done(json::literal_at(p, "]}"));
    return;
  }
  put_block_open(out, first_of_list, first, last);
  put_colouring(out, vertices, colours, count);
  put_block_close(out);
}

// Block `block` of `split`, ", " before it unless it is the first.
template <class Out>
void put_block(Out& out, const Split& split, std::size_t b) {
  const Block& block = split.blocks[b];
  put_block_entry(out, b == 0, block.first, block.last, split.coloured.data() + block.colouring_begin,
                  split.colour.data() + block.colouring_begin, block.colouring_end - block.colouring_begin);
}

// A cut of the "cuts" list: its edge `edge` (0-based) and its walk, ", "
// before it unless it is the first of the list.
template <class Out, class EdgeNumber>
void put_cut_entry(Out& out, bool first_of_list, std::int64_t edge, const std::int32_t* vertices,
                   const EdgeNumber* edges, std::size_t k) {
  if (k <= small_list) {
    char* p = out.room(64 + json::most_digits + 2 * small_list * json::most_list_bytes);
    if (!first_of_list) p = json::literal_at(p, ", ");
    p = json::literal_at(p, "{\"edge\": ");
    p = json::decimal(p, static_cast<std::uint32_t>(edge) + 1);
    p = json::literal_at(p, ", \"walk\": ");
    p = walk_at(p, vertices, edges, k);
    out.done(json::literal_at(p, "}"));
    return;
  }
  using json::put;
  if (!first_of_list) put(out, ", ");
  put(out, "{\"edge\": ");
  json::put_integer(out, edge + 1);
  put(out, ", \"walk\": ");
  put_walk(out, vertices, edges, k);
  put(out, "}");
}

// Cut `t` of `split`, its edge `edge` (0-based) and its walk, ", " before it
// unless it is the first.
template <class Out>
void put_cut(Out& out, std::size_t t, std::int32_t edge, const Walk& walk) {
  put_cut_entry(out, t == 0, edge, walk.vertices, walk.edges, walk.k);
}

// The certificate's text around its lists, for writers that make the lists
// in parts: up to the blocks' (the answer, or null when there is no split,
// and the loops), between the blocks and the cuts, and after the cuts.
template <class Out>
void put_certificate_head(Out& out, std::int32_t n, std::size_t m, bool split, std::size_t blocks,
                          const std::int32_t* loops, std::size_t loop_count) {
  using json::put;
  using json::put_integer;
  put(out, "{\"problem\": \"bisplit\", \"n\": ");
  put_integer(out, n);
  put(out, ", \"m\": ");
  put_integer(out, m);
  put(out, ", \"answer\": ");
  if (split)
    put_integer(out, blocks);
  else
    put(out, "null");
  put(out, ", \"loops\": [");
  json::put_numbers(out, loops, loop_count);
  put(out, "], \"blocks\": [");
}
template <class Out>
void put_certificate_middle(Out& out) {
  json::put(out, "], \"cuts\": [");
}
template <class Out>
void put_certificate_tail(Out& out) {
  json::put(out, "]}\n");
}

// The certificate of `split`, the split of an instance of n vertices and m
// edges, into `out`.
template <class Out>
void write_certificate(Out& out, std::int32_t n, std::size_t m, const Split& split) {
  put_certificate_head(out, n, m, split.loops.empty(), split.blocks.size(), split.loops.data(), split.loops.size());
  for (std::size_t b = 0; b < split.blocks.size(); ++b) put_block(out, split, b);
  put_certificate_middle(out);
  for (std::size_t t = 0; t < split.cut_walks.size(); ++t) put_cut(out, t, split.blocks[t + 1].first, split.cut_walks[t]);
  put_certificate_tail(out);
}

// The certificate as a stream of JSON lines, one fact a line, each line
// written the moment it is decided (the caller sends it on): the header, a
// line for each block the splitter hands over, with its colouring and the
// walk of its cut (null for the last block), a line for each loop, and, when
// the edges have ended, the answer. The pieces are those of the certificate
// above, byte for byte. A stream without its answer line is no complete
// certificate; the lines before it stay true.
//
//   {"problem": "bisplit", "n": 3, "m": 6}
//   {"block": 1, "first": 1, "last": 2, "colouring": [[1, 1], [2, 0], [3, 1]], "cut": {"edge": 3, "walk":
//     {"vertices": [3, 2, 1], "edges": [2, 1, 3]}}}                     (one line)
//   {"loop": 7}
//   {"answer": 3}        ({"answer": null} after a loop)
//
// Cost: O(size of the line) each.
template <class Out>
void write_stream_header(Out& out, std::int32_t n, std::int64_t m) {
  json::put(out, "{\"problem\": \"bisplit\", \"n\": ");
  json::put_integer(out, n);
  json::put(out, ", \"m\": ");
  json::put_integer(out, m);
  json::put(out, "}\n");
}

// A block's line in three parts, for a writer that makes its colouring in
// pieces: the head, up to the colouring's opening bracket; the pairs
// (put_colouring, ", " between two pieces of them); the tail, from the
// closing bracket on. Together they are write_stream_block's bytes.
template <class Out>
void write_stream_block_head(Out& out, std::int64_t number, const ClosedBlock& block) {
  json::put(out, "{\"block\": ");
  json::put_integer(out, number);
  json::put(out, ", \"first\": ");
  json::put_integer(out, block.first + 1);
  json::put(out, ", \"last\": ");
  json::put_integer(out, block.last + 1);
  json::put(out, ", \"colouring\": [");
}

template <class Out>
void write_stream_block_tail(Out& out, const ClosedBlock& block) {
  if (!block.cut) {
    json::put(out, "], \"cut\": null}\n");
    return;
  }
  json::put(out, "], \"cut\": {\"edge\": ");
  json::put_integer(out, block.last + 2);
  json::put(out, ", \"walk\": ");
  put_walk(out, block.walk_vertices, block.walk_edges, block.walk_length);
  json::put(out, "}}\n");
}

// Block `number` (from 1), as the splitter handed it over; positions below
// 2^32 - 1.
template <class Out>
void write_stream_block(Out& out, std::int64_t number, const ClosedBlock& block) {
  if (block.coloured <= small_list && block.walk_length <= small_list &&
      static_cast<std::uint64_t>(number) <= 0xffffffffU && block.last + 2 <= std::int64_t{0xffffffff}) {
    // A small block, as most of a split into many are: in one room.
    char* p = out.room(128 + 4 * json::most_digits + small_list * (most_pair_bytes + 2 * json::most_list_bytes));
    p = json::literal_at(p, "{\"block\": ");
    p = json::decimal(p, static_cast<std::uint32_t>(number));
    p = json::literal_at(p, ", \"first\": ");
    p = json::decimal(p, static_cast<std::uint32_t>(block.first + 1));
    p = json::literal_at(p, ", \"last\": ");
    p = json::decimal(p, static_cast<std::uint32_t>(block.last + 1));
    p = json::literal_at(p, ", \"colouring\": [");
    p = colouring_at(p, block.vertices, block.colours, block.coloured);
    if (!block.cut) {
      out.done(json::literal_at(p, "], \"cut\": null}\n"));
      return;
    }
    p = json::literal_at(p, "], \"cut\": {\"edge\": ");
    p = json::decimal(p, static_cast<std::uint32_t>(block.last + 2));
    p = json::literal_at(p, ", \"walk\": ");
    p = walk_at(p, block.walk_vertices, block.walk_edges, block.walk_length);
    out.done(json::literal_at(p, "}}\n"));
    return;
  }
  write_stream_block_head(out, number, block);
  put_colouring(out, block.vertices, block.colours, block.coloured);
  write_stream_block_tail(out, block);
}

// The loop at 0-based position `position`.
template <class Out>
void write_stream_loop(Out& out, std::int64_t position) {
  json::put(out, "{\"loop\": ");
  json::put_integer(out, position + 1);
  json::put(out, "}\n");
}

// The lines of a batch of the stream's blocks and loops, in order.
template <class Out>
void write_stream_batch(Out& out, const BlockBatch& batch) {
  batch.for_each_block([&](std::int64_t number, const ClosedBlock& block) { write_stream_block(out, number, block); });
  for (const std::int64_t position : batch.loops) write_stream_loop(out, position);
}

// The last line: the number of blocks, or null when a loop left no split.
template <class Out>
void write_stream_answer(Out& out, bool looped, std::int64_t blocks) {
  json::put(out, "{\"answer\": ");
  if (looped)
    json::put(out, "null");
  else
    json::put_integer(out, blocks);
  json::put(out, "}\n");
}

}  // namespace bisplit
}  // namespace certified
