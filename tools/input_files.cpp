#include "input_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "cli.hpp"

namespace tooling {

int open_input(const std::string& path, bool stdin_closed) {
  if (path == "-" && stdin_closed) throw std::runtime_error("cannot read standard input: " + std::string(std::strerror(EBADF)));
  return open_readable(path);
}

void refuse_one_file_twice(int instance_fd, int certificate_fd) {
  struct stat instance {}, certificate {};
  if (::fstat(instance_fd, &instance) == 0 && ::fstat(certificate_fd, &certificate) == 0 &&
      instance.st_dev == certificate.st_dev && instance.st_ino == certificate.st_ino)
    throw UsageError("INSTANCE and CERTIFICATE are one file");
}

void open_instance(std::optional<platform::TokenReader>& in, const std::optional<std::string>& file) {
  if (file) {
    in.emplace(open_readable(*file), file->c_str());
    return;
  }
  open_readable("-");  // a standard input that cannot be read at all is status 2, as a file is
  in.emplace();
}

}  // namespace tooling
