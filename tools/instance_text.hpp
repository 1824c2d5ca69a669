// The text of an instance, in the solvers' input layout: the counts on the
// first line, then one edge per line, or all values on one line.
//
// to_text builds it as a string, for the tests and `stress`'s small
// instances; the writers take it from a family as it is made and hand it to
// a stream through a large buffer, for `gen`'s millions of edges or values,
// so that no instance is ever held whole. Both write the same bytes.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "certified/bisplit/families.hpp"
#include "certified/bisplit/model.hpp"
#include "certified/sumchain/families.hpp"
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

// A write to the stream failed (a full disk, /dev/full): what was written is
// no instance.
struct WriteError : std::runtime_error {
  WriteError() : std::runtime_error("cannot write standard output") {}
};

// Appends decimal integers to a buffer of 1 MiB and hands it to stdio in
// big pieces: millions of numbers cost a few passes over memory, not a call
// each. Throws WriteError at the first piece that cannot be written.
class NumberWriter {
 public:
  explicit NumberWriter(std::FILE* out) : out_(out) {}

  template <class Int>
  void number(Int value) {
    if (buffer_.size() - used_ < 24) flush();
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), value).ptr - buffer_.data());
  }
  void character(char c) {
    if (used_ == buffer_.size()) flush();
    buffer_[used_++] = c;
  }
  // Room for `bytes` more characters, written straight at the pointer it
  // returns and then handed back to commit(): a loop over many numbers keeps
  // its place in a register, where number() must store it with every byte.
  // `bytes` must not exceed 1 MiB.
  char* room(std::size_t bytes) {
    if (buffer_.size() - used_ < bytes) flush();
    return buffer_.data() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  // Writes what is buffered and flushes the stream.
  void finish();

 private:
  void flush();

  std::FILE* out_;
  std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 20);
  std::size_t used_ = 0;
};

// Writes a block split instance as a family makes it; finish() once the
// family has returned.
class EdgeWriter final : public certified::bisplit::EdgeSink {
 public:
  explicit EdgeWriter(std::FILE* out) : writer_(out) {}
  void counts(int n, std::size_t m) override;
  void edges(const std::pair<int, int>* first, std::size_t count) override;
  void finish() { writer_.finish(); }

 private:
  NumberWriter writer_;
};

// Writes a sum chain instance as a family makes it; finish() once the family
// has returned.
class ValueWriter final : public certified::sumchain::ValueSink {
 public:
  explicit ValueWriter(std::FILE* out) : writer_(out) {}
  void counts(std::size_t n, std::int64_t L, std::int64_t R) override;
  void values(const std::int64_t* first, std::size_t count) override;
  void finish();

 private:
  NumberWriter writer_;
  bool first_ = true;
};

}  // namespace tooling
