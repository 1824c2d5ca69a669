// PLATFORM_UNDER_ASAN is defined in a build with AddressSanitizer, with g++
// (__SANITIZE_ADDRESS__) or clang++ (__has_feature): its allocator replaces
// the C library's, which code that talks to glibc's allocator must know.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_UNDER_ASAN 1
#endif
#endif
