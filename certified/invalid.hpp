// What the certificate reader and the verifiers throw for a certificate they
// reject: one that is malformed, or that its instance refutes. what() is one
// line of plain text naming the first fault, as a tool shows it.
#pragma once

#include <stdexcept>

namespace certified {

// Not a std::runtime_error: a caller tells a certificate that is wrong from a
// file that cannot be read, which the reader reports as a runtime_error.
struct Invalid : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

}  // namespace certified
