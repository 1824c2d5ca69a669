/*
 * Writes an instance as decimal text through one buffer of 1 MiB. Both overloads of write_instance
 * feed a NumberWriter number by number and end with finish, whose result is theirs; without that
 * call the tail of the text would stay in the buffer.
 */
#include "instance_text.hpp"

#include <charconv>
#include <vector>

namespace tooling {
namespace {

// Appends decimal integers to a large buffer and hands it to stdio in big
// pieces: millions of numbers cost a few passes over memory, not a call each.
class NumberWriter {
 public:
  explicit NumberWriter(std::FILE* out) : out_(out) {}

  template <class Int>
  void number(Int value) {
    // The longest 64-bit integer takes 20 characters, so 24 free bytes mean to_chars cannot run
    // out of room and its error code needs no test. With used_ at 1048560, 16 bytes are left and
    // the buffer is flushed first.
    if (buffer_.size() - used_ < 24) flush();
    used_ = static_cast<std::size_t>(std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), value).ptr -
                                     buffer_.data());
  }

  void character(char c) {
    if (used_ == buffer_.size()) flush();
    buffer_[used_++] = c;
  }

  bool finish() {
    flush();
    return ok_ && std::fflush(out_) == 0;
  }

 private:
  // A short write clears ok_ for good, and the buffer is emptied either way, so callers can go on
  // writing and learn of the failure from finish.
  void flush() {
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, out_) != used_) ok_ = false;
    used_ = 0;
  }

  std::FILE* out_;
  std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 20);
  std::size_t used_ = 0;
  bool ok_ = true;
};

}  // namespace

bool write_instance(std::FILE* out, const certified::bisplit::Instance& instance) {
  NumberWriter writer(out);
  writer.number(instance.n);
  writer.character(' ');
  writer.number(instance.edges.size());
  writer.character('\n');
  for (const auto& [u, v] : instance.edges) {
    writer.number(u);
    writer.character(' ');
    writer.number(v);
    writer.character('\n');
  }
  return writer.finish();
}

bool write_instance(std::FILE* out, const certified::sumchain::Instance& instance) {
  NumberWriter writer(out);
  writer.number(instance.values.size());
  writer.character(' ');
  writer.number(instance.L);
  writer.character(' ');
  writer.number(instance.R);
  writer.character('\n');
  for (std::size_t i = 0; i < instance.values.size(); ++i) {
    // The space goes before every value but the first, so the line has no trailing space; with no
    // values it is an empty line.
    if (i > 0) writer.character(' ');
    writer.number(instance.values[i]);
  }
  writer.character('\n');
  return writer.finish();
}

}  // namespace tooling
