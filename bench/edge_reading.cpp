// edge_reading: the table of edges that explain and check start from, read
// from a file the way they read it, and nothing more, so that the reading
// alone can be timed against the strict reader's own.
//
// Usage: edge_reading sequential|pieces FILE
//   sequential  bisplit/edge_input.hpp's read_edges_lowered, on one thread
//   pieces      tools/bisplit/edge_pieces.hpp's read_edges_in_pieces, the
//               rest of the file in pieces on the usable processors
//
// Prints a checksum of the edges and the seconds from opening the file to
// the last edge in the table; the same checksum both ways, or a message.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "edge_input.hpp"
#include "edge_pieces.hpp"
#include "solver_run.hpp"
#include "token_reader.hpp"

namespace {

bool in_pieces = false;
const char* file = nullptr;

void read_table() {
  const auto started = std::chrono::steady_clock::now();
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) platform::fail("cannot open %s: %s", file, std::strerror(errno));
  platform::TokenReader in(fd, file);
  const auto counts = bisplit::read_counts<std::int32_t>(in);
  bisplit::reject_negative_counts(counts);
  const auto edges =
      in_pieces ? tooling::read_edges_in_pieces(in, counts) : bisplit::read_edges_lowered(in, counts);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::uint64_t checksum = 0;
  for (const auto& [first, second] : edges)
    checksum = checksum * 1000003U + (static_cast<std::uint64_t>(first) << 32 | static_cast<std::uint32_t>(second));
  std::printf("%llu %.6f s\n", static_cast<unsigned long long>(checksum), seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const bool known = argc == 3 && (std::strcmp(argv[1], "sequential") == 0 || std::strcmp(argv[1], "pieces") == 0);
  if (!known) {
    std::fprintf(stderr, "usage: edge_reading sequential|pieces FILE\n");
    return 2;
  }
  in_pieces = std::strcmp(argv[1], "pieces") == 0;
  file = argv[2];
  return platform::run_program("edge_reading", read_table, platform::Recursion::shallow);
}
