// The verifier of a sum chain certificate: its reading, which judges each
// value and each position of the chain against the instance as it ends, the
// checks of the whole chain, and the greatest chain length by its own method.
#include "certified/sumchain/verify.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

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

std::int64_t greatest_chain_length(std::int64_t L, std::int64_t R, const std::vector<std::int64_t>& values) {
  std::vector<std::int64_t> keys(values);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  const std::size_t width = std::max<std::size_t>(keys.size(), 1);
  std::vector<std::int64_t> longest(2 * width, 0);
  std::int64_t greatest = 0;
  for (const std::int64_t a : values) {
    // The format keeps L - a and R - a inside 64 bits.
    const auto lo_key = std::lower_bound(keys.begin(), keys.end(), L - a);
    const auto hi_key = std::upper_bound(keys.begin(), keys.end(), R - a);
    std::int64_t best = 0;
    if (lo_key < hi_key) {
      std::size_t lo = static_cast<std::size_t>(lo_key - keys.begin()) + width;
      std::size_t hi = static_cast<std::size_t>(hi_key - keys.begin()) + width;
      for (; lo < hi; lo >>= 1, hi >>= 1) {
        if (lo & 1) best = std::max(best, longest[lo++]);
        if (hi & 1) best = std::max(best, longest[--hi]);
      }
    }
    const std::int64_t here = best + 1;
    greatest = std::max(greatest, here);
    std::size_t leaf = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), a) - keys.begin()) + width;
    for (; leaf >= 1 && longest[leaf] < here; leaf >>= 1) longest[leaf] = here;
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
