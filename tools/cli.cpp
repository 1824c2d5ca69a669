#include "cli.hpp"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

SolverPaths::SolverPaths(const std::vector<std::string>& names) {
  const std::string directory = own_directory();
  for (const auto& name : names) paths_[name] = std::string(directory).append("/").append(name);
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
  for (const auto& [name, path] : paths_)
    if (::access(path.c_str(), X_OK) != 0)
      throw std::runtime_error(std::string("no executable ").append(name).append(" at ").append(path));
}

int run_tool(const char* tool, const char* usage, int (*body)(Arguments&), int argc, char** argv) {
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
