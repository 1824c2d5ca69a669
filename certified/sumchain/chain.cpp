// The longest sum chain (chain.hpp): each element, in order, extends the
// longest chain before it that ends at a value it may follow, found by a range
// maximum over the sorted distinct values.
//
// The chain chosen among equally long ones is fixed by the range maximum of a
// bottom-up binary tree over d leaves, slot d + r for the value of rank r: a
// window is split into the tree's dyadic pieces, visited from the bottom up,
// at each level the left piece before the right one; the first piece to hold
// a longer chain than those before it gives the partner, and a piece holds
// the earliest position of its longest chain. DyadicMaxima keeps that choice
// with fewer cache misses (below).
#include "certified/sumchain/chain.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace certified {
namespace sumchain {
namespace {

// One element's place among the sorted distinct values: its own rank and the
// ranks lo .. hi - 1 of the values in its window [L - a, R - a].
struct Step {
  std::uint32_t rank, lo, hi;
};

// `keys` in increasing order, when none has a bit set at `bits` or above:
// least significant byte first, a counting pass for each byte in which the
// keys differ. About two streams through the keys a byte, where a comparison
// sort pays a cache miss a level.
void sort_keys(std::vector<std::uint64_t>& keys, int bits) {
  constexpr int digit = 8;
  constexpr std::size_t buckets = std::size_t{1} << digit;
  const auto passes = static_cast<std::size_t>((bits + digit - 1) / digit);
  std::vector<std::size_t> count(passes * buckets, 0);
  for (const std::uint64_t key : keys)
    for (std::size_t pass = 0; pass < passes; ++pass) ++count[pass * buckets + ((key >> (digit * pass)) & (buckets - 1))];
  std::vector<std::uint64_t> other;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    std::size_t* next = count.data() + pass * buckets;
    if (std::count(next, next + buckets, keys.size()) == 1) continue;  // one byte for all
    for (std::size_t sum = 0, b = 0; b < buckets; ++b) sum += std::exchange(next[b], sum);
    other.resize(keys.size());
    for (const std::uint64_t key : keys) other[next[(key >> (digit * pass)) & (buckets - 1)]++] = key;
    keys.swap(other);
  }
}

// The steps of all n values in input order, and the number of distinct
// values. The values are read once, into a table of their own, so that
// nothing another thread does to them can lead out of bounds. Where the
// value's offset from the least and the position fit in 64 bits together,
// one key holds both, sorted by its bytes.
std::vector<Step> steps_of(std::int64_t L, std::int64_t R, const std::int64_t* values, std::size_t n,
                           std::size_t& distinct) {
  std::vector<std::uint64_t> keys(n);
  std::int64_t least = 0, greatest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t a = values[i];
    keys[i] = static_cast<std::uint64_t>(a);
    if (i == 0 || a < least) least = a;
    if (i == 0 || a > greatest) greatest = a;
  }
  const auto bits = [](std::uint64_t x) { return x == 0 ? 0 : 64 - __builtin_clzll(x); };
  const int position_bits = bits(n > 0 ? n - 1 : 0);
  const std::uint64_t span = static_cast<std::uint64_t>(greatest) - static_cast<std::uint64_t>(least);

  // The k-th value in sorted order and its position.
  std::vector<std::pair<std::int64_t, std::uint32_t>> pairs;
  const bool packed = bits(span) + position_bits <= 64;
  if (packed) {
    for (std::size_t i = 0; i < n; ++i)
      keys[i] = ((keys[i] - static_cast<std::uint64_t>(least)) << position_bits) | i;
    sort_keys(keys, bits(span) + position_bits);
  } else {
    pairs.resize(n);
    for (std::size_t i = 0; i < n; ++i) pairs[i] = {static_cast<std::int64_t>(keys[i]), static_cast<std::uint32_t>(i)};
    std::sort(pairs.begin(), pairs.end());
  }
  const std::uint64_t position_mask = position_bits == 0 ? 0 : ~std::uint64_t{0} >> (64 - position_bits);
  const auto sorted_value = [&](std::size_t k) {
    return packed ? static_cast<std::int64_t>((keys[k] >> position_bits) + static_cast<std::uint64_t>(least))
                  : pairs[k].first;
  };
  const auto sorted_position = [&](std::size_t k) {
    return packed ? static_cast<std::uint32_t>(keys[k] & position_mask) : pairs[k].second;
  };

  std::vector<std::int64_t> ranked;  // the distinct values, increasing
  for (std::size_t k = 0; k < n; ++k) {
    const std::int64_t a = sorted_value(k);
    if (ranked.empty() || ranked.back() != a) ranked.push_back(a);
  }
  distinct = ranked.size();

