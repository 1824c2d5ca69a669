// Blocks as a Splitter (splitter.hpp) hands them over, copied into a batch
// of compact lists that can be carried to another thread and written there
// (the splitter's own lists are valid only during its call), and loops.
//
// A batch holds blocks and then loops, never a block after a loop: from the
// first loop on a splitter hands over loops alone. Blocks are numbered from
// 1 through the whole stream; a batch knows the number of its first.
//
// Cost: O(size of the block) to copy each; the memory of its lists.
//
// Errors: std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "certified/bisplit/splitter.hpp"

namespace certified {
namespace bisplit {

struct BlockBatch {
  struct Entry {
    std::int64_t first, last;  // 0-based edge positions, closed range
    std::size_t coloured;      // its entries in `vertices` and `colours`
    std::size_t walk_length;   // its entries in the walk's lists, 0 without a cut
    bool cut;
  };
  std::int64_t first_number = 1;  // of blocks[0]
  std::vector<Entry> blocks;
  // The blocks' lists one after the other, in the order of `blocks`.
  std::vector<std::int32_t> vertices;
  std::vector<std::uint8_t> colours;
  std::vector<std::int32_t> walk_vertices;
  std::vector<std::int64_t> walk_edges;
  std::vector<std::int64_t> loops;  // 0-based positions, after every block

  bool empty() const { return blocks.empty() && loops.empty(); }
  // What its lists hold, in bytes.
  std::size_t bytes() const {
    return blocks.size() * sizeof(Entry) + vertices.size() * (sizeof(std::int32_t) + 1) +
           walk_vertices.size() * (sizeof(std::int32_t) + sizeof(std::int64_t)) + loops.size() * sizeof(std::int64_t);
  }

  // `block`, its edge positions moved on by `shift`.
  void add(const ClosedBlock& block, std::int64_t shift = 0) {
    blocks.push_back({block.first + shift, block.last + shift, block.coloured, block.walk_length, block.cut});
    vertices.insert(vertices.end(), block.vertices, block.vertices + block.coloured);
    colours.insert(colours.end(), block.colours, block.colours + block.coloured);
    walk_vertices.insert(walk_vertices.end(), block.walk_vertices, block.walk_vertices + block.walk_length);
    walk_edges.insert(walk_edges.end(), block.walk_edges, block.walk_edges + block.walk_length);
    if (shift != 0)
      for (std::size_t i = walk_edges.size() - block.walk_length; i < walk_edges.size(); ++i) walk_edges[i] += shift;
  }

  // Each block as a ClosedBlock over the batch's lists, with its number,
  // in order: visit(number, block).
  template <class Visit>
  void for_each_block(Visit visit) const {
    std::size_t at = 0, walk_at = 0;
    std::int64_t number = first_number;
    for (const Entry& entry : blocks) {
      const ClosedBlock block{entry.first,
                              entry.last,
                              vertices.data() + at,
                              colours.data() + at,
                              entry.coloured,
                              entry.cut,
                              walk_vertices.data() + walk_at,
                              walk_edges.data() + walk_at,
                              entry.walk_length};
      visit(number++, block);
      at += entry.coloured;
      walk_at += entry.walk_length;
    }
  }
};

}  // namespace bisplit
}  // namespace certified
