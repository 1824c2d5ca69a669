// The longest sum chain of an instance with the chain itself, as `sumchain
// explain` shows it and verify.hpp verifies it: a subsequence of the values
// whose neighbouring elements sum to within [L, R], as long as any can be
// (empty exactly when there are no values).
//
// Cost: O(n log n) time, in practice one sort of n 64-bit keys by their
// bytes and about three cache lines a value in a range maximum over the d
// distinct values; O(n) memory: the keys, the window of each value (12 bytes),
// the range maximum (about 8/7 d entries of 8 bytes) and one earlier position
// per value.
//
// Preconditions: L - a and R - a within the signed 64-bit range for every
// value a, as the solvers' reader guarantees for what it reads
// (sumchain/value_input.hpp of the source tree, not installed with these
// headers), and fewer than 2^31 values.
//
// Errors: std::bad_alloc, and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace certified {
namespace sumchain {

// One longest chain of `values` under the bounds L and R, as said at the top:
// its 0-based positions in increasing order.
std::vector<std::int32_t> longest_chain(std::int64_t L, std::int64_t R, const std::vector<std::int64_t>& values);
// The same for the n values at `values`, read in place.
std::vector<std::int32_t> longest_chain(std::int64_t L, std::int64_t R, const std::int64_t* values, std::size_t n);

}  // namespace sumchain
}  // namespace certified
