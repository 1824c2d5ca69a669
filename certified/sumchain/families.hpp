// Named families of sum chain instances, built from a seeded Rng. Shared by
// `gen` (one instance per call, possibly millions of values) and `stress`
// (many small ones).
//
// Every instance a family builds is inside every solver's format: n >= 0 with
// L - a and R - a inside signed 64 bits for every value a. A request that no
// instance of the family can satisfy throws std::invalid_argument with a
// message naming what is wrong, the one `gen` shows after its name.
//
//   random    values uniform in [min, max] (default [-10^9, 10^9]), bounds
//             L, R (default -10^8, 10^8)
//   equal     n copies of one value v drawn from [min, max]; L and R default
//             to 2v, so every pair of them qualifies
//   far-pair  n >= 1000, L = R = 0, every value 10^9 except -5 last and 5 at a
//             random position 500 or more places before it: the only pair
//             lies outside both of sumchain_window's windows of the last
//             element, so that solver prints 1 where the others print 2
//   extreme   bounds from the 64-bit edges with L <= R (given ones are kept)
//             and values at the ends of the range that keeps L - a and R - a
//             inside 64 bits, or partners of earlier values whose sums meet
//             the bounds
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "certified/rng.hpp"
#include "certified/sumchain/model.hpp"

namespace certified {
namespace sumchain {

struct Request {
  std::int64_t count = 0;
  std::optional<std::int64_t> lower_bound, upper_bound;  // L, R
  std::optional<std::int64_t> min_value, max_value;
};

// The names above, in that order.
const std::vector<std::string>& families();

// Where a family puts an instance as it makes it: its counts and bounds once,
// before any value, then the values in order, a piece at a time. Whatever a
// sink throws ends the family there.
class ValueSink {
 public:
  virtual ~ValueSink() = default;
  virtual void counts(std::size_t n, std::int64_t L, std::int64_t R) = 0;
  virtual void values(const std::int64_t* first, std::size_t count) = 0;
};

// One instance of `family` with request.count values, drawn from `rng`,
// handed to `sink` as it is made; every refusal comes before the counts. O(n)
// time; memory O(1), but for `extreme`, whose partners are drawn among all
// earlier values, which it keeps (8 bytes a value). Throws
// std::invalid_argument for n outside 0..2147483647, an unknown family, an
// option the family does not take (--L, --R, --min, --max for far-pair;
// --min, --max for extreme), far-pair with n below 1000, min above max, an
// equal value v whose 2v leaves 64 bits when L or R is left to it, or bounds
// and values whose differences leave 64 bits.
void make_instance(const std::string& family, const Request& request, Rng& rng, ValueSink& sink);

// The same instance held in memory (8 bytes a value), leaving `rng` where the
// other form leaves it.
Instance make_instance(const std::string& family, const Request& request, Rng& rng);

// True when L - a and R - a stay inside signed 64 bits for every value a; O(n).
bool within_format(const Instance& instance);

}  // namespace sumchain
}  // namespace certified
