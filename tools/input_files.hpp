// How explain and check open what they read, alike for both problems: a file
// that cannot be read at all, named or standard input, is status 2 (a
// std::runtime_error for run_command), a fault met while reading is status 1.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "token_reader.hpp"

namespace tooling {

// A read descriptor for `path`, "-" being standard input, as open_readable
// gives it; `stdin_closed` says that standard input was closed when the
// program started (the run holds it open on /dev/null since, so that no file
// takes its number).
int open_input(const std::string& path, bool stdin_closed);

// Refuses, as a usage error, an instance and a certificate that are one file
// under two names (- and /dev/stdin, a link): it would be read as the
// instance and then as an empty certificate, so it is refused as `- -` is.
void refuse_one_file_twice(int instance_fd, int certificate_fd);

// The reader of the instance in `file`, or of standard input without one.
void open_instance(std::optional<platform::TokenReader>& in, const std::optional<std::string>& file);

// explain's FILE operand: none, or "-", for standard input; more than one
// is a usage error.
std::optional<std::string> instance_file(const std::vector<std::string>& operands);

// check's operands: exactly INSTANCE and CERTIFICATE, not both standard
// input; a usage error otherwise.
void require_instance_and_certificate(const std::vector<std::string>& files);

// Whether standard input was closed; to be asked before the run, which holds
// a closed one open on /dev/null.
bool standard_input_closed();

// check's two files, both opened before either is judged, so that an
// unreadable one is always status 2, and refused when they are one file:
// the instance's reader into `in` (naming the file `instance_name`, which
// must outlive it), and the certificate's descriptor, returned.
int open_check_files(const std::vector<std::string>& files, bool stdin_closed, const std::string& instance_name,
                     std::optional<platform::TokenReader>& in);

}  // namespace tooling
