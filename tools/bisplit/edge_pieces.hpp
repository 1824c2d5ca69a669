// The edges of an instance read on several threads where it is a regular
// file: read_edges_lowered's table, built from the rest of the file in
// pieces (tools/token_pieces.hpp), with read_edges_lowered itself, from
// where the reader stands, wherever a piece is not sure. Either way the same
// vector, or the same message and status, as read_edges_lowered gives on
// every input.
#pragma once

#include <cstdint>
#include <vector>

#include "edge_input.hpp"
#include "token_pieces.hpp"
#include "token_reader.hpp"

namespace tooling {

// After read_counts on `in`: all m edges of vertices 1..n, lowered to
// 0..n-1, in input order. On success `in` is left where read_counts left
// it (the edges were read past it), so nothing is to be read through it
// after them; where it read them itself, it stands after the m-th edge.
// The cutting is cutting_for(in)'s, or one reader where that gives none.
std::vector<bisplit::Edge> read_edges_in_pieces(platform::TokenReader& in,
                                                const bisplit::Counts<std::int32_t>& counts);

// The same in pieces as `cutting` says, whatever the file's size and the
// processors (tests cut tiny files into tiny pieces).
std::vector<bisplit::Edge> read_edges_in_pieces(platform::TokenReader& in, const bisplit::Counts<std::int32_t>& counts,
                                                const Cutting& cutting);

}  // namespace tooling
