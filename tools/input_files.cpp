#include "input_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::optional<std::string> instance_file(const std::vector<std::string>& operands) {
  if (operands.size() > 1)
    throw UsageError("more than one FILE (\"" + operands[0] + "\" and \"" + operands[1] + "\")");
  if (operands.empty() || operands.front() == "-") return std::nullopt;
  return operands.front();
}

void require_instance_and_certificate(const std::vector<std::string>& files) {
  if (files.size() != 2)
    throw UsageError("expected INSTANCE and CERTIFICATE, got " + std::to_string(files.size()) + " file" +
                     (files.size() == 1 ? "" : "s"));
  if (files[0] == "-" && files[1] == "-") throw UsageError("INSTANCE and CERTIFICATE cannot both be standard input");
}

bool standard_input_closed() { return ::fcntl(STDIN_FILENO, F_GETFD) == -1 && errno == EBADF; }

int open_check_files(const std::vector<std::string>& files, bool stdin_closed, const std::string& instance_name,
                     std::optional<platform::TokenReader>& in) {
  const int instance_fd = open_input(files[0], stdin_closed);
  const int certificate_fd = open_input(files[1], stdin_closed);
  refuse_one_file_twice(instance_fd, certificate_fd);
  if (files[0] == "-")
    in.emplace();
  else
    in.emplace(instance_fd, instance_name.c_str());
  return certificate_fd;
}

}  // namespace tooling
