// The certificate of a longest sum chain as JSON, the one object that
// `sumchain explain --json` writes and verify.hpp reads: n, L, R, the answer
// and the chain's positions, numbered from 1, on one line with a line end.
// Written into any output of json/certificate_writer.hpp, so that the command
// and other programs give the same bytes.
//
// Cost: O(length of the chain) time, no memory but the output's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "certified/json/certificate_writer.hpp"

namespace certified {
namespace sumchain {

// The certificate of `chain`, 0-based positions as longest_chain gives them,
// for an instance of n values and bounds L and R, into `out`.
template <class Out>
void write_certificate(Out& out, std::int64_t n, std::int64_t L, std::int64_t R, const std::int32_t* chain,
                       std::size_t length) {
  json::put(out, "{\"problem\": \"sumchain\", \"n\": ");
  json::put_integer(out, n);
  json::put(out, ", \"L\": ");
  json::put_integer(out, L);
  json::put(out, ", \"R\": ");
  json::put_integer(out, R);
  json::put(out, ", \"answer\": ");
  json::put_integer(out, length);
  json::put(out, ", \"chain\": [");
  json::put_numbers(out, chain, length);
  json::put(out, "]}\n");
}

}  // namespace sumchain
}  // namespace certified