  // As the value rises its window falls: both ends move one way only.
  struct Window {
    std::uint32_t lo, hi;
  };
  std::vector<Window> windows(distinct);
  std::size_t lo = distinct, hi = distinct;
  for (std::size_t r = 0; r < distinct; ++r) {
    // In range by the input format, which rejects L - a or R - a beyond 64 bits.
    const std::int64_t low = L - ranked[r], high = R - ranked[r];
    while (lo > 0 && ranked[lo - 1] >= low) --lo;
    while (hi > 0 && ranked[hi - 1] > high) --hi;
    windows[r] = {static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(low <= high ? hi : lo)};
  }
  ranked = {};

  std::vector<Step> steps(n);
  std::uint32_t rank = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && sorted_value(k) != sorted_value(k - 1)) ++rank;
    steps[sorted_position(k)] = {rank, windows[rank].lo, windows[rank].hi};
  }
  return steps;
}

// Range maximum of (chain length, position) over d leaves, with the pieces
// and the order of the bottom-up binary tree said at the top: slot s = d + r
// for rank r, and the piece at level k numbered v covers the slots
// v * 2^k .. (v + 1) * 2^k - 1. Only every third level is stored, each in
// aligned blocks of 8 entries, so that a piece of level 3t + 1 or 3t + 2 is
// the maximum of 2 or 4 neighbours at level 3t in the same cache line: a
// query touches one line per side every three levels and a raise one line
// every three levels. An entry packs the length above the complement of the
// position, so that the larger entry is the longer chain, or at the same
// length the earlier position: a piece is the maximum of its entries.
// Entries only rise. O(log d) per operation, about 8/7 d entries of 8 bytes.
class DyadicMaxima {
 public:
  using Entry = std::uint64_t;  // length << 32 | ~position; 0 for none

  static Entry entry(std::uint32_t length, std::uint32_t position) {
    return Entry{length} << 32 | static_cast<std::uint32_t>(~position);
  }
  static std::uint32_t length_of(Entry e) { return static_cast<std::uint32_t>(e >> 32); }
  static std::int32_t position_of(Entry e) { return static_cast<std::int32_t>(~static_cast<std::uint32_t>(e)); }

  explicit DyadicMaxima(std::size_t distinct) : leaves_(std::max<std::size_t>(distinct, 1)) {
    // Level t holds the slots d >> 3t .. (2d - 1) >> 3t, from the block of 8
    // that holds the first; two spare blocks keep every read of a block inside.
    std::size_t total = 0;
    for (int shift = 0;; shift += 3) {
      const std::size_t first = (leaves_ >> shift) & ~std::size_t{7};
      const std::size_t last = (2 * leaves_ - 1) >> shift;
      first_.push_back(first);
      start_.push_back(total);
      total += (last - first + 16 + 7) & ~std::size_t{7};
      if (last == 0) break;
    }
    // Blocks on cache lines; a large tree on huge pages too.
    const std::size_t alignment = total * sizeof(Entry) >= 2 * huge_page ? huge_page : line;
    const std::size_t bytes = round_up(total * sizeof(Entry), alignment);
    storage_.reset(static_cast<Entry*>(std::aligned_alloc(alignment, bytes)));
    if (!storage_) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Every query and raise lands on a page of its own; fewer, larger pages
    // spare most of the address translation misses. Only advice.
    if (alignment == huge_page) ::madvise(storage_.get(), bytes, MADV_HUGEPAGE);
#endif
    std::fill_n(storage_.get(), bytes / sizeof(Entry), Entry{0});
    for (std::size_t t = 0; t < first_.size(); ++t) level_.push_back(storage_.get() + start_[t]);
  }

  // Where the three lowest levels keep `leaf`'s line and the lines of the
  // ends of leaves lo .. hi - 1, for asking for them ahead of their query and
  // raise: into lines[0 .. 9).
  void lines_of(std::size_t leaf, std::size_t lo, std::size_t hi, const Entry* lines[9]) const {
    const std::size_t a = leaf + leaves_, b = lo + leaves_, c = (hi > lo ? hi - 1 : lo) + leaves_;
    for (std::size_t t = 0; t < 3; ++t) {
      const std::size_t level = std::min(t, level_.size() - 1);
      lines[3 * t] = at(level, a >> 3 * level);
      lines[3 * t + 1] = at(level, b >> 3 * level);
      lines[3 * t + 2] = at(level, c >> 3 * level);
    }
  }

  void raise(std::size_t leaf, Entry e) {
    std::size_t slot = leaf + leaves_;
    for (std::size_t t = 0; t < level_.size(); ++t, slot >>= 3) {
      Entry& here = *at(t, slot);
      here = std::max(here, e);
    }
  }

