// Command-line plumbing of the two problem commands, `bisplit` and
// `sumchain`: the subcommand table, GNU option parsing (command_line.hpp),
// strict number arguments, --help and --version, the usage-error exit, and
// where each solver binary is found.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.hpp"

namespace tooling {

// A command line the tool cannot follow. The command prints the message and
// the subcommand's usage and ends with status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A subcommand's command line once parsed.
class Invocation {
 public:
  Invocation(std::string problem, std::string program, const std::vector<command_line::Option>& options,
             command_line::Parsed parsed)
      : problem_(std::move(problem)), program_(std::move(program)), options_(options), parsed_(std::move(parsed)) {}

  // "bisplit" or "sumchain".
  const std::string& problem() const { return problem_; }
  bool bisplit() const { return problem_ == "bisplit"; }
  // "bisplit gen": the PROGRAM of the subcommand's messages.
  const std::string& program() const { return program_; }
  const std::vector<std::string>& operands() const { return parsed_.operands; }

  // Every option given, in order: its long name ("seed") and its value.
  struct Given {
    std::string name;
    std::string value;
  };
  std::vector<Given> options() const;
  bool has(const std::string& name) const;

 private:
  std::string problem_;
  std::string program_;
  std::vector<command_line::Option> options_;
  command_line::Parsed parsed_;
};

// One subcommand of a problem command. --help (-h) and --version are added to
// `options` by the command; `body` sees neither.
struct Subcommand {
  std::string name;
  std::string summary;  // one line, for the command's --help
  std::string usage;    // the "usage: ..." lines
  std::string details;  // what --help prints after the usage
  std::vector<command_line::Option> options;
  int (*body)(const Invocation&);
};

// The five subcommands, each for one problem; defined beside their bodies:
// gen, compare and stress shared (tools/), explain and check in each
// problem's room (tools/bisplit/, tools/sumchain/).
Subcommand gen_subcommand(const std::string& problem);
Subcommand compare_subcommand(const std::string& problem);
Subcommand stress_subcommand(const std::string& problem);
Subcommand bisplit_explain_subcommand();
Subcommand bisplit_check_subcommand();
Subcommand sumchain_explain_subcommand();
Subcommand sumchain_check_subcommand();

// Runs `body` as the solvers run (platform::run_program): on a stack of its
// own whatever the caller's limit, every failed allocation "out of memory"
// and every other fault one line with status 1. A std::runtime_error that
// `body` throws (a file that cannot be opened or read) is thrown again here,
// once the run is over, for run_command to report with status 2. Returns the
// run's exit status.
int run_on_own_stack(const std::string& program, void (*body)());

// The whole `bisplit` or `sumchain` command: `PROBLEM SUB [ARGS]`,
// `PROBLEM help [SUB]`, `PROBLEM --help`, `PROBLEM --version`. Returns the
// exit status: the body's, 0 for help and version, 2 for a usage error or any
// failure of the tool itself ("PROGRAM: message" on standard error).
int run_command(const std::string& problem, int argc, char** argv);

// "NAME (bisplit-sumchain) VERSION", as coreutils say it.
std::string version_line(const std::string& name);

// The whole of `text` as a decimal integer within lo..hi, with an optional
// sign as the solvers read it ("+5", "-5").
std::int64_t parse_integer(const std::string& text, const std::string& option, std::int64_t lo, std::int64_t hi);
std::uint64_t parse_seed(const std::string& text);
// A positive, finite number of seconds.
double parse_seconds(const std::string& text, const std::string& option);

// A read descriptor for the file `path`, or standard input for "-"; a
// std::runtime_error "cannot read PATH: reason" (exit 2 through run_command)
// when it cannot be opened or is a directory, and "cannot read standard
// input: reason" when standard input is closed, open for writing only or a
// directory. A read that fails later is the reader's to report.
int open_readable(const std::string& path);
// How messages name the file `path`: "standard input" for "-".
inline std::string source_name(const std::string& path) { return path == "-" ? "standard input" : path; }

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

}  // namespace tooling
