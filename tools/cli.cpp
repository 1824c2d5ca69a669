/*
 * Turns the command line of `bisplit` or `sumchain` into an exit status. run_command looks at the
 * first word and prints help or the version, refuses the line, or passes the rest to
 * run_subcommand, which parses the options and calls the subcommand's body with an Invocation. The
 * argument parsers, open_readable and SolverPaths report trouble by throwing; run_subcommand turns
 * a UsageError into a message with the usage and other standard exceptions into a message alone.
 * SolverPaths is used in three steps: the constructor looks the names up, replace overrides some,
 * and require_executables checks the result before anything is run.
 */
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
#include <new>

#include "certified/bisplit/model.hpp"
#include "certified/sumchain/model.hpp"
#include "solver_run.hpp"

namespace tooling {

namespace {

// Where the digits of `text` start: past one "+" that leads them, which
// std::from_chars does not take but the solvers' readers do.
const char* digits_start(const std::string& text) {
  // The digit after the "+" is required, so "+5" is read from the "5", while "+-5" and a lone "+"
  // keep their sign and are then refused by std::from_chars.
  const bool plus = text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9';
  return text.data() + (plus ? 1 : 0);
}

}  // namespace

std::int64_t parse_integer(const std::string& text, const std::string& option, std::int64_t lo, std::int64_t hi) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(digits_start(text), end, value);
  // std::from_chars stops at the first character it cannot use, so "12x" gives the value 12 with
  // `stop` short of `end`; comparing the two makes the whole text count. A number too large for 64
  // bits comes back as an error and gets the same message.
  if (error != std::errc() || stop != end || text.empty())
    throw UsageError(option + ": \"" + text + "\" is not a 64-bit integer");
  // Both bounds are inclusive.
  if (value < lo || value > hi)
    throw UsageError(option + ": " + text + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return value;
}

std::uint64_t parse_seed(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  // For an unsigned type std::from_chars takes no minus sign, so "-1" is refused instead of
  // wrapping round to the largest seed.
  const auto [stop, error] = std::from_chars(digits_start(text), end, value);
  if (error != std::errc() || stop != end || text.empty())
    throw UsageError("--seed: \"" + text + "\" is not an unsigned 64-bit integer");
  return value;
}

double parse_seconds(const std::string& text, const std::string& option) {
  char* stop = nullptr;
  const double value = std::strtod(text.c_str(), &stop);
  // strtod also accepts "inf" and "nan" and turns "1e999" into infinity, hence the isfinite test;
  // NaN would slip past `value <= 0`, since comparisons with it are false. A number so small that
  // it is read as 0 is refused too.
  if (text.empty() || *stop != '\0' || !std::isfinite(value) || value <= 0)
    throw UsageError(option + ": \"" + text + "\" is not a positive number of seconds");
  return value;
}

int open_readable(const std::string& path) {
  if (path == "-") {
    // Judged as a named file is when it is opened: closed (and held on
    // /dev/null by the run since), open for writing only or a directory, it
    // cannot be read at all, a fault of the command line and not of the
    // input's contents, whatever name it was given.
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    // Stays 0 while nothing speaks against reading; otherwise it holds the errno value that words
    // the message.
    int reason = 0;
    struct stat status {};
    if (platform::standard_input_was_closed() || flags == -1 || (flags & O_ACCMODE) == O_WRONLY)
      reason = EBADF;
    else if (::fstat(STDIN_FILENO, &status) == 0 && S_ISDIR(status.st_mode))
      reason = EISDIR;
    if (reason != 0) throw std::runtime_error(std::string("cannot read standard input: ") + std::strerror(reason));
    // This is the process's own descriptor, not a duplicate, so a caller that closes what it gets
    // must leave it alone for "-".
    return STDIN_FILENO;
  }
  // O_CLOEXEC keeps the descriptor from leaking into a program that is later executed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  struct stat status {};
  // Opening a directory with O_RDONLY succeeds and only a later read would fail, so it is caught
  // here while the path is still at hand for the message.
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    // The reason is given as a constant because no call has failed here: errno holds nothing about
    // the directory.
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(EISDIR));
  }
  return fd;
}

