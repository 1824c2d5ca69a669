/*
 * Builds the edge table by counting the tokens first, then letting the pieces store their vertices
 * straight into their final slots. Whenever the count falls short or a piece declines, control
 * drops to the sequential reader at the end.
 */
#include "edge_pieces.hpp"

#include <cstddef>

#include "certified/pages.hpp"

namespace tooling {

std::vector<bisplit::Edge> read_edges_in_pieces(platform::TokenReader& in,
                                                const bisplit::Counts<std::int32_t>& counts) {
  if (const auto cutting = cutting_for(in)) return read_edges_in_pieces(in, counts, *cutting);
  return bisplit::read_edges_lowered(in, counts);
}

std::vector<bisplit::Edge> read_edges_in_pieces(platform::TokenReader& in, const bisplit::Counts<std::int32_t>& counts,
                                                const Cutting& cutting) {
  // A zero or negative m stays out of here: cast to unsigned, a negative one would become a huge
  // count.
  if (counts.m > 0) {
    const auto wanted = 2 * static_cast<std::uint64_t>(counts.m);
    // Counted first, so that the table is taken only for edges the file
    // holds: a count beyond the data reads on below to its message.
    const auto pieces = TokenPieces::counted(in, cutting, wanted);
    if (pieces && pieces->tokens() >= wanted) {
      std::vector<bisplit::Edge> edges;
      certified::reserve_advised(edges, static_cast<std::size_t>(counts.m));
      touch_pages(edges.data(), static_cast<std::size_t>(counts.m) * sizeof(bisplit::Edge), cutting.threads);
      // Resizing comes after the page touching, which needs only the reserved room, and before the
      // parse, which assigns to existing elements.
      edges.resize(static_cast<std::size_t>(counts.m));
      bisplit::Edge* const table = edges.data();
      // A piece may begin or end in mid-edge, so token parity picks the half: first = 3 with four
      // vertices fills table[1].second, all of table[2], then table[3].first.
      const auto store = [table](std::uint64_t first, const std::int64_t* vertices, std::size_t count) {
        const auto lowered = [&](std::size_t k) { return static_cast<std::int32_t>(vertices[k] - 1); };
        std::uint64_t at = first;
        std::size_t k = 0;
        if (at % 2 == 1) table[at++ / 2].second = lowered(k++);
        for (; k + 1 < count; k += 2, at += 2) table[at / 2] = bisplit::Edge{lowered(k), lowered(k + 1)};
        if (k < count) table[at / 2].first = lowered(k);
      };
      // On false the partly filled table is dropped.
      const bool plain = pieces->parse<std::int32_t>(wanted, 1, counts.n, store);
      if (plain) return edges;
    }
  }
  return bisplit::read_edges_lowered(in, counts);
}

}  // namespace tooling
