// The verifier of a sum chain certificate: its reading, which judges each
// value and each position of the chain against the instance as it ends, the
// checks of the whole chain, and the greatest chain length by its own method.
#include "certified/sumchain/verify.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "certified/invalid.hpp"

namespace certified {
namespace sumchain {
namespace {

using json::JsonReader;
using json::Path;
using json::root_path;

__extension__ using Wide = __int128;

std::string text_of(std::int64_t value) { return std::to_string(value); }

[[noreturn]] void violation(const std::string& what) { throw Invalid(what); }

}  // namespace

namespace {

// The sum of two 64-bit values, which may need 65 bits to print.
std::string wide_text(Wide sum) {
  const bool negative = sum < 0;
  Wide magnitude = negative ? -sum : sum;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude > 0);
  return (negative ? "-" : "") + digits;
}

}  // namespace

Certificate read_certificate(json::CertificateStream& text, std::int64_t n, std::int64_t L, std::int64_t R,
                             const std::vector<std::int64_t>& values) {
  JsonReader json(text);
  Certificate c;
  const auto same = [&](const char* name, std::int64_t given, std::int64_t instance) {
    if (given != instance)
      violation(std::string(name) + " is " + text_of(given) + " in the certificate but " + text_of(instance) +
                " in the instance");
  };
  // Each position as it ends: within 1..n, after the one before, and in
  // [L, R] with it; so the chain never holds more than n of them.
  const auto position = [&](std::int64_t p) {
    const auto name = [&] { return "chain position " + text_of(static_cast<std::int64_t>(c.chain.size() + 1)); };
    if (p < 1 || p > n) violation(name() + ": " + text_of(p) + " is outside 1.." + text_of(n));
    if (!c.chain.empty()) {
      const std::int64_t q = c.chain.back();
      if (p <= q) violation(name() + ": " + text_of(p) + " does not come after " + text_of(q));
      const std::int64_t a = values[static_cast<std::size_t>(q - 1)], b = values[static_cast<std::size_t>(p - 1)];
      const Wide sum = Wide{a} + b;
      if (sum < L || sum > R)
        violation(name() + ": values " + text_of(a) + " (position " + text_of(q) + ") and " + text_of(b) +
                  " (position " + text_of(p) + ") sum to " + wide_text(sum) + ", outside [" + text_of(L) + ", " +
                  text_of(R) + "]");
    }
    c.chain.push_back(p);
  };
  json::read_certificate(json, {"problem", "n", "L", "R", "answer", "chain"}, [&](const std::string& key) {
    if (key == "problem") {
      json::require_problem(json, "sumchain");
    } else if (key == "n") {
      c.n = json.integer(root_path.member("n"));
      same("n", c.n, n);
    } else if (key == "L") {
      c.L = json.integer(root_path.member("L"));
      same("L", c.L, L);
    } else if (key == "R") {
      c.R = json.integer(root_path.member("R"));
      same("R", c.R, R);
    } else if (key == "answer") {
      // A chain holds each position at most once.
      c.answer = json.integer(root_path.member("answer"));
      if (c.answer < 0 || c.answer > n)
        violation("answer: " + text_of(c.answer) + " is outside 0.." + text_of(n));
    } else if (key == "chain") {
      const Path chain = root_path.member("chain");
      json.array(chain, [&](std::size_t i) { position(json.integer(chain.element(i))); });
    } else {
      json.skip_value(root_path.member(std::string_view(key)));
    }
  });
  return c;
}

namespace {

// The longest chain ending at each value so far, over the sorted distinct
// values: level 0 one entry a value, each level above one entry per group of
// 8 below, their maximum. The maximum over leaves lo .. hi - 1 takes the
// loose entries at both ends of a level and leaves the whole groups between
// them to the level above. O(log d) per operation.
class LongestEnding {
 public:
  explicit LongestEnding(std::size_t leaves) {
    std::size_t total = 0;
    for (std::size_t width = std::max<std::size_t>(leaves, 1);; width = (width + fan - 1) / fan) {
      start_.push_back(total);
      total += width;
      if (width == 1) break;
    }
    entries_.assign(total, 0);
  }

