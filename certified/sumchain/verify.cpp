// The verifier of a sum chain certificate: its reading, the chain's checks
// in order, and the greatest chain length by its own method.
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

Certificate read_certificate(json::CertificateStream& text) {
  JsonReader json(text);
  Certificate c;
  json::read_certificate(json, {"problem", "n", "L", "R", "answer", "chain"}, [&](const std::string& key) {
    if (key == "problem") json::require_problem(json, "sumchain");
    else if (key == "n") c.n = json.integer(root_path.member("n"));
    else if (key == "L") c.L = json.integer(root_path.member("L"));
    else if (key == "R") c.R = json.integer(root_path.member("R"));
    else if (key == "answer") c.answer = json.integer(root_path.member("answer"));
    else if (key == "chain") {
      const Path chain = root_path.member("chain");
      json.array(chain, [&](std::size_t i) { c.chain.push_back(json.integer(chain.element(i))); });
    }
    else json.skip_value();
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

Verdict verify(std::int64_t n, std::int64_t L, std::int64_t R, const std::vector<std::int64_t>& values,
               const Certificate& c, bool optimal) {
  if (c.n != n) violation("n is " + text_of(c.n) + " in the certificate but " + text_of(n) + " in the instance");
  if (c.L != L) violation("L is " + text_of(c.L) + " in the certificate but " + text_of(L) + " in the instance");
  if (c.R != R) violation("R is " + text_of(c.R) + " in the certificate but " + text_of(R) + " in the instance");
  const auto length = static_cast<std::int64_t>(c.chain.size());
  if (c.answer != length)
    violation("answer is " + text_of(c.answer) + " but the chain has " + text_of(length) + " position" +
              (length == 1 ? "" : "s"));
  if (c.n > 0 && c.chain.empty()) violation("the chain is empty, but any one of the " + text_of(c.n) + " values is a chain");
  for (std::size_t i = 0; i < c.chain.size(); ++i) {
    const std::int64_t p = c.chain[i];
    const std::string name = "chain position " + text_of(static_cast<std::int64_t>(i + 1));
    if (p < 1 || p > c.n) violation(name + ": " + text_of(p) + " is outside 1.." + text_of(c.n));
    if (i == 0) continue;
    const std::int64_t q = c.chain[i - 1];
    if (p <= q) violation(name + ": " + text_of(p) + " does not come after " + text_of(q));
    const std::int64_t a = values[static_cast<std::size_t>(q - 1)], b = values[static_cast<std::size_t>(p - 1)];
    const Wide sum = Wide{a} + b;
    if (sum < c.L || sum > c.R) {
      // The sum of two 64-bit values may need 65 bits to print.
      const bool negative = sum < 0;
      Wide magnitude = negative ? -sum : sum;
      std::string digits;
      do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
      } while (magnitude > 0);
      violation(name + ": values " + text_of(a) + " (position " + text_of(q) + ") and " + text_of(b) + " (position " +
                text_of(p) + ") sum to " + (negative ? "-" : "") + digits + ", outside [" + text_of(c.L) + ", " +
                text_of(c.R) + "]");
    }
  }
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
