// How explain and check open what they read, alike for both problems: a file
// that cannot be read at all, named or standard input, is status 2 (a
// std::runtime_error for run_command), a fault met while reading is status 1.
#pragma once

#include <optional>
#include <string>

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

}  // namespace tooling
