// The text of an instance, in the solvers' input layout: the counts on the
// first line, then one edge per line, or all values on one line.
//
// to_text builds it as a string, for the tests and `stress`'s small
// instances; write_instance hands it to a stream through a large buffer, for
// `gen`'s millions of edges or values, and returns false on a write error.
// Both write the same bytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "certified/bisplit/model.hpp"
#include "certified/sumchain/model.hpp"

namespace tooling {

inline std::string to_text(const certified::bisplit::Instance& instance) {
  std::string text = std::to_string(instance.n) + " " + std::to_string(instance.edges.size()) + "\n";
  for (const auto& [u, v] : instance.edges) text += std::to_string(u) + " " + std::to_string(v) + "\n";
  return text;
}

inline std::string to_text(const certified::sumchain::Instance& instance) {
  std::string text = std::to_string(instance.values.size()) + " " + std::to_string(instance.L) + " " +
                     std::to_string(instance.R) + "\n";
  for (std::size_t i = 0; i < instance.values.size(); ++i)
    text += (i ? " " : "") + std::to_string(instance.values[i]);
  return text + "\n";
}

bool write_instance(std::FILE* out, const certified::bisplit::Instance& instance);
bool write_instance(std::FILE* out, const certified::sumchain::Instance& instance);

}  // namespace tooling
