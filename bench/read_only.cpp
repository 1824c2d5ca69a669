// read_only: the floor under every benchmark curve. It reads a whole instance
// the way the solvers read it, through platform::TokenReader straight from
// standard input and on the solver's own stack, and does nothing else, so a
// solver's time above this line is its own work.
//
// Usage: read_only FORMAT STREAMS [--rate] [--sort] < instance
//   FORMAT   bisplit: n and m, then 2m vertex numbers, all 32-bit
//            sumchain: n (32-bit), then L, R and n values (64-bit)
//   STREAMS  unsynced: synchronisation with stdio off and the streams untied,
//            the set-up of every solver but sumchain_window
//            synced: the streams left as they start, as in sumchain_window
//   --rate   also a second line: the bytes read (from a regular file), the
//            seconds the reading took from the first token to the last,
//            and the rate in MB/s (10^6 bytes); process start and exit,
//            which every run pays besides, are not in it
//   --sort   sumchain only: keep the values and sort them (std::sort) once
//            read, the floor that `sumchain explain` and `sumchain check
//            --optimal` are measured against; --rate then counts the sort in
//
// Prints a checksum of the tokens read, so that no read can be skipped.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "solver_run.hpp"
#include "token_reader.hpp"

namespace {

bool sumchain_format = false;
bool unsynced_streams = false;
bool report_rate = false;
bool sort_values = false;

constexpr std::uint64_t factor = 1000003U;

// Order-sensitive, so that every token counts.
void mix(std::uint64_t& checksum, std::int64_t value) { checksum = checksum * factor + static_cast<std::uint64_t>(value); }

// The same as mixing `first`, then `second`, with one multiplication on the
// chain from token to token instead of two, so that the checksum does not
// hold the reading up.
void mix_pair(std::uint64_t& checksum, std::int64_t first, std::int64_t second) {
  checksum = checksum * (factor * factor) + (static_cast<std::uint64_t>(first) * factor + static_cast<std::uint64_t>(second));
}

void read_instance() {
  if (unsynced_streams) {
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    std::cout.tie(nullptr);
  }
  const auto started = std::chrono::steady_clock::now();
  platform::TokenReader in;
  std::uint64_t checksum = 0;
  if (sumchain_format) {
    const std::int32_t n = in.read_scalar<std::int32_t>("n");
    mix(checksum, n);
    mix(checksum, in.read_scalar<std::int64_t>("L"));
    mix(checksum, in.read_scalar<std::int64_t>("R"));
    platform::TokenBatch<std::int64_t> tokens(in);
    std::int64_t i = 0;
    if (sort_values) {
      std::vector<std::int64_t> values;
      for (; i < n; ++i) values.push_back(tokens.next(n - i, "value", i, n));
      std::sort(values.begin(), values.end());
      for (const std::int64_t value : values) mix(checksum, value);
    }
    for (; i + 1 < n; i += 2) {
      const std::int64_t first = tokens.next(n - i, "value", i, n);
      mix_pair(checksum, first, tokens.next(n - i - 1, "value", i + 1, n));
    }
    if (i < n) mix(checksum, tokens.next(n - i, "value", i, n));
  } else {
    mix(checksum, in.read_scalar<std::int32_t>("n"));
    const std::int32_t m = in.read_scalar<std::int32_t>("m");
    mix(checksum, m);
    platform::TokenBatch<std::int32_t> tokens(in);
    for (std::int64_t i = 0; i < m; ++i) {
      const std::int32_t first = tokens.next(2 * (m - i), "edge", i, m);
      mix_pair(checksum, first, tokens.next(2 * (m - i) - 1, "edge", i, m));
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << checksum << "\n";
  if (report_rate) {
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode) && seconds > 0) {
      const auto bytes = static_cast<double>(status.st_size);
      std::printf("%.0f bytes in %.6f s: %.0f MB/s\n", bytes, seconds, bytes / seconds / 1e6);
    } else {
      std::printf("%.6f s\n", seconds);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto is = [](const char* given, const char* word) { return std::strcmp(given, word) == 0; };
  bool known = argc >= 3 && (is(argv[1], "bisplit") || is(argv[1], "sumchain")) &&
               (is(argv[2], "unsynced") || is(argv[2], "synced"));
  for (int k = 3; known && k < argc; ++k) {
    if (is(argv[k], "--rate") && !report_rate) report_rate = true;
    else if (is(argv[k], "--sort") && !sort_values && is(argv[1], "sumchain")) sort_values = true;
    else known = false;
  }
  if (!known) {
    std::fprintf(stderr, "usage: read_only bisplit|sumchain unsynced|synced [--rate] [--sort] < instance\n");
    return 2;
  }
  sumchain_format = is(argv[1], "sumchain");
  unsynced_streams = is(argv[2], "unsynced");
  return platform::run_program("read_only", read_instance);
}