const std::vector<std::string>& solvers_of(const std::string& problem) {
  if (problem == "bisplit") return certified::bisplit::solvers();
  if (problem == "sumchain") return certified::sumchain::solvers();
  throw UsageError("unknown problem \"" + problem + "\" (bisplit or sumchain)");
}

namespace {

std::string own_directory() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long target short without an error, so a result that fills the buffer may be
  // incomplete and counts as a failure.
  if (length <= 0 || static_cast<std::size_t>(length) == path.size())
    throw std::runtime_error("cannot find the tool's own directory through /proc/self/exe");
  // readlink writes no terminating NUL; its return value alone says where the path ends.
  path.resize(static_cast<std::size_t>(length));
  // The slash itself is dropped and callers add it back: "/usr/bin/bisplit" gives "/usr/bin", and
  // a tool in the root directory gives "", which still joins to "/NAME".
  return path.substr(0, path.rfind('/'));
}

bool is_executable_file(const std::string& path) {
  struct stat status {};
  // The regular-file test matters because a directory with search permission passes access(X_OK)
  // as well. stat follows symbolic links, so a link to a binary counts.
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The first executable `name` in the directories of PATH, or "" when none
// holds one. An empty entry is the current directory, as for the shell.
std::string find_on_path(const std::string& name) {
  const char* variable = std::getenv("PATH");
  if (variable == nullptr) return "";
  const std::string path = variable;
  for (std::size_t start = 0;;) {
    // Without a further colon the end of the string closes the last entry. For "/bin:" the first
    // pass ends at 4, the second starts at 5, which is the size, and yields an empty entry, tried
    // as "./NAME".
    const std::size_t colon = std::min(path.find(':', start), path.size());
    const std::string directory = path.substr(start, colon - start);
    std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    // Tested after the candidate, so that the last entry is tried before giving up.
    if (colon == path.size()) return "";
    start = colon + 1;
  }
}

}  // namespace

SolverPaths::SolverPaths(const std::vector<std::string>& names) : own_directory_(own_directory()) {
  for (const auto& name : names) {
    const std::string beside = std::string(own_directory_).append("/").append(name);
    // A name found nowhere is still stored, with an empty path: replace can then recognise it as a
    // known solver, and require_executables complains only if it was not replaced.
    paths_[name] = is_executable_file(beside) ? beside : find_on_path(name);
  }
}