  // Over leaves lo .. hi - 1, in the tree's order: see the top.
  Entry best(std::size_t lo, std::size_t hi) const {
    Entry result = 0;
    const auto offer = [&](Entry e) { result = length_of(e) > length_of(result) ? e : result; };
    lo += leaves_;
    hi += leaves_;
    std::size_t t = 0;
    // While a multiple of 8 lies between them, the three levels' pieces of
    // each side lie in one block, found from the low bits alone.
    for (; lo < hi && (lo + 7) >> 3 <= hi >> 3; ++t, lo = (lo + 7) >> 3, hi >>= 3) {
      const Entry* left = at(t, lo & ~std::size_t{7});
      const Entry* right = at(t, hi & ~std::size_t{7});
      const std::size_t c = lo & 7, e = hi & 7, c1 = (c + 1) >> 1, e1 = e >> 1;
      const auto when = [](std::size_t condition) { return ~Entry{0} * (condition & 1); };
      offer(left[c] & when(c));
      offer(right[(e - 1) & 7] & when(e));
      offer(std::max(left[(2 * c1) & 7], left[(2 * c1 + 1) & 7]) & when(c1));
      offer(std::max(right[(2 * e1 - 2) & 7], right[(2 * e1 - 1) & 7]) & when(e1));
      offer(std::max(std::max(left[4], left[5]), std::max(left[6], left[7])) & when(c - 1 < 4));
      offer(std::max(std::max(right[0], right[1]), std::max(right[2], right[3])) & when(e >> 2));
    }
    // Both ends in one block: its last pieces, level by level.
    for (std::size_t width = 1; lo < hi; width *= 2, lo >>= 1, hi >>= 1) {
      if (lo & 1) offer(span_max(t, lo++ * width, width));
      if (hi & 1) offer(span_max(t, --hi * width, width));
    }
    return result;
  }

 private:
  static constexpr std::size_t huge_page = std::size_t{1} << 21, line = 64;
  static std::size_t round_up(std::size_t x, std::size_t unit) { return (x + unit - 1) / unit * unit; }
  struct Free {
    void operator()(Entry* p) const { std::free(p); }
  };

  Entry* at(std::size_t t, std::size_t slot) const { return level_[t] + (slot - first_[t]); }
  Entry span_max(std::size_t t, std::size_t slot, std::size_t width) const {
    const Entry* p = at(t, slot);
    return *std::max_element(p, p + width);
  }

  std::size_t leaves_;
  std::vector<std::size_t> first_, start_;
  std::unique_ptr<Entry[], Free> storage_;
  std::vector<Entry*> level_;
};

// How far ahead of its query an element's lines are asked for: enough to
// cover a miss, few enough that they are still there.
constexpr std::size_t prefetch_distance = 16;

}  // namespace

// One longest chain, 0-based positions in increasing order. Every earlier
// element is a candidate partner: the element at position i extends the best
// chain ending at a value in [L - a_i, R - a_i] among positions before i.
std::vector<std::int32_t> longest_chain(std::int64_t L, std::int64_t R, const std::int64_t* values, std::size_t n) {
  std::size_t distinct = 0;
  const std::vector<Step> steps = steps_of(L, R, values, n, distinct);
  DyadicMaxima tree(distinct);
  std::vector<std::int32_t> before(n, -1);
  DyadicMaxima::Entry best = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + prefetch_distance < n) {
      const Step& ahead = steps[i + prefetch_distance];
      const DyadicMaxima::Entry* lines[9];
      tree.lines_of(ahead.rank, ahead.lo, ahead.hi, lines);
      for (const DyadicMaxima::Entry* line : lines) __builtin_prefetch(line);
    }
    const Step& step = steps[i];
    const DyadicMaxima::Entry partner = tree.best(step.lo, step.hi);
    before[i] = DyadicMaxima::position_of(partner);
    const DyadicMaxima::Entry here =
        DyadicMaxima::entry(DyadicMaxima::length_of(partner) + 1, static_cast<std::uint32_t>(i));
    tree.raise(step.rank, here);
    if (DyadicMaxima::length_of(here) > DyadicMaxima::length_of(best)) best = here;
  }
  std::vector<std::int32_t> chain;
  for (std::int32_t p = DyadicMaxima::position_of(best); p != -1; p = before[static_cast<std::size_t>(p)])
    chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::vector<std::int32_t> longest_chain(std::int64_t L, std::int64_t R, const std::vector<std::int64_t>& values) {
  return longest_chain(L, R, values.data(), values.size());
}

}  // namespace sumchain
}  // namespace certified
