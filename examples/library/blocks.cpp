/*
 * Splits two disjoint triangles' edge list and prints the block count and first cut.
 */
#include <certified/bisplit/split.hpp>
#include <cstdio>

int main() {
  // Two triangles after one another, vertices from 0.
  const std::vector<certified::bisplit::Edge> edges{{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}};
  const certified::bisplit::Split split = certified::bisplit::split_of(6, edges);
  // blocks[1] exists only with two or more blocks; + 1 turns its zero-based first edge into a
  // one-based number.
  std::printf("%zu blocks, the first cut at edge %d\n", split.blocks.size(), split.blocks[1].first + 1);
}