void SolverPaths::replace(const std::string& assignment) {
  // The split is at the first "=", so the path may contain more of them: "NAME=a=b" gives the path
  // "a=b".
  const auto equals = assignment.find('=');
  if (equals == std::string::npos || equals + 1 == assignment.size())
    throw UsageError("--solver: \"" + assignment + "\" is not NAME=PATH");
  const std::string name = assignment.substr(0, equals);
  // Only names given to the constructor can be replaced; a new one is an error and adds no entry.
  if (paths_.count(name) == 0) {
    std::vector<std::string> names;
    for (const auto& known : paths_) names.push_back(known.first);
    const std::string near = command_line::closest(name, names);
    throw UsageError("--solver: \"" + name + "\" is not a solver of this problem" +
                     (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
  }
  // The path is stored unchecked, and a later assignment for the same name overwrites it.
  // require_executables does the checking once all are in.
  paths_[name] = assignment.substr(equals + 1);
}

void SolverPaths::require_executables() const {
  for (const auto& [name, path] : paths_) {
    // An empty path gets its own message, since there is no place to name, only the directories
    // that were searched.
    if (path.empty())
      throw std::runtime_error(std::string("no executable ").append(name).append(" in ").append(own_directory_).append(
          " or on PATH (--solver NAME=PATH names one)"));
    if (::access(path.c_str(), X_OK) != 0)
      throw std::runtime_error(std::string("no executable ").append(name).append(" at ").append(path));
  }
}

std::vector<Invocation::Given> Invocation::options() const {
  std::vector<Given> given;
  // `option.option` is an index into the option table that was given to the parser, so options_
  // must keep that table's order and length.
  for (const auto& option : parsed_.options) given.push_back({options_[option.option].name, option.value});
  return given;
}

bool Invocation::has(const std::string& name) const {
  for (const auto& option : parsed_.options)
    if (name == options_[option.option].name) return true;
  return false;
}

std::string version_line(const std::string& name) {
  // The two macros must expand to string literals: they are joined with their neighbours at
  // compile time.
  return name + " (" SUITE_PACKAGE ") " SUITE_VERSION "\n";
}

namespace {

struct ProblemText {
  const char* statement;
  const char* solvers;
};

// Any problem other than "bisplit" gets the sum chain's text; unlike solvers_of, this does not
// refuse an unknown name.
ProblemText problem_text(const std::string& problem) {
  if (problem == "bisplit")
    return {"The bipartite block split: cut a sequence of edges into the fewest runs\n"
            "(blocks) whose graphs are bipartite.\n",
            "  bisplit_dsu       parity union-find, clears only what a block changed\n"
            "  bisplit_dsu_full  64-bit parity union-find, rebuilt at every block\n"
            "  bisplit_recheck   re-colours the whole block after every edge\n"
            "  bisplit_interval  dynamic programme over block starts\n"};
  return {"The sum chain: the longest subsequence whose neighbouring elements sum\n"
          "into [L, R].\n",
          "  sumchain_segtree  max segment tree over the sorted distinct values\n"
          "  sumchain_hashed   hashed ranks of values and bound partners\n"
          "  sumchain_bounds   one sorted list of values and bound partners\n"
          "  sumchain_window   two windows of 499 earlier positions (exact for n <= 999)\n"};
}

std::string command_usage(const std::string& problem) {
  return "usage: " + problem + " SUBCOMMAND [OPTION]... [ARGUMENT]...\n" +
         "       " + problem + " help [SUBCOMMAND | SOLVER]\n" +
         "       " + problem + " -h | --help | --version\n";
}

std::string command_help(const std::string& problem, const std::vector<Subcommand>& subcommands) {
  const ProblemText text = problem_text(problem);
  std::string help = command_usage(problem) + text.statement + "\nSubcommands:\n";
  for (const auto& subcommand : subcommands) {
    // Pads the names to a column of 9: "gen" gets 6 spaces, "compare" 2. The subtraction is
    // unsigned, so a name longer than 9 characters would wrap round to a huge count and make the
    // string constructor throw.
    help += "  " + subcommand.name + std::string(9 - subcommand.name.size(), ' ') + subcommand.summary + "\n";
  }
  help += "\nSolvers (one instance on standard input, one number on standard output):\n";
  help += text.solvers;
  help += "\n"
          "Exit status of a subcommand: 0 success; 1 a finding (a mismatch, a\n"
          "violation, an unstated difference, a rejected instance) or an output\n"
          "that cannot be written; 2 bad arguments or a file that cannot be read.\n"
          "\n"
          "See " + problem + "(1), and " + problem + "-SUBCOMMAND(1) for each subcommand.\n";
  return help;
}

// Writes `text` to standard output; status 0, or 1 when it cannot be
// written, as for every other output of the suite that never arrived.
int print_help(const std::string& program, const std::string& text) {
  std::fputs(text.c_str(), stdout);
  // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
  // that failed earlier, inside fputs.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  std::fprintf(stderr, "%s: cannot write standard output\n", program.c_str());
  return 1;
}

// Returns the status so that callers can report and return in one statement. `usage` has to end
// with its own newline, as none is added.
int usage_error(const std::string& program, const std::string& message, const std::string& usage) {
  std::fprintf(stderr, "%s: %s\n%s", program.c_str(), message.c_str(), usage.c_str());
  return 2;
}

// The pointer leads into `subcommands` and is valid only as long as that vector lives unchanged;
// nullptr means no such name.
const Subcommand* find_subcommand(const std::vector<Subcommand>& subcommands, const std::string& name) {
  for (const auto& subcommand : subcommands)
    if (subcommand.name == name) return &subcommand;
  return nullptr;
}

// `others`: the words besides the subcommands that the place of `name`
// takes, among which a close one is looked for too.
std::string unknown_subcommand(const std::vector<Subcommand>& subcommands, const std::string& name,
                               const std::vector<std::string>& others) {
  std::vector<std::string> names = others;
  for (const auto& subcommand : subcommands) names.push_back(subcommand.name);
  std::string message = "unknown subcommand \"" + name + "\"";
  const std::string near = command_line::closest(name, names);
  // With no close word the message lists the names literally, so this list has to follow the table
  // built in run_command.
  message += near.empty() ? " (gen, compare, stress, explain or check)" : " (did you mean \"" + near + "\"?)";
  return message;
}

// The problem whose solver `name` is, or "" when it is no solver.
std::string problem_of_solver(const std::string& name) {
  for (const char* problem : {"bisplit", "sumchain"}) {
    const auto& solvers = solvers_of(problem);
    if (std::find(solvers.begin(), solvers.end(), name) != solvers.end()) return problem;
  }
  return "";
}

// A solver's name where `problem` takes a subcommand: what it is and where
// it is run or described instead.
std::string solver_not_subcommand(const std::string& problem, const std::string& name) {
  // `name` must already be known as a solver, as run_command makes sure; otherwise the owner would
  // be empty and leave gaps in the message.
  const std::string owner = problem_of_solver(name);
  return "\"" + name + "\" is a solver" + (owner == problem ? "" : " of " + owner) +
         ", not a subcommand: run it as " + name + " < FILE, or see " + owner + " help " + name;
}

// What the solver itself prints for --help: it is run in this process's
// place, so its words and its status are the solver's own.
int solver_help(const std::string& problem, const std::string& solver) {
  std::string path;
  try {
    // path() returns a reference into the temporary SolverPaths, which dies at the end of this
    // statement; assigning to a string copies it in time.
    path = SolverPaths({solver}).path(solver);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", problem.c_str(), error.what());
    return 2;
  }
  if (path.empty()) {
    std::fprintf(stderr, "%s: no executable %s beside %s or on PATH; its usage is in %s(1)\n", problem.c_str(),
                 solver.c_str(), problem.c_str(), problem.c_str());
    return 2;
  }
  // A successful exec discards whatever is still in the stdio buffers, so they are emptied first.
  std::fflush(stdout);
  ::execl(path.c_str(), path.c_str(), "--help", static_cast<char*>(nullptr));
  // Reached only when execl failed, since on success it does not return.
  std::fprintf(stderr, "%s: cannot run %s: %s\n", problem.c_str(), path.c_str(), std::strerror(errno));
  return 2;
}

// `PROBLEM help WORD...` and `PROBLEM --help WORD...`, as git's help takes
// them: "help" is the command's own help, a subcommand's name its help, and
// a solver's name the solver's usage.
int help_on(const std::string& problem, const std::vector<Subcommand>& subcommands, int count, char** words) {
  const std::string usage = command_usage(problem);
  // Read without a look at `count`, so callers must pass at least one word; run_command does so in
  // both of its calls.
  const std::string name = words[0];
  const Subcommand* subcommand = find_subcommand(subcommands, name);
  std::vector<std::string> others = solvers_of(problem);
  const bool solver = std::find(others.begin(), others.end(), name) != others.end();
  // Added after the solver test above, so that "help" is offered as a close word without being
  // taken for a solver.
  others.emplace_back("help");
  // An unknown first word is reported before surplus words are, as it is the likelier mistake to
  // explain both.
  if (subcommand == nullptr && !solver && name != "help") {
    const std::string owner = problem_of_solver(name);
    if (!owner.empty())
      return usage_error(problem,
                         "\"" + name + "\" is a solver of " + owner + ", not of " + problem + ": see " + owner +
                             " help " + name,
                         usage);
    return usage_error(problem, unknown_subcommand(subcommands, name, others), usage);
  }
  if (count > 1) return usage_error(problem, "help takes one subcommand", usage);
  if (subcommand != nullptr) return print_help(problem, subcommand->usage + subcommand->details);
  if (solver) return solver_help(problem, name);
  return print_help(problem, command_help(problem, subcommands));
}

int run_subcommand(const std::string& problem, const Subcommand& subcommand, int argc, char** argv) {
  const std::string program = problem + " " + subcommand.name;
  std::vector<command_line::Option> options = subcommand.options;
  // The two common options go behind the subcommand's own, so their indices follow from its size:
  // compare has 8 options, which makes help 8 and version 9. The subcommand's own indices stay as
  // they were.
  const std::size_t help = options.size();
  options.push_back(command_line::help_option);
  options.push_back(command_line::version_option);
  command_line::Parsed parsed = command_line::parse(argc, argv, options);
  if (!parsed.error.empty()) return usage_error(program, parsed.error, subcommand.usage);
  // The first of the two wins, so "--version --help" asks for the version.
  for (const auto& given : parsed.options) {
    if (given.option == help) return print_help(program, subcommand.usage + subcommand.details);
    if (given.option == help + 1) return print_help(program, version_line(problem));
  }
  try {
    // The Invocation gets the extended table that was parsed with, so that the indices in `parsed`
    // still match. `parsed` is moved from here and must not be used afterwards.
    return subcommand.body(Invocation(problem, program, options, std::move(parsed)));
  } catch (const UsageError& error) {
    // UsageError derives from std::runtime_error, so this handler has to stand before the one for
    // std::exception, or the usage would not be printed.
    return usage_error(program, error.what(), subcommand.usage);
  } catch (const std::bad_alloc&) {
    // Running out of memory is no fault of the arguments, so it ends with 1 where other exceptions
    // end with 2.
    std::fprintf(stderr, "%s: out of memory\n", program.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.what());
  }
  return 2;
}

}  // namespace

int run_command(const std::string& problem, int argc, char** argv) {
  const bool bisplit = problem == "bisplit";
  // The order here is the order of the list in the help. The vector lives until run_command
  // returns, which keeps the pointer from find_subcommand valid while the body runs.
  const std::vector<Subcommand> subcommands{
      gen_subcommand(problem), compare_subcommand(problem), stress_subcommand(problem),
      bisplit ? bisplit_explain_subcommand() : sumchain_explain_subcommand(),
      bisplit ? bisplit_check_subcommand() : sumchain_check_subcommand()};
  const std::string usage = command_usage(problem);
  if (argc < 2) return usage_error(problem, "missing the subcommand", usage);
  const std::string word = argv[1];
  // A lone "-" is not taken as an option; it goes on to the subcommand lookup and is reported as
  // unknown there.
  if (word.size() > 1 && word[0] == '-') {
    // Before the subcommand only the command's own options: a subcommand's
    // would be ambiguous there.
    const std::vector<command_line::Option> options{command_line::help_option, command_line::version_option};
    // The count of 2 limits the parser to the program name and this one word; what follows is
    // judged below.
    const command_line::Parsed parsed = command_line::parse(2, argv, options);
    if (!parsed.error.empty()) return usage_error(problem, parsed.error, usage);
    // A bare "--" parses without an error and without an option.
    if (parsed.options.empty()) return usage_error(problem, "missing the subcommand before \"--\"", usage);
    // Index 0 is help because help_option comes first in `options` above.
    const bool help = parsed.options.front().option == 0;
    // "--help gen" acts as "help gen", whereas "--help --version" falls through to the next line
    // and is refused, as is "--version gen".
    if (help && argc > 2 && argv[2][0] != '-') return help_on(problem, subcommands, argc - 2, argv + 2);
    if (argc > 2) return usage_error(problem, "unexpected argument \"" + std::string(argv[2]) + "\" after " + word, usage);
    if (help) return print_help(problem, command_help(problem, subcommands));
    return print_help(problem, version_line(problem));
  }
  if (word == "help") {
    if (argc == 2) return print_help(problem, command_help(problem, subcommands));
    return help_on(problem, subcommands, argc - 2, argv + 2);
  }
  const Subcommand* subcommand = find_subcommand(subcommands, word);
  if (subcommand == nullptr) {
    // Asked before the general message, so that a solver's name, of either problem, is answered
    // with how to run it rather than with a guess at a subcommand.
    if (!problem_of_solver(word).empty()) return usage_error(problem, solver_not_subcommand(problem, word), usage);
    return usage_error(problem, unknown_subcommand(subcommands, word, {"help"}), usage);
  }
  // Shifted by one, so that the subcommand's word takes the place of the program name in argv[0].
  return run_subcommand(problem, *subcommand, argc - 1, argv + 1);
}

}  // namespace tooling
