// The values of an instance read on several threads where it is a regular
// file: read_values' table, built from the rest of the file in pieces
// (tools/token_pieces.hpp), with read_values itself, from where the reader
// stands, wherever a piece is not sure. Either way the same vector, or the
// same message and status, as read_values gives on every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "token_pieces.hpp"
#include "token_reader.hpp"
#include "value_input.hpp"

namespace tooling {

// After read_header on `in`: `leading` zero entries, then the n values in
// input order, each checked as checked_value checks it (n <= 0 reads none).
// On success `in` is left where read_header left it (the values were read
// past it); where it read them itself, it stands after the n-th value. The
// cutting is cutting_for(in)'s, or one reader where that gives none.
std::vector<std::int64_t> read_values_in_pieces(platform::TokenReader& in, const sumchain::Header<std::int32_t>& header,
                                                std::size_t leading);

// The same in pieces as `cutting` says, whatever the file's size and the
// processors (tests cut tiny files into tiny pieces).
std::vector<std::int64_t> read_values_in_pieces(platform::TokenReader& in, const sumchain::Header<std::int32_t>& header,
                                                std::size_t leading, const Cutting& cutting);

}  // namespace tooling
