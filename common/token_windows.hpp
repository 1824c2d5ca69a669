// Internal to the token reader (token_reader.cpp, token_reader_avx2.cpp):
// the marking of a window's tokens, shared by its scalar and vector forms,
// each of which has it inlined with its own classify.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "token_reader.hpp"

namespace platform {

// mark_tokens with the given classify, inlined into each of the two forms
// (token_reader.cpp, token_reader_avx2.cpp) so that the AVX2 one runs
// without a call per window.
template <class Classify>
__attribute__((always_inline)) inline TokenReader::Cursor TokenReader::mark_tokens_by(const char* pos,
                                                                                      Classify classify) const {
  for (;;) {
    const auto available = static_cast<std::size_t>(end_ - pos);
    if (available == 0) return {pos, nullptr, 0, 0, 0, false};
    const std::uint64_t inside = available >= window_bytes ? ~std::uint64_t{0} : (std::uint64_t{1} << available) - 1;
    const ByteClasses classes = classify(pos);
    const std::uint64_t space = classes.space & inside;
    // The byte before the window is whitespace or there is none: a token
    // may start at its first byte, none ends there.
    const std::uint64_t starts = ~space & ((space << 1) | 1) & inside;
    const std::uint64_t terminators = space & (~space << 1);
    if (starts == 0) {
      pos += std::min(available, window_bytes);
      continue;
    }
    if (terminators == 0) {
      // One token reaches past the window: a window from its start may hold it.
      const int first = __builtin_ctzll(starts);
      if (first == 0) return {pos, nullptr, 0, 0, 0, false};
      pos += first;
      continue;
    }
    // Well formed: nothing but digits, whitespace and a '-' that begins a
    // token and is followed by no whitespace.
    const std::uint64_t minus = classes.minus & inside;
    const bool well_formed = ((classes.other & inside) | (minus & ~starts) | ((minus << 1) & space)) == 0;
    return {pos, pos, starts, terminators, minus, well_formed};
  }
}

}  // namespace platform
