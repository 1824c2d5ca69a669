// The longest sum chain (chain.hpp): each element, in order, extends the
// longest chain before it that ends at a value it may follow, found by a range
// maximum over the sorted distinct values.
#include "certified/sumchain/chain.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace certified {
namespace sumchain {
namespace {

// Range maximum of (chain length, position) over the sorted distinct values,
// bottom-up: leaf i at slots_[leaves + i]. Entries only rise. O(log d) per
// operation, 2d pairs of memory.
class BestEnding {
 public:
  using Entry = std::pair<std::int32_t, std::int32_t>;  // length, 0-based position; (0, -1) for none

  explicit BestEnding(std::size_t distinct) : leaves_(std::max<std::size_t>(distinct, 1)), slots_(2 * leaves_, {0, -1}) {}

  void raise(std::size_t leaf, Entry entry) {
    for (std::size_t at = leaf + leaves_; at >= 1; at /= 2) {
      if (slots_[at].first >= entry.first) break;
      slots_[at] = entry;
    }
  }

  // Over leaves lo .. hi - 1.
  Entry best(std::size_t lo, std::size_t hi) const {
    Entry result{0, -1};
    for (lo += leaves_, hi += leaves_; lo < hi; lo /= 2, hi /= 2) {
      if (lo & 1) result = std::max(result, slots_[lo++], by_length);
      if (hi & 1) result = std::max(result, slots_[--hi], by_length);
    }
    return result;
  }

 private:
  static bool by_length(const Entry& a, const Entry& b) { return a.first < b.first; }

  std::size_t leaves_;
  std::vector<Entry> slots_;
};

}  // namespace

// One longest chain, 0-based positions in increasing order. Every earlier
// element is a candidate partner: the element at position i extends the best
// chain ending at a value in [L - a_i, R - a_i] among positions before i.
std::vector<std::int32_t> longest_chain(std::int64_t L, std::int64_t R, const std::int64_t* values, std::size_t n) {
  std::vector<std::int64_t> sorted(values, values + n);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  const auto rank = [&](std::int64_t x) {
    return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
  };

  BestEnding tree(sorted.size());
  std::vector<std::int32_t> before(n, -1);
  BestEnding::Entry best{0, -1};
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t a = values[i];
    // In range by the input format, which rejects L - a or R - a beyond 64 bits.
    const std::int64_t low = L - a, high = R - a;
    BestEnding::Entry partner{0, -1};
    if (low <= high) {
      const std::size_t hi =
          static_cast<std::size_t>(std::upper_bound(sorted.begin(), sorted.end(), high) - sorted.begin());
      partner = tree.best(rank(low), hi);
    }
    before[i] = partner.second;
    const BestEnding::Entry here{partner.first + 1, static_cast<std::int32_t>(i)};
    tree.raise(rank(a), here);
    if (here.first > best.first) best = here;
  }
  std::vector<std::int32_t> chain;
  for (std::int32_t p = best.second; p != -1; p = before[static_cast<std::size_t>(p)]) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::vector<std::int32_t> longest_chain(std::int64_t L, std::int64_t R, const std::vector<std::int64_t>& values) {
  return longest_chain(L, R, values.data(), values.size());
}

}  // namespace sumchain
}  // namespace certified
