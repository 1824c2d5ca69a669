#include "instance_text.hpp"

namespace tooling {

void NumberWriter::flush() {
  if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, out_) != used_) throw WriteError();
  used_ = 0;
}

void NumberWriter::finish() {
  flush();
  if (std::fflush(out_) != 0 || std::ferror(out_) != 0) throw WriteError();
}

void EdgeWriter::counts(int n, std::size_t m) {
  writer_.number(n);
  writer_.character(' ');
  writer_.number(m);
  writer_.character('\n');
}

void EdgeWriter::edges(const std::pair<int, int>* first, std::size_t count) {
  for (const auto* edge = first; edge != first + count; ++edge) {
    writer_.number(edge->first);
    writer_.character(' ');
    writer_.number(edge->second);
    writer_.character('\n');
  }
}

void ValueWriter::counts(std::size_t n, std::int64_t L, std::int64_t R) {
  writer_.number(n);
  writer_.character(' ');
  writer_.number(L);
  writer_.character(' ');
  writer_.number(R);
  writer_.character('\n');
}

void ValueWriter::values(const std::int64_t* first, std::size_t count) {
  for (const auto* value = first; value != first + count; ++value) {
    if (!first_) writer_.character(' ');
    first_ = false;
    writer_.number(*value);
  }
}

void ValueWriter::finish() {
  writer_.character('\n');
  writer_.finish();
}

}  // namespace tooling
