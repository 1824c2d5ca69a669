#include "cli.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "models.hpp"

namespace tooling {

std::string Arguments::take(const std::string& what) {
  if (done()) throw UsageError("missing " + what);
  return words_[next_++];
}

std::int64_t parse_integer(const std::string& text, const std::string& option, std::int64_t lo, std::int64_t hi) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty())
    throw UsageError(option + ": \"" + text + "\" is not a 64-bit integer");
  if (value < lo || value > hi)
    throw UsageError(option + ": " + text + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return value;
}

std::uint64_t parse_seed(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty())
    throw UsageError("--seed: \"" + text + "\" is not an unsigned 64-bit integer");
  return value;
}

double parse_seconds(const std::string& text, const std::string& option) {
  char* stop = nullptr;
  const double value = std::strtod(text.c_str(), &stop);
  if (text.empty() || *stop != '\0' || !std::isfinite(value) || value <= 0)
    throw UsageError(option + ": \"" + text + "\" is not a positive number of seconds");
  return value;
}

int open_readable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(EISDIR));
  }
  return fd;
}

const std::vector<std::string>& solvers_of(const std::string& problem) {
  if (problem == "bisplit") return models::bisplit_solvers();
  if (problem == "sumchain") return models::sumchain_solvers();
  throw UsageError("unknown problem \"" + problem + "\" (bisplit or sumchain)");
}

namespace {

std::string own_directory() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) == path.size())
    throw std::runtime_error("cannot find the tool's own directory through /proc/self/exe");
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/'));
}

bool is_executable_file(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The first executable `name` in the directories of PATH, or "" when none
// holds one. An empty entry is the current directory, as for the shell.
std::string find_on_path(const std::string& name) {
  const char* variable = std::getenv("PATH");
  if (variable == nullptr) return "";
  const std::string path = variable;
  for (std::size_t start = 0;;) {
    const std::size_t colon = std::min(path.find(':', start), path.size());
    const std::string directory = path.substr(start, colon - start);
    std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    if (colon == path.size()) return "";
    start = colon + 1;
  }
}

}  // namespace

SolverPaths::SolverPaths(const std::vector<std::string>& names) : own_directory_(own_directory()) {
  for (const auto& name : names) {
    const std::string beside = std::string(own_directory_).append("/").append(name);
    paths_[name] = is_executable_file(beside) ? beside : find_on_path(name);
  }
}

void SolverPaths::replace(const std::string& assignment) {
  const auto equals = assignment.find('=');
  if (equals == std::string::npos || equals + 1 == assignment.size())
    throw UsageError("--solver: \"" + assignment + "\" is not NAME=PATH");
  const std::string name = assignment.substr(0, equals);
  if (paths_.count(name) == 0) throw UsageError("--solver: \"" + name + "\" is not a solver of this problem");
  paths_[name] = assignment.substr(equals + 1);
}

void SolverPaths::require_executables() const {
  for (const auto& [name, path] : paths_) {
    if (path.empty())
      throw std::runtime_error(std::string("no executable ").append(name).append(" in ").append(own_directory_).append(
          " or on PATH (--solver NAME=PATH names one)"));
    if (::access(path.c_str(), X_OK) != 0)
      throw std::runtime_error(std::string("no executable ").append(name).append(" at ").append(path));
  }
}

int run_tool(const char* tool, const char* usage, int (*body)(Arguments&), int argc, char** argv,
             const char* details) {
  // The first of the two wins, so "--version --help" asks for the version.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word != "--help" && word != "--version") continue;
    if (word == "--help") std::printf("%s%s", usage, details);
    else std::printf("%s %s\n", tool, SUITE_VERSION);
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
    std::fprintf(stderr, "%s: cannot write standard output\n", tool);
    return 2;
  }
  try {
    Arguments arguments(argc, argv);
    return body(arguments);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "%s: %s\n%s", tool, error.what(), usage);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", tool, error.what());
  }
  return 2;
}

}  // namespace tooling
