// stack_probe: recurses DEPTH levels on the platform's deep stack, each frame
// holding 256 bytes, and prints DEPTH; lets the tests see what the deep stack
// holds and how a recursion beyond it ends.
//
// Usage: stack_probe DEPTH

#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "solver_run.hpp"

namespace {

long depth = 0;

// The frame is written and read back so that it cannot be folded away.
long descend(long level) {
  volatile char frame[256];
  frame[0] = static_cast<char>(level);
  if (level == 0) return frame[0];
  return descend(level - 1) + 1 + (frame[0] - static_cast<char>(level));
}

void probe() { std::cout << descend(depth) << "\n"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  depth = std::strtol(argv[1], nullptr, 10);
  return platform::run_program("stack_probe", probe);
}
