// The instance format of the sum chain: a count n, the bounds L and R, then n
// values. Every solver reads it through these functions; what differs between
// them (the width of n, the answer to a negative n, a fixed table or one sized
// by the data, a leading unused slot) stays at the call.
#pragma once

#include <cstdint>
#include <vector>

#include "token_reader.hpp"

namespace sumchain {

template <class Count>
struct Header {
  Count n;
  std::int64_t L;
  std::int64_t R;
};

// n in the solver's width, then L and R, always 64-bit.
template <class Count>
Header<Count> read_header(platform::TokenReader& in) {
  const Count n = in.read_scalar<Count>("n");
  const std::int64_t L = in.read_scalar<std::int64_t>("L");
  const std::int64_t R = in.read_scalar<std::int64_t>("R");
  return {n, L, R};
}

// Value `index` (from 0) of `count`. Its bound partners L - value and
// R - value are the ends of its value window, formed in 64-bit arithmetic by
// every solver; if either leaves the signed 64-bit range the instance is
// outside the problem's format.
inline std::int64_t checked_value(std::int64_t value, std::int64_t index, std::int64_t L, std::int64_t R) {
  std::int64_t partner;
  if (__builtin_sub_overflow(L, value, &partner))
    platform::fail("value %lld: L - value is outside the signed 64-bit range", static_cast<long long>(index + 1));
  if (__builtin_sub_overflow(R, value, &partner))
    platform::fail("value %lld: R - value is outside the signed 64-bit range", static_cast<long long>(index + 1));
  return value;
}

// The n values in input order into out[0 .. n), a table whose capacity the
// caller checked n against; n <= 0 reads none. Taken from the buffer in
// batches, with the same values and messages as reading them one by one.
template <class Count>
void read_values_into(platform::TokenReader& in, const Header<Count>& header, std::int64_t* out) {
  const std::int64_t n = header.n;
  platform::TokenBatch<std::int64_t> tokens(in);
  for (std::int64_t i = 0; i < n; ++i) out[i] = checked_value(tokens.next(n - i, "value", i, n), i, header.L, header.R);
}

// `leading` zero entries, then the n values in input order, n >= 0. The table
// grows with the values actually read, so a count beyond the data ends in the
// "input ended" rejection rather than in a huge allocation.
template <class Count>
std::vector<std::int64_t> read_values(platform::TokenReader& in, const Header<Count>& header, std::size_t leading) {
  return platform::collect<std::int64_t>(in, header.n, leading, 1, [&](std::int64_t* out, std::size_t most,
                                                                       std::int64_t first) {
    // As many plain tokens as the buffer holds, checked in order, or one
    // token by read_item: the same values and messages either way.
    std::size_t got = in.read_plain(out, most);
    if (got == 0) out[got++] = in.read_item<std::int64_t>("value", first, header.n);
    for (std::size_t k = 0; k < got; ++k)
      checked_value(out[k], first + static_cast<std::int64_t>(k), header.L, header.R);
    return got;
  });
}

}  // namespace sumchain
