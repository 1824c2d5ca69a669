/*
 * Checks the file operands of the commands, opens what they name and sets up the reader of the
 * instance. What instance_file returns, with no value standing for standard input, is what
 * open_instance takes. For a pair of files, require_instance_and_certificate has to run before
 * open_check_files, which indexes both names without looking at the count.
 */
#include "input_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli.hpp"
#include "solver_run.hpp"

namespace tooling {
namespace {

// Device and inode together identify a file whatever path led to it, so names are not compared. If
// either fstat fails, nothing is refused.
void refuse_one_file_twice(int instance_fd, int certificate_fd) {
  struct stat instance {}, certificate {};
  if (::fstat(instance_fd, &instance) == 0 && ::fstat(certificate_fd, &certificate) == 0 &&
      instance.st_dev == certificate.st_dev && instance.st_ino == certificate.st_ino)
    throw UsageError("INSTANCE and CERTIFICATE are one file");
}

}  // namespace

void open_instance(std::optional<platform::TokenReader>& in, const std::optional<std::string>& file) {
  if (file) {
    const int fd = open_readable(*file);
    platform::announce_terminal_input(fd, "the instance");
    // The name is passed as a pointer into the caller's string, so keep that string alive as long
    // as the reader.
    in.emplace(fd, file->c_str());
    return;
  }
  open_readable("-");  // a standard input that cannot be read at all is status 2, as a file is
  platform::announce_terminal_input(STDIN_FILENO, "the instance");
  in.emplace();
}

std::optional<std::string> instance_file(const std::vector<std::string>& operands) {
  if (operands.size() > 1)
    throw UsageError("more than one FILE (\"" + operands[0] + "\" and \"" + operands[1] + "\")");
  // Both spellings of standard input become nullopt here.
  if (operands.empty() || operands.front() == "-") return std::nullopt;
  return operands.front();
}

void require_instance_and_certificate(const std::vector<std::string>& files) {
  if (files.size() != 2)
    throw UsageError("expected INSTANCE and CERTIFICATE, got " + std::to_string(files.size()) + " file" +
                     (files.size() == 1 ? "" : "s"));
  if (files[0] == "-" && files[1] == "-") throw UsageError("INSTANCE and CERTIFICATE cannot both be standard input");
}

int open_check_files(const std::vector<std::string>& files, const std::string& instance_name,
                     std::optional<platform::TokenReader>& in) {
  const int instance_fd = open_readable(files[0]);
  const int certificate_fd = open_readable(files[1]);
  // Comes before the announcements, so nobody is asked to type input that is then refused.
  refuse_one_file_twice(instance_fd, certificate_fd);
  platform::announce_terminal_input(instance_fd, "the instance");
  platform::announce_terminal_input(certificate_fd, "the certificate");
  if (files[0] == "-")
    in.emplace();
  else
    in.emplace(instance_fd, instance_name.c_str());
  return certificate_fd;
}

}  // namespace tooling
