// The pseudo-random source of the generators and of `stress`, shared by both
// problems' families.
//
// xoshiro256** seeded through splitmix64, with its own bounded draws, so that
// one seed gives the same numbers with every compiler and standard library
// (the standard distributions are free to differ between them). Not for
// cryptography. Every draw costs O(1), a bounded one on average (it draws
// again with a chance below one in two), and none throws.
#pragma once

#include <cstdint>

namespace certified {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) {
    for (auto& word : state_) word = splitmix64(seed);
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }

  // Uniform in 0 .. bound - 1; bound must be positive. Rejects the few draws
  // of the incomplete last period, so that no residue is favoured.
  std::uint64_t below(std::uint64_t bound) {
    const std::uint64_t threshold = (0 - bound) % bound;
    for (;;) {
      const std::uint64_t draw = next();
      if (draw >= threshold) return draw % bound;
    }
  }

  // Uniform in lo .. hi, both included, for any lo <= hi.
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    const std::uint64_t offset = span == UINT64_MAX ? next() : below(span + 1);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + offset);
  }

  // True with probability 1 / n.
  bool one_in(std::uint64_t n) { return below(n) == 0; }

  // Undoes the latest next() and returns what it returned, so that draws can
  // be met again last first without being kept: the state's step is
  // invertible, and this is its inverse.
  std::uint64_t previous() {
    const std::uint64_t s3 = rotl(state_[3], 19);
    const std::uint64_t s0 = state_[0] ^ s3;
    std::uint64_t s1 = state_[1] ^ state_[2];  // s1 ^ (s1 << 17), solved for s1
    s1 ^= (s1 << 17) ^ (s1 << 34) ^ (s1 << 51);
    state_[0] = s0;
    state_[2] = state_[1] ^ s1 ^ s0;
    state_[1] = s1;
    state_[3] = s3 ^ s1;
    return rotl(state_[1] * 5, 7) * 9;
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  static std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  std::uint64_t state_[4] = {};
};

}  // namespace certified
