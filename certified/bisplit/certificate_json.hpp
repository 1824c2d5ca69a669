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
#include "certified/json/certificate_writer.hpp"

namespace certified {
namespace bisplit {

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
    // "[vertex, colour]", by the million; a colour is 0 or 1. The output is
    // asked for room for a run of pairs at a time, and what stands around
    // the number is stored four bytes at once: ", [" with one byte more,
    // which the digits then write over, and ", 0]" or ", 1]".
    constexpr std::size_t run = 256, most_bytes = 3 + json::most_digits + 4;
    for (std::size_t i = block.colouring_begin; i < block.colouring_end;) {
      const std::size_t stop = block.colouring_end - i < run ? block.colouring_end : i + run;
      char* p = out.room(run * most_bytes);
      for (; i < stop; ++i) {
        std::memcpy(p, ", [", 4);
        p += i > block.colouring_begin ? 3 : 1;
        if (i == block.colouring_begin) p[-1] = '[';
        p = json::decimal(p, static_cast<std::uint32_t>(split.coloured[i]) + 1);
        const char after[4] = {',', ' ', static_cast<char>('0' + split.colour[i]), ']'};
        std::memcpy(p, after, 4);
        p += 4;
      }
      out.done(p);
    }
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

}  // namespace bisplit
}  // namespace certified
