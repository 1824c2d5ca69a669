// The limits the hostile-input tests of both problems run check and explain
// under, and how they show what came of a run.
#pragma once

#include <sys/resource.h>

#include <string>

#include "process.hpp"
#include "sanitizers.hpp"

constexpr rlim_t mib = rlim_t{1} << 20;

inline std::string describe(const tooling::Outcome& outcome) {
  return outcome.status_text() + ", stdout \"" + outcome.out.substr(0, 500) + "\", stderr \"" + outcome.err.substr(0, 500) +
         "\"";
}

// The three environments of the tables: none but a time-out, an
// address-space limit of `space` bytes (none under AddressSanitizer, which
// reserves terabytes of shadow), and a 64 KiB stack.
struct Environments {
  tooling::Limits none, small_space, small_stack;
};

inline Environments environments(rlim_t space) {
  Environments limits;
  limits.none.timeout_seconds = 60;
  limits.small_space = limits.none;
#ifndef SOLVERS_UNDER_ASAN
  limits.small_space.address_space = space;
#else
  (void)space;
#endif
  limits.small_stack = limits.none;
  limits.small_stack.stack_soft = limits.small_stack.stack_hard = 64 << 10;
  return limits;
}
