// The verifier of a sum chain certificate, as `sumchain explain --json`
// writes it, against its instance. It trusts no solver and shares nothing with
// chain.hpp: it has its own longest-chain method; its JSON is
// json/certificate_reader.hpp's.
//
// What it verifies: n, L and R are the instance's; the answer is the chain's
// length; the chain is not empty when n > 0; its positions increase within
// 1..n; and the values at every two neighbouring positions sum to within
// [L, R]. With `optimal`, also that no chain is longer (greatest_chain_length).
//
// What is judged as it is read, against the instance, which is read first:
// n, L and R; the answer's range, 0..n; and each position of the chain as it
// ends (within 1..n, after the one before, its sum with it within [L, R]),
// so the chain never holds more than n. The answer against the chain's
// length, the empty chain and the greatest length are verified after the
// end.
//
// Cost: reading takes O(size of the certificate) time and O(chain) memory;
// verifying O(chain) time, and with `optimal` O(n log n) time and O(n)
// memory more.
//
// Errors: certified::Invalid (invalid.hpp) naming the first violation, or the
// line and column of the first byte that cannot belong to a valid
// certificate; std::runtime_error for a certificate that cannot be read.
#pragma once

#include <cstdint>
#include <vector>

#include "certified/json/certificate_reader.hpp"

namespace certified {
namespace sumchain {

// A certificate's fields as it gives them, every number as written, once
// read_certificate has judged what it judges as it reads. The chain's
// positions count from 1.
struct Certificate {
  std::int64_t n = 0, L = 0, R = 0, answer = 0;
  std::vector<std::int64_t> chain;
};

// The certificate that `text` holds, read to its end against the instance
// of n `values` (as the solvers' reader reads them: sumchain/value_input.hpp
// of the source tree, not installed with these headers) and bounds L and R:
// every field it defines with the type it must have, each required once,
// "problem" "sumchain", and what is said at the top to be judged as it is
// read, each check as soon as its value ends.
Certificate read_certificate(json::CertificateStream& text, std::int64_t n, std::int64_t L, std::int64_t R,
                             const std::vector<std::int64_t>& values);

// The greatest chain length, by its own method: the positions in input
// order, with a maximum tree over the values in sorted order, 8 entries a
// group, whose leaf holds the longest chain seen so far ending at that value.
// A value window [L - a, R - a] is a run of leaves, found by one sweep over
// the sorted values. O(n log n) time, O(n) memory. `values` are the
// instance's in input order, and the format keeps each L - a and R - a
// inside 64 bits.
std::int64_t greatest_chain_length(std::int64_t L, std::int64_t R, const std::vector<std::int64_t>& values);

// What a valid certificate shows: the chain's length, and whether it was
// found the greatest (asked for with `optimal`).
struct Verdict {
  std::int64_t length = 0;
  bool greatest = false;
};

// Verifies what needs the whole of `certificate`, which read_certificate
// read against the same instance: the answer against the chain's length, a
// chain when n > 0, and with `optimal` the greatest length.
Verdict verify(std::int64_t L, std::int64_t R, const std::vector<std::int64_t>& values,
               const Certificate& certificate, bool optimal);

}  // namespace sumchain
}  // namespace certified
