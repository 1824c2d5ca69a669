// SOLVERS_UNDER_ASAN is defined when the tests, and so the solvers they run,
// are built with AddressSanitizer, which reserves terabytes of address space
// for its shadow memory: an address-space limit cannot be tested there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SOLVERS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOLVERS_UNDER_ASAN 1
#endif
#endif
