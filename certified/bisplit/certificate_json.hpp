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

#include "certified/bisplit/split.hpp"
#include "certified/bisplit/splitter.hpp"
#include "certified/json/certificate_writer.hpp"

namespace certified {
namespace bisplit {

// The pairs "[vertex, colour]" of a colouring, `count` of them, ", " between
// them, vertices 0-based (written from 1): by the million; a colour is 0 or
// 1. The output is asked for room for a run of pairs at a time, and what
// stands around the number is stored four bytes at once: ", [" with one byte
// more, which the digits then write over, and ", 0]" or ", 1]".
template <class Out>
void put_colouring(Out& out, const std::int32_t* vertices, const std::uint8_t* colours, std::size_t count) {
  constexpr std::size_t run = 256, most_bytes = 3 + json::most_digits + 4;
  for (std::size_t i = 0; i < count;) {
    const std::size_t stop = count - i < run ? count : i + run;
    char* p = out.room(run * most_bytes);
    for (; i < stop; ++i) {
      std::memcpy(p, ", [", 4);
      p += i > 0 ? 3 : 1;
      if (i == 0) p[-1] = '[';
      p = json::decimal(p, static_cast<std::uint32_t>(vertices[i]) + 1);
      const char after[4] = {',', ' ', static_cast<char>('0' + colours[i]), ']'};
      std::memcpy(p, after, 4);
      p += 4;
    }
    out.done(p);
  }
}

// The certificate of `split`, the split of an instance of n vertices and m
// edges, into `out`.
template <class Out>
void write_certificate(Out& out, std::int32_t n, std::size_t m, const Split& split) {
  using json::put;
  using json::put_integer;
  using json::put_numbers;
  put(out, "{\"problem\": \"bisplit\", \"n\": ");
  put_integer(out, n);
  put(out, ", \"m\": ");
  put_integer(out, m);
  put(out, ", \"answer\": ");
  if (split.loops.empty())
    put_integer(out, split.blocks.size());
  else
    put(out, "null");
  put(out, ", \"loops\": [");
  put_numbers(out, split.loops.data(), split.loops.size());
  put(out, "], \"blocks\": [");
  for (std::size_t b = 0; b < split.blocks.size(); ++b) {
    const Block& block = split.blocks[b];
    if (b > 0) put(out, ", ");
    put(out, "{\"first\": ");
    put_integer(out, block.first + 1);
    put(out, ", \"last\": ");
    put_integer(out, block.last + 1);
    put(out, ", \"colouring\": [");
    put_colouring(out, split.coloured.data() + block.colouring_begin, split.colour.data() + block.colouring_begin,
                  block.colouring_end - block.colouring_begin);
    put(out, "]}");
  }
  put(out, "], \"cuts\": [");
  for (std::size_t t = 0; t < split.cut_walks.size(); ++t) {
    const Walk walk = split.cut_walks[t];
    if (t > 0) put(out, ", ");
    put(out, "{\"edge\": ");
    put_integer(out, split.blocks[t + 1].first + 1);
    put(out, ", \"walk\": {\"vertices\": [");
    put_numbers(out, walk.vertices, walk.k);
    put(out, "], \"edges\": [");
    put_numbers(out, walk.edges, walk.k);
    put(out, "]}}");
  }
  put(out, "]}\n");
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

// Block `number` (from 1), as the splitter handed it over; positions below
// 2^32 - 1.
template <class Out>
void write_stream_block(Out& out, std::int64_t number, const ClosedBlock& block) {
  using json::put;
  using json::put_integer;
  put(out, "{\"block\": ");
  put_integer(out, number);
  put(out, ", \"first\": ");
  put_integer(out, block.first + 1);
  put(out, ", \"last\": ");
  put_integer(out, block.last + 1);
  put(out, ", \"colouring\": [");
  put_colouring(out, block.vertices, block.colours, block.coloured);
  if (!block.cut) {
    put(out, "], \"cut\": null}\n");
    return;
  }
  put(out, "], \"cut\": {\"edge\": ");
  put_integer(out, block.last + 2);
  put(out, ", \"walk\": {\"vertices\": [");
  json::put_numbers(out, block.walk_vertices, block.walk_length);
  put(out, "], \"edges\": [");
  json::put_numbers(out, block.walk_edges, block.walk_length);
  put(out, "]}}}\n");
}

// The loop at 0-based position `position`.
template <class Out>
void write_stream_loop(Out& out, std::int64_t position) {
  json::put(out, "{\"loop\": ");
  json::put_integer(out, position + 1);
  json::put(out, "}\n");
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
