#include "value_pieces.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "certified/pages.hpp"

namespace tooling {
namespace {

// The values v whose bound partners L - v and R - v both lie in the signed
// 64-bit range: L - v is at least its least value where v is at most
// L + 2^63, and at most its largest where v is at least L - (2^63 - 1).
struct Values {
  std::int64_t low;
  std::int64_t high;
};

Values partnered_values(std::int64_t L, std::int64_t R) {
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min(), most = std::numeric_limits<std::int64_t>::max();
  const std::int64_t larger = std::max(L, R), smaller = std::min(L, R);
  std::int64_t low;
  if (__builtin_sub_overflow(larger, most, &low)) low = least;
  // smaller + 2^63, which exceeds the range unless smaller is negative.
  const std::int64_t high = smaller < 0 ? smaller - least : most;
  return {low, high};
}

}  // namespace

std::vector<std::int64_t> read_values_in_pieces(platform::TokenReader& in, const sumchain::Header<std::int32_t>& header,
                                                std::size_t leading) {
  if (const auto cutting = cutting_for(in)) return read_values_in_pieces(in, header, leading, *cutting);
  return sumchain::read_values(in, header, leading);
}

std::vector<std::int64_t> read_values_in_pieces(platform::TokenReader& in, const sumchain::Header<std::int32_t>& header,
                                                std::size_t leading, const Cutting& cutting) {
  if (header.n > 0) {
    const auto wanted = static_cast<std::uint64_t>(header.n);
    // Counted first, so that the table is taken only for values the file
    // holds: a count beyond the data reads on below to its message.
    const auto pieces = TokenPieces::counted(in, cutting, wanted);
    if (pieces && pieces->tokens() >= wanted) {
      const std::size_t size = leading + static_cast<std::size_t>(wanted);
      std::vector<std::int64_t> values;
      certified::reserve_advised(values, size);
      touch_pages(values.data(), size * sizeof(std::int64_t), cutting.threads);
      values.resize(size);
      std::int64_t* const table = values.data() + leading;
      const auto store = [table](std::uint64_t first, const std::int64_t* run, std::size_t count) {
        std::memcpy(table + first, run, count * sizeof *run);
      };
      const Values bounds = partnered_values(header.L, header.R);
      if (pieces->parse<std::int64_t>(wanted, bounds.low, bounds.high, store)) return values;
    }
  }
  return sumchain::read_values(in, header, leading);
}

}  // namespace tooling