  std::int32_t longest(std::size_t lo, std::size_t hi) const {
    std::int32_t best = 0;
    for (std::size_t level = 0; lo < hi; ++level, lo = (lo + fan - 1) / fan, hi /= fan) {
      const std::int32_t* entry = entries_.data() + start_[level];
      if (lo / fan == (hi - 1) / fan) {
        for (std::size_t x = lo; x < hi; ++x) best = std::max(best, entry[x]);
        break;
      }
      for (std::size_t x = lo; x % fan != 0; ++x) best = std::max(best, entry[x]);
      for (std::size_t x = hi / fan * fan; x < hi; ++x) best = std::max(best, entry[x]);
    }
    return best;
  }

  void raise(std::size_t leaf, std::int32_t length) {
    for (std::size_t level = 0; level < start_.size(); ++level, leaf /= fan) {
      std::int32_t& entry = entries_[start_[level] + leaf];
      entry = std::max(entry, length);
    }
  }

  // Where the lowest levels keep leaf `leaf`, to be asked for ahead of use.
  const std::int32_t* entry_of(std::size_t level, std::size_t leaf) const {
    level = std::min(level, start_.size() - 1);
    return entries_.data() + start_[level] + (leaf >> 3 * level);
  }

 private:
  static constexpr std::size_t fan = 8;
  std::vector<std::size_t> start_;
  std::vector<std::int32_t> entries_;
};

}  // namespace

std::int64_t greatest_chain_length(std::int64_t L, std::int64_t R, const std::vector<std::int64_t>& values) {
  const std::size_t n = values.size();
  std::vector<std::pair<std::int64_t, std::uint32_t>> by_value(n);
  for (std::size_t i = 0; i < n; ++i) by_value[i] = {values[i], static_cast<std::uint32_t>(i)};
  // By value alone: the order of equal values is no matter.
  std::sort(by_value.begin(), by_value.end(), [](const auto& x, const auto& y) { return x.first < y.first; });

  // A leaf for each value in sorted order, equal values side by side: each
  // position's leaf and the leaves of its window [L - a, R - a], which from
  // the greatest value down only rise. The format keeps L - a and R - a
  // inside 64 bits.
  struct Place {
    std::uint32_t leaf, lo, hi;
  };
  std::vector<Place> place(n);
  for (std::size_t leaf = n, lo = 0, hi = 0; leaf-- > 0;) {
    const std::int64_t a = by_value[leaf].first;
    while (lo < n && by_value[lo].first < L - a) ++lo;
    while (hi < n && by_value[hi].first <= R - a) ++hi;
    place[by_value[leaf].second] = {static_cast<std::uint32_t>(leaf), static_cast<std::uint32_t>(lo),
                                    static_cast<std::uint32_t>(std::max(lo, hi))};
  }
  by_value = {};

  LongestEnding longest(n);
  std::int32_t greatest = 0;
  // The entries of a position a few ahead are asked for as each is
  // handled, so that their cache misses overlap.
  constexpr std::size_t ahead = 16;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + ahead < n) {
      const Place& next = place[i + ahead];
      for (std::size_t level = 0; level < 3; ++level) {
        __builtin_prefetch(longest.entry_of(level, next.leaf));
        __builtin_prefetch(longest.entry_of(level, next.lo));
        __builtin_prefetch(longest.entry_of(level, next.hi));
      }
    }
    const Place& p = place[i];
    const std::int32_t here = longest.longest(p.lo, p.hi) + 1;
    greatest = std::max(greatest, here);
    longest.raise(p.leaf, here);
  }
  return greatest;
}

Verdict verify(std::int64_t L, std::int64_t R, const std::vector<std::int64_t>& values, const Certificate& c,
               bool optimal) {
  // n, L, R, the answer's range and every position were judged as they
  // were read.
  const auto length = static_cast<std::int64_t>(c.chain.size());
  if (c.answer != length)
    violation("answer is " + text_of(c.answer) + " but the chain has " + text_of(length) + " position" +
              (length == 1 ? "" : "s"));
  if (c.n > 0 && c.chain.empty()) violation("the chain is empty, but any one of the " + text_of(c.n) + " values is a chain");
  if (optimal) {
    const std::int64_t greatest = greatest_chain_length(L, R, values);
    if (length != greatest)
      violation("the chain has length " + text_of(length) + ", but the longest chain has length " + text_of(greatest));
    return {length, true};
  }
  return {length, false};
}

}  // namespace sumchain
}  // namespace certified
