// How explain and check open what they read, alike for both problems: a file
// that cannot be read at all, named or standard input, is status 2 (a
// std::runtime_error for run_command), a fault met while reading is status 1.
// Each file that is a terminal gets its line on standard error, saying what
// is read from it and that Ctrl-D ends it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "token_reader.hpp"

namespace tooling {

// The reader of the instance in `file`, or of standard input without one.
void open_instance(std::optional<platform::TokenReader>& in, const std::optional<std::string>& file);

// explain's FILE operand: none, or "-", for standard input; more than one
// is a usage error.
std::optional<std::string> instance_file(const std::vector<std::string>& operands);

// check's operands: exactly INSTANCE and CERTIFICATE, not both standard
// input; a usage error otherwise.
void require_instance_and_certificate(const std::vector<std::string>& files);

// check's two files, both opened before either is judged, so that an
// unreadable one is always status 2, and refused, as a usage error, when
// they are one file under two names (- and /dev/stdin, a link), which would
// be read as the instance and then as an empty certificate, as `- -` is:
// the instance's reader into `in` (naming the file `instance_name`, which
// must outlive it), and the certificate's descriptor, returned.
int open_check_files(const std::vector<std::string>& files, const std::string& instance_name,
                     std::optional<platform::TokenReader>& in);

}  // namespace tooling
