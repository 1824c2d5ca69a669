// Command-line plumbing shared by the tools: strict number arguments, --help
// and --version, the usage-error exit, and where each solver binary is found.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tooling {

// A command line the tool cannot follow. run_tool prints the message and the
// usage text and ends with status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Walks argv[1..] once. Options take their value from the next word.
class Arguments {
 public:
  Arguments(int argc, char** argv) : words_(argv + 1, argv + argc) {}

  bool done() const { return next_ == words_.size(); }
  const std::string& peek() const { return words_.at(next_); }
  // The next word; `what` names it in the error when there is none.
  std::string take(const std::string& what);
  // The value after the option just taken.
  std::string value_of(const std::string& option) { return take("a value after " + option); }

 private:
  std::vector<std::string> words_;
  std::size_t next_ = 0;
};

// The whole of `text` as a decimal integer within lo..hi.
std::int64_t parse_integer(const std::string& text, const std::string& option, std::int64_t lo, std::int64_t hi);
std::uint64_t parse_seed(const std::string& text);
// A positive, finite number of seconds.
double parse_seconds(const std::string& text, const std::string& option);

// A read descriptor for the file `path`; a std::runtime_error "cannot read
// PATH: reason" (exit 2 through run_tool) when it cannot be opened or is a
// directory.
int open_readable(const std::string& path);

// The four solvers of "bisplit" or "sumchain", in models' order.
const std::vector<std::string>& solvers_of(const std::string& problem);

// Solver name -> program. Every name starts as the binary of that name in the
// directory of the running tool, where both the build and an installation put
// the solvers, so that a tool run from anywhere uses its own suite's solvers;
// a name missing there is looked up on PATH, as a shell would. "--solver
// NAME=PATH" replaces one.
class SolverPaths {
 public:
  explicit SolverPaths(const std::vector<std::string>& names);
  void replace(const std::string& assignment);
  // Throws std::runtime_error naming the first path that is not an executable
  // file, before any run rather than as a failed run per instance.
  void require_executables() const;
  const std::string& path(const std::string& name) const { return paths_.at(name); }

 private:
  std::string own_directory_;
  std::map<std::string, std::string> paths_;  // "" where no binary was found
};

// Runs body(arguments) and returns its status. "--help" anywhere on the
// command line prints `usage` and then `details` (what the tool reads, prints
// and exits with) on standard output, and "--version" prints "TOOL VERSION";
// both return 0 without running body. A UsageError prints "TOOL: message" and
// `usage` on standard error and returns 2; any other failure prints
// "TOOL: message" and returns 2 as well, since the tool could not do what it
// was asked.
int run_tool(const char* tool, const char* usage, int (*body)(Arguments&), int argc, char** argv,
             const char* details = "");

}  // namespace tooling
