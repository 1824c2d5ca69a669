// Black-box tests of the command lines: what every program of the suite says
// about itself (--help and --version answer on standard output with status 0,
// and an argument a program does not take gets one line on standard error,
// then the usage (a command) or a pointer to --help (a solver), and status 2;
// none of the three reads standard input, which holds an instance that a
// solver would answer, so a solver that ignored its arguments would show up
// as having read it), and the GNU habits of both commands and all their
// subcommands: both option forms, unique prefixes, signed numbers, options in
// any order, "--", "-" for standard input, -h, help on a subcommand or a
// solver, the close-match message, examples that run as printed and the exit
// statuses.

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_directory.hpp"

#include "process.hpp"
#include "solver_paths.hpp"

namespace {

// It has to be non-empty: with nothing waiting, input_read would be 0 even for a program that
// tried to read, and the checks on it would prove nothing.
const std::string waiting_instance = "3 3\n1 2\n2 3\n3 1\n";

// Passes no limits of its own, unlike run_command below, and hands every run the same waiting
// instance, so that a test can compare input_read with 0.
tooling::Outcome run_program(const std::string& program, const std::vector<std::string>& arguments) {
  return tooling::run(solver_path(program), arguments, waiting_instance);
}

// The text a failed check prints. It carries the count of bytes read, since a program that ignored
// its arguments gives itself away there.
std::string describe(const tooling::Outcome& outcome) {
  return outcome.status_text() + ", stdout \"" + outcome.out + "\", stderr \"" + outcome.err + "\", read " +
         std::to_string(outcome.input_read) + " bytes";
}

// Without a line feed, find gives npos and substr then returns the whole text; an empty text gives
// an empty line.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(CommandLine, HelpPrintsTheUsageOnStandardOutput) {
  for (const auto& program : suite_programs()) {
    SCOPED_TRACE(program);
    const auto outcome = run_program(program, {"--help"});
    EXPECT_TRUE(outcome.exited(0)) << describe(outcome);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.input_read, 0) << "--help read standard input";
    // A substring search, so the name may stand anywhere in the first line; the exact wording of
    // the commands' usage line is pinned in a later test.
    EXPECT_NE(first_line(outcome.out).find(program), std::string::npos) << outcome.out;
    // ASSERT rather than EXPECT because back() on an empty string is undefined. It ends the whole
    // test, so the programs after the failing one are not tried.
    ASSERT_FALSE(outcome.out.empty());
    EXPECT_EQ(outcome.out.back(), '\n');
    // The first letter is left out so that both "Exit status" and "exit status" match, whether the
    // phrase opens a sentence or not.
    EXPECT_NE(outcome.out.find("xit status"), std::string::npos) << "no exit statuses in\n" << outcome.out;
  }
}

TEST(CommandLine, VersionPrintsTheNameAndTheSuiteVersion) {
  for (const auto& program : suite_programs()) {
    SCOPED_TRACE(program);
    const auto outcome = run_program(program, {"--version"});
    EXPECT_TRUE(outcome.exited(0)) << describe(outcome);
    // The whole output is compared, so one extra blank or line breaks it. The expected text comes
    // from version_line, which takes the version from the SUITE_VERSION macro; a new version needs
    // no change here.
    EXPECT_EQ(outcome.out, version_line(program));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.input_read, 0) << "--version read standard input";
  }
}

// Decides by exclusion: whatever is not one of the two commands counts as a solver. A third
// command added to suite_programs() must be named here too, or the tests would expect a solver's
// style of complaint from it.
bool is_solver(const std::string& program) { return program != "bisplit" && program != "sumchain"; }

// A help or a version that never arrived is no success, as for an answer or
// a report: every program says so on standard error and ends with status 1,
// for a full device and for a closed standard output alike, without reading
// its input. A command's subcommand and the solver it shows the help of say
// it in their own name.
TEST(CommandLine, AHelpOrVersionThatCannotBeWrittenIsStatus1WithOneLine) {
  struct Case {
    std::vector<std::string> words;
    std::string program;  // the PROGRAM of the message
  };
  std::vector<Case> cases;
  for (const auto& program : suite_programs()) {
    cases.push_back({{program, "--help"}, program});
    cases.push_back({{program, "--version"}, program});
  }
  cases.push_back({{"bisplit", "gen", "--help"}, "bisplit gen"});
  cases.push_back({{"sumchain", "check", "--version"}, "sumchain check"});
  cases.push_back({{"sumchain", "help", "explain"}, "sumchain"});
  cases.push_back({{"bisplit", "help", "bisplit_recheck"}, "bisplit_recheck"});
  const std::string full = "/dev/full";
  for (const auto& c : cases) {
    for (const bool closed : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(c.words) + (closed ? " > &-" : " > /dev/full"));
      const std::string shell = "exec \"$0\" \"$@\" " + std::string(closed ? ">&-" : "> /dev/full");
      std::vector<std::string> arguments{"-c", shell, solver_path(c.words[0])};
      arguments.insert(arguments.end(), c.words.begin() + 1, c.words.end());
      const auto outcome = tooling::run("/bin/sh", arguments, waiting_instance);
      EXPECT_TRUE(outcome.exited(1)) << describe(outcome);
      EXPECT_EQ(outcome.err, c.program + ": cannot write standard output\n");
      EXPECT_EQ(outcome.input_read, 0);
    }
  }
}


// A command follows its complaint with its usage; a solver, as coreutils do,
// with one line that names --help, since its whole usage would bury the
// complaint.
TEST(CommandLine, AnArgumentNotTakenIsRefusedOnStandardErrorWithStatus2) {
  // Arguments that no program takes on its own. "--helpful" and "--version=1" begin with a real
  // option: a unique prefix such as "--he" may stand for "--help", but a longer word may not, and
  // a flag takes no value. Each entry needs at least one word, since the trace prints
  // arguments[0].
  const std::vector<std::vector<std::string>> refused{{"--bogus"}, {"-"}, {"-x"}, {"--helpful"}, {"--version=1"}};
  for (const auto& program : suite_programs()) {
    // Taken from the program's own help, once for each program, so the refusal is held to the
    // usage the program really prints and not to a copy kept here.
    const std::string usage = first_line(run_program(program, {"--help"}).out);
    for (const auto& arguments : refused) {
      SCOPED_TRACE(program + " " + arguments[0]);
      const auto outcome = run_program(program, arguments);
      EXPECT_TRUE(outcome.exited(2)) << describe(outcome);
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.input_read, 0) << "read standard input despite a refused argument";
      if (is_solver(program)) {
        // The complaint is copied from the output itself, so this pins the shape and not the
        // wording: exactly one line, then the pointer, and nothing after it. The wording is pinned
        // by the table of usage errors further down.
        EXPECT_EQ(outcome.err, outcome.first_err_line() + "\nTry '" + program + " --help' for more information.\n");
      } else {
        // An empty string is found at position 0 of any text, so without this check the search on
        // the next line would pass for a program whose help was empty.
        EXPECT_FALSE(usage.empty());
        EXPECT_NE(outcome.err.find(usage), std::string::npos) << "no usage \"" << usage << "\" in\n" << outcome.err;
      }
    }
  }
}

// What a program did with a terminal as its standard input: `typed` goes in
// as a user types it (without echo), then Ctrl-D at the start of a line.
struct TerminalRun {
  int status = -1;  // the exit status, -1 for a signal
  std::string out;
  std::string err;
};

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

TerminalRun run_on_terminal(const std::vector<std::string>& words, const std::string& typed) {
  int master = -1, terminal = -1, out[2], err[2];
  if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
    ADD_FAILURE() << "no pseudo-terminal or pipe: " << std::strerror(errno);
    return {};
  }
  termios mode{};
  ::tcgetattr(terminal, &mode);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(terminal, TCSANOW, &mode);
  std::vector<char*> argv;
  const std::string path = solver_path(words[0]);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (std::size_t i = 1; i < words.size(); ++i) argv.push_back(const_cast<char*>(words[i].c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(terminal, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(terminal);
  ::close(out[1]);
  ::close(err[1]);
  const std::string input = typed + "\x04";
  EXPECT_EQ(::write(master, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  TerminalRun run;
  run.out = read_all(out[0]);
  run.err = read_all(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (const int fd : {master, out[0], err[0]}) ::close(fd);
  return run;
}

// A program that reads from a terminal says so, and how to end the input,
// in one line on standard error before it waits, as interactive programs
// do; it then answers as it does for the same bytes from a pipe, where it
// says nothing (every other test pins its empty standard error there).
TEST(CommandLine, AProgramWaitingOnATerminalSaysWhatItReadsAndThatCtrlDEndsIt) {
  ScratchDirectory scratch;
  const std::string graph = scratch.file("triangles.txt", waiting_instance);
  const std::string values = "5 3 4\n1 2 3 1 2\n";
  const std::string chain = scratch.file("chain.txt", values);
  const std::string graph_certificate = tooling::run(solver_path("bisplit"), {"explain", "--json", graph}, "").out;
  const std::string chain_json =
      scratch.file("chain.json", tooling::run(solver_path("sumchain"), {"explain", "--json", chain}, "").out);
  struct Case {
    std::vector<std::string> words;
    std::string typed;  // on the terminal
    std::string line;   // the one line on standard error
  };
  std::vector<Case> cases;
  for (const auto& program : suite_programs()) {
    if (!is_solver(program)) continue;
    cases.push_back({{program}, program.rfind("bisplit", 0) == 0 ? waiting_instance : values,
                     program + ": reading the instance from the terminal; end it with Ctrl-D"});
  }
  cases.push_back({{"bisplit", "explain"}, waiting_instance,
                   "bisplit explain: reading the instance from the terminal; end it with Ctrl-D"});
  cases.push_back({{"sumchain", "explain", "--json", "-"}, values,
                   "sumchain explain: reading the instance from the terminal; end it with Ctrl-D"});
  cases.push_back({{"bisplit", "check", graph, "-"}, graph_certificate,
                   "bisplit check: reading the certificate from the terminal; end it with Ctrl-D"});
  cases.push_back({{"sumchain", "check", "-", chain_json}, values,
                   "sumchain check: reading the instance from the terminal; end it with Ctrl-D"});
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const TerminalRun on_terminal = run_on_terminal(c.words, c.typed);
    const auto from_pipe = tooling::run(solver_path(c.words[0]), {c.words.begin() + 1, c.words.end()}, c.typed);
    ASSERT_TRUE(from_pipe.exited(0) && from_pipe.err.empty()) << describe(from_pipe);
    EXPECT_EQ(on_terminal.status, 0) << on_terminal.err;
    EXPECT_EQ(on_terminal.err, c.line + "\n");
    EXPECT_EQ(on_terminal.out, from_pipe.out);
  }
}

// ---------------------------------------------------------------------------
// The two commands and their subcommands

const std::string triangles = "3 6\n1 2\n2 3\n3 1\n1 2\n2 3\n3 1\n";
// The first line gives n, L and R as 5, 3 and 4, the second the five values.
const std::string small_chain = "5 3 4\n1 2 3 1 2\n";
// The certificate for small_chain. It must hold up under "check --optimal", whose reference run
// has to exit with 0. The chain lists positions, not values: positions 1, 2, 4, 5 hold 1, 2, 1, 2,
// whose neighbouring sums 3, 3, 3 lie within 3..4. Taking position 3 as well would bring in 2 + 3
// = 5, which is above R.
const std::string small_chain_json =
    "{\"problem\": \"sumchain\", \"n\": 5, \"L\": 3, \"R\": 4, \"answer\": 4, \"chain\": [1, 2, 4, 5]}\n";

// Runs a whole command line as a person would type it: the first word is the program, the rest its
// arguments. The list must not be empty, because front() and begin() + 1 both rely on a first
// word. Unlike run_program, it gives empty standard input unless told otherwise.
tooling::Outcome run_command(const std::vector<std::string>& words, const std::string& input = "") {
  tooling::Limits limits;
  limits.timeout_seconds = 120;
  const std::vector<std::string> arguments(words.begin() + 1, words.end());
  return tooling::run(solver_path(words.front()), arguments, input, limits);
}

// Each spelling is compared with a reference run of the same command, not with stored text, so a
// change in what a subcommand prints leaves this test alone. What it pins is that spelling, order
// and source of input make no difference.
TEST(CommandLine, EveryOptionFormOrderAndStandardInputGivesTheSameRun) {
  ScratchDirectory scratch;
  const std::string graph = scratch.file("triangles.txt", triangles);
  const std::string chain = scratch.file("chain.txt", small_chain);
  const std::string certificate = scratch.file("chain.json", small_chain_json);
  struct Case {
    std::vector<std::string> reference;
    std::vector<std::vector<std::string>> same;  // each gives the reference's bytes and status
    std::string input;                            // for every run
  };
  // In the explain cases the input holds the same text as the file named in the reference, so "-",
  // a missing FILE and the path must all print the same bytes. "--se", "--js" and "--opt" are
  // unique prefixes of --seed, --json and --optimal, and after "--" the word "random" or a file
  // still counts as an argument.
  const std::vector<Case> cases{
      {{"bisplit", "gen", "random", "--n", "5", "--m", "4", "--seed", "3"},
       {{"bisplit", "gen", "random", "--n=5", "--m=4", "--seed=3"},
        {"bisplit", "gen", "--seed", "3", "random", "--m=4", "--n", "5"},
        {"bisplit", "gen", "--n", "5", "--m", "4", "--se", "3", "--", "random"},
        {"bisplit", "gen", "random", "--n", "+5", "--m=+4", "--seed", "+3"}},
       ""},
      {{"sumchain", "gen", "random", "--n", "4", "--L", "-3", "--R", "3", "--min", "-2", "--max", "2"},
       {{"sumchain", "gen", "--L=-3", "--R=3", "--min=-2", "--max=2", "random", "--n=4"},
        {"sumchain", "gen", "--max", "2", "--min", "-2", "--R", "3", "--L", "-3", "--n", "4", "--", "random"},
        {"sumchain", "gen", "random", "--n=+4", "--L", "-3", "--R", "+3", "--min", "-2", "--max", "+2"}},
       ""},
      {{"bisplit", "explain", "--json", graph},
       {{"bisplit", "explain", graph, "--json"}, {"bisplit", "explain", "--js", "-"}, {"bisplit", "explain", "--json"},
        {"bisplit", "explain", "--json", "--", "-"}},
       triangles},
      {{"bisplit", "explain", "--dot", "--block", "2", graph},
       {{"bisplit", "explain", "--block=2", graph, "--dot"}, {"bisplit", "explain", "-", "--dot", "--block", "2"},
        {"bisplit", "explain", "--dot", "--block", "+2", graph}},
       triangles},
      {{"sumchain", "explain", chain},
       {{"sumchain", "explain", "-"}, {"sumchain", "explain"}, {"sumchain", "explain", "--", chain}},
       small_chain},
      {{"sumchain", "check", "--optimal", chain, certificate},
       {{"sumchain", "check", chain, certificate, "--optimal"}, {"sumchain", "check", chain, "--opt", "-"},
        {"sumchain", "check", "--optimal", "-", certificate}},
       small_chain_json},
      {{"sumchain", "stress", "--cases", "20", "--seed", "5"},
       {{"sumchain", "stress", "--cases=20", "--seed=5"}, {"sumchain", "stress", "--seed", "5", "--cases", "20"},
        {"sumchain", "stress", "--cases", "+20", "--seed=+5"}},
       ""},
  };
  for (const auto& c : cases) {
    const auto reference = run_command(c.reference, c.input);
    SCOPED_TRACE(::testing::PrintToString(c.reference));
    // The reference has to succeed and print something. Otherwise a command that failed the same
    // way in each spelling, or printed nothing, would agree with itself and pass.
    EXPECT_TRUE(reference.exited(0) && reference.err.empty()) << describe(reference);
    EXPECT_FALSE(reference.out.empty());
    for (const auto& words : c.same) {
      SCOPED_TRACE(::testing::PrintToString(words));
      // A "-" certificate or instance takes the case's input; the other
      // file then keeps its own.
      const std::string& input = words[1] == "check" && words.back() == "-" ? small_chain_json
                                 : words[1] == "check"                      ? small_chain
                                                                            : c.input;
      const auto outcome = run_command(words, input);
      EXPECT_TRUE(outcome.exited(0) && outcome.err.empty()) << describe(outcome);
      EXPECT_EQ(outcome.out, reference.out);
    }
  }
}

TEST(CommandLine, HelpAndVersionOfBothCommandsAndEverySubcommand) {
  for (const std::string command : {"bisplit", "sumchain"}) {
    const auto help = run_command({command, "--help"});
    EXPECT_TRUE(help.exited(0)) << describe(help);
    EXPECT_EQ(first_line(help.out), "usage: " + command + " SUBCOMMAND [OPTION]... [ARGUMENT]...");
    // The two blanks before the name and the one after it tie the match to an entry of the list,
    // so a mention of the word in running text does not count.
    for (const auto& subcommand : suite_subcommands())
      EXPECT_NE(help.out.find("\n  " + subcommand + " "), std::string::npos) << "no " << subcommand << " in\n" << help.out;
    // The underscore keeps out the command itself and the other problem's solvers: for "bisplit"
    // it lets through "bisplit_dsu" but neither "bisplit" nor "sumchain_window".
    for (const auto& solver : suite_programs())
      if (solver.rfind(command + "_", 0) == 0) {
        // The blank after the name matters here: without it the entry for "bisplit_dsu_full" would
        // also satisfy the search for "bisplit_dsu".
        EXPECT_NE(help.out.find("\n  " + solver + " "), std::string::npos) << "no " << solver << " in\n" << help.out;
      }
    // "help help" is the command's own help, as git's is.
    for (const std::vector<std::string>& same :
         {std::vector<std::string>{command, "-h"}, {command, "help"}, {command, "--he"}, {command, "help", "help"},
          {command, "--help", "help"}}) {
      SCOPED_TRACE(::testing::PrintToString(same));
      EXPECT_EQ(run_command(same).out, help.out);
    }
    EXPECT_EQ(run_command({command, "--version"}).out, version_line(command));

    for (const auto& subcommand : suite_subcommands()) {
      SCOPED_TRACE(command + " " + subcommand);
      // The reference for this subcommand: every other way of asking for its help, below, must
      // print these same bytes.
      const auto sub_help = run_command({command, subcommand, "--help"});
      EXPECT_TRUE(sub_help.exited(0) && sub_help.err.empty()) << describe(sub_help);
      // rfind with position 0 can match at the start only, so this asks whether the line begins
      // with the usage of this very subcommand; what follows is left free.
      EXPECT_EQ(first_line(sub_help.out).rfind("usage: " + command + " " + subcommand + " ", 0), 0U) << sub_help.out;
      EXPECT_NE(sub_help.out.find("xit status"), std::string::npos) << sub_help.out;
      // Each subcommand's help must name its own manual page, for example "bisplit-gen(1)".
      EXPECT_NE(sub_help.out.find(command + "-" + subcommand + "(1)"), std::string::npos) << "no page named in\n"
                                                                                            << sub_help.out;
      EXPECT_EQ(run_command({command, subcommand, "-h"}).out, sub_help.out);
      EXPECT_EQ(run_command({command, "help", subcommand}).out, sub_help.out);
      EXPECT_EQ(run_command({command, "--help", subcommand}).out, sub_help.out);
      EXPECT_EQ(run_command({command, "-h", subcommand}).out, sub_help.out);
      // Help comes first, whatever else the line holds.
      EXPECT_EQ(run_command({command, subcommand, "x", "--help", "y"}).out, sub_help.out);
      const auto version = run_command({command, subcommand, "--version"});
      EXPECT_TRUE(version.exited(0)) << describe(version);
      // A subcommand has no version line of its own: "bisplit gen --version" prints the line of
      // "bisplit".
      EXPECT_EQ(version.out, version_line(command));
    }
    // The solvers the command's help lists: their own usage.
    for (const auto& solver : suite_programs()) {
      if (solver.rfind(command + "_", 0) != 0) continue;
      SCOPED_TRACE(command + " help " + solver);
      // The solver is run directly, and the command must pass on the same text, so the help of a
      // solver cannot differ between the two ways to reach it.
      const auto own = run_command({solver, "--help"});
      const auto through_help = run_command({command, "help", solver});
      EXPECT_TRUE(through_help.exited(0) && through_help.err.empty()) << describe(through_help);
      EXPECT_EQ(through_help.out, own.out);
      EXPECT_EQ(run_command({command, "--help", solver}).out, own.out);
    }
  }
}

// The shell lines of the "Example:" of a help text: the rest of that line,
// or the indented lines after it up to "See ...". A line "  # TEXT" is what
// the line before it prints.
struct ExampleLine {
  // The shell line without its indentation or the "Example: " before it.
  std::string command;
  std::string printed;  // "" when the help does not say
};
// For "Example: a | b", then "  # 4", then "See ...", the result is one entry with command "a | b"
// and printed "4\n". A text without an example gives an empty list, which the caller must check
// for.
std::vector<ExampleLine> example_of(const std::string& help) {
  std::vector<ExampleLine> lines;
  // The line feed in the pattern finds the heading only at the start of a line; the + 1 below then
  // skips it.
  const auto start = help.find("\nExample:");
  if (start == std::string::npos) return lines;
  std::istringstream text(help.substr(start + 1));
  std::string line;
  std::getline(text, line);
  // "Example: " is 9 characters long, so a heading with nothing after it adds no command and the
  // indented lines supply them all.
  if (line.size() > 9) lines.push_back({line.substr(9), ""});
  // Stops at the first line without two leading blanks, an empty line included.
  while (std::getline(text, line) && line.rfind("  ", 0) == 0) {
    // Several such lines in a row add up, each with its line feed, so printed can be compared with
    // the whole output. With no command before it, the line is kept as a command, which the shell
    // takes as a comment.
    if (line.rfind("  # ", 0) == 0 && !lines.empty())
      lines.back().printed += line.substr(4) + "\n";
    else
      lines.push_back({line.substr(2), ""});
  }
  return lines;
}

// An installed help must not lean on the source tree: each example runs as
// printed in an empty directory, with the suite's programs on PATH.
TEST(CommandLine, HelpExamplesRunAsPrintedInAnEmptyDirectory) {
  for (const std::string command : {"bisplit", "sumchain"}) {
    for (const std::string subcommand : {"gen", "explain", "check"}) {
      SCOPED_TRACE(command + " help " + subcommand);
      const auto help = run_command({command, "help", subcommand});
      const auto lines = example_of(help.out);
      // Without this, a help that lost its example, or whose layout example_of no longer
      // recognises, would leave the loop below with nothing to run and the test would pass.
      ASSERT_FALSE(lines.empty()) << help.out;
      // One directory for all lines of an example, so a later line can use a file that an earlier
      // one wrote. Each line still gets a shell of its own: variables and directory changes do not
      // carry over.
      ScratchDirectory scratch("help-example");
      for (const auto& line : lines) {
        SCOPED_TRACE(line.command);
        // The word "sh" becomes $0, the directory $1 and the programs' directory $2. Passed as
        // arguments and quoted, the two paths survive blanks that would split them if they were
        // pasted into the script. The && keeps the example from running elsewhere when cd fails.
        const auto outcome = tooling::run(
            "/bin/sh", {"-c", "cd \"$1\" && PATH=\"$2:$PATH\" && " + line.command, "sh", scratch.path(""), SOLVER_BIN_DIR},
            "");
        // The status of a pipeline is that of its last program, so the empty standard error is
        // what shows up a complaint from an earlier one.
        EXPECT_TRUE(outcome.exited(0) && outcome.err.empty()) << describe(outcome);
        if (!line.printed.empty()) {
          EXPECT_EQ(outcome.out, line.printed);
        }
      }
    }
  }
}

TEST(CommandLine, UsageErrorsNameTheProblemAndTheCloseOptionAndExit2) {
  ScratchDirectory scratch;
  const std::string graph = scratch.file("triangles.txt", triangles);
  struct Case {
    std::vector<std::string> words;
    std::string first_err_line;
  };
  const std::vector<Case> cases{
      {{"bisplit"}, "bisplit: missing the subcommand"},
      {{"bisplit", "chek"}, "bisplit: unknown subcommand \"chek\" (did you mean \"check\"?)"},
      {{"sumchain", "generate"}, "sumchain: unknown subcommand \"generate\" (gen, compare, stress, explain or check)"},
      {{"sumchain", "help", "stres"}, "sumchain: unknown subcommand \"stres\" (did you mean \"stress\"?)"},
      {{"bisplit", "--verison"}, "bisplit: unknown option \"--verison\" (did you mean \"--version\"?)"},
      {{"bisplit", "-x"}, "bisplit: unknown option \"-x\""},
      {{"bisplit", "gen", "random", "--n", "3", "--m", "2", "--seeds", "4"},
       "bisplit gen: unknown option \"--seeds\" (did you mean \"--seed\"?)"},
      {{"sumchain", "gen", "random", "--n", "3", "--m", "3"}, "sumchain gen: option \"--m\" is ambiguous (--min, --max)"},
      {{"sumchain", "gen", "random", "--n"}, "sumchain gen: option \"--n\" needs a value"},
      {{"bisplit", "compare", "--timeot", "3", "x.txt"},
       "bisplit compare: unknown option \"--timeot\" (did you mean \"--timeout\"?)"},
      {{"bisplit", "stress", "--s", "3"}, "bisplit stress: option \"--s\" is ambiguous (--seed, --solver)"},
      {{"sumchain", "stress", "--max-m", "3"}, "sumchain stress: unknown option \"--max-m\" (did you mean \"--max-n\"?)"},
      {{"bisplit", "explain", "--json=yes"}, "bisplit explain: option \"--json\" takes no value"},
      {{"bisplit", "explain", "--blok", "2"}, "bisplit explain: unknown option \"--blok\" (did you mean \"--block\"?)"},
      {{"sumchain", "explain", "--dot"}, "sumchain explain: unknown option \"--dot\""},
      {{"sumchain", "check", "--optimall", "a", "b"},
       "sumchain check: unknown option \"--optimall\" (did you mean \"--optimal\"?)"},
      {{"sumchain", "check", "-", "-"}, "sumchain check: INSTANCE and CERTIFICATE cannot both be standard input"},
      {{"bisplit_dsu", "--hlep"}, "bisplit_dsu: unknown option \"--hlep\" (did you mean \"--help\"?)"},
      {{"sumchain_window", "-"}, "sumchain_window: unexpected argument \"-\""},
      // Close matches beyond the options: a subcommand, a family, a solver,
      // letter case, a single dash.
      {{"bisplit", "Gen"}, "bisplit: unknown subcommand \"Gen\" (did you mean \"gen\"?)"},
      {{"bisplit", "hlep"}, "bisplit: unknown subcommand \"hlep\" (did you mean \"help\"?)"},
      {{"bisplit", "help", "bisplit_dsx"}, "bisplit: unknown subcommand \"bisplit_dsx\" (did you mean \"bisplit_dsu\"?)"},
      // A solver's name where a subcommand goes, a solver of the other
      // problem, a solver's name without its problem.
      {{"bisplit", "bisplit_dsu"},
       "bisplit: \"bisplit_dsu\" is a solver, not a subcommand: run it as bisplit_dsu < FILE, or see bisplit help "
       "bisplit_dsu"},
      {{"bisplit", "sumchain_window", graph},
       "bisplit: \"sumchain_window\" is a solver of sumchain, not a subcommand: run it as sumchain_window < FILE, or "
       "see sumchain help sumchain_window"},
      {{"bisplit", "help", "sumchain_segtree"},
       "bisplit: \"sumchain_segtree\" is a solver of sumchain, not of bisplit: see sumchain help sumchain_segtree"},
      {{"sumchain", "--help", "bisplit_dsu_full"},
       "sumchain: \"bisplit_dsu_full\" is a solver of bisplit, not of sumchain: see bisplit help bisplit_dsu_full"},
      {{"bisplit", "help", "recheck"}, "bisplit: unknown subcommand \"recheck\" (did you mean \"bisplit_recheck\"?)"},
      {{"bisplit", "compare", "--solvers", "dsu", graph},
       "bisplit compare: --solvers: \"dsu\" is not a solver of this problem (did you mean \"bisplit_dsu\"?)"},
      {{"bisplit", "compare", "--skip", "bisplit_dsu,intervl", graph},
       "bisplit compare: --skip: \"intervl\" is not a solver of this problem (did you mean \"bisplit_interval\"?)"},
      {{"sumchain", "stress", "--solver", "window=/bin/true"},
       "sumchain stress: --solver: \"window\" is not a solver of this problem (did you mean \"sumchain_window\"?)"},
      {{"bisplit", "--help", "gne"}, "bisplit: unknown subcommand \"gne\" (did you mean \"gen\"?)"},
      {{"bisplit", "--help", "-x"}, "bisplit: unexpected argument \"-x\" after --help"},
      {{"sumchain", "help", "help", "gen"}, "sumchain: help takes one subcommand"},
      {{"bisplit", "gen", "randon", "--n", "3", "--m", "2"},
       "bisplit gen: unknown bisplit family \"randon\" (did you mean \"random\"?)"},
      {{"sumchain", "gen", "Extreme", "--n", "3"}, "sumchain gen: unknown sumchain family \"Extreme\" (did you mean \"extreme\"?)"},
      {{"bisplit", "gen", "zigzag", "--n", "3"}, "bisplit gen: unknown bisplit family \"zigzag\""},
      {{"bisplit", "compare", "--solver", "bisplit_dsux=/bin/true", "x.txt"},
       "bisplit compare: --solver: \"bisplit_dsux\" is not a solver of this problem (did you mean \"bisplit_dsu\"?)"},
      {{"sumchain", "stress", "--solver=sumchain_windw=/bin/true"},
       "sumchain stress: --solver: \"sumchain_windw\" is not a solver of this problem (did you mean \"sumchain_window\"?)"},
      {{"sumchain", "stress", "--solver=bisplit_dsu=/bin/true"},
       "sumchain stress: --solver: \"bisplit_dsu\" is not a solver of this problem"},
      {{"sumchain", "gen", "random", "--n", "3", "--l", "-4"}, "sumchain gen: unknown option \"--l\" (did you mean \"--L\"?)"},
      {{"bisplit", "explain", "--JSON"}, "bisplit explain: unknown option \"--JSON\" (did you mean \"--json\"?)"},
      {{"bisplit", "gen", "random", "-n", "5"}, "bisplit gen: unknown option \"-n\" (did you mean \"--n\"?)"},
      {{"bisplit", "gen", "random", "--n", "5", "-seed=3"}, "bisplit gen: unknown option \"-s\" (did you mean \"--seed\"?)"},
      {{"sumchain", "check", "-optimal", "a", "b"}, "sumchain check: unknown option \"-o\" (did you mean \"--optimal\"?)"},
      {{"bisplit_dsu", "-help"}, "bisplit_dsu: unknown option \"-e\" (did you mean \"--help\"?)"},
      {{"sumchain_bounds", "-version"}, "sumchain_bounds: unknown option \"-v\" (did you mean \"--version\"?)"},
      {{"sumchain_hashed", "--HELP"}, "sumchain_hashed: unknown option \"--HELP\" (did you mean \"--help\"?)"},
      // A file given to a solver: the message says how to give it.
      {{"bisplit_dsu", graph},
       "bisplit_dsu: unexpected argument \"" + graph + "\"; the instance comes on standard input: bisplit_dsu < " + graph},
      {{"bisplit_recheck", scratch.path("")}, "bisplit_recheck: unexpected argument \"" + scratch.path("") + "\""},
      {{"bisplit_interval", scratch.path("absent.txt")},
       "bisplit_interval: unexpected argument \"" + scratch.path("absent.txt") + "\""},
      // A number with a sign is one, but a sign alone or two are not.
      {{"bisplit", "gen", "random", "--n", "+-5"}, "bisplit gen: --n: \"+-5\" is not a 64-bit integer"},
      {{"bisplit", "gen", "random", "--n", "+"}, "bisplit gen: --n: \"+\" is not a 64-bit integer"},
      {{"sumchain", "stress", "--seed", "++1"}, "sumchain stress: --seed: \"++1\" is not an unsigned 64-bit integer"},
      {{"bisplit", "explain", "--dot", "--block", "+0"}, "bisplit explain: --block: +0 is outside 1..2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto outcome = run_command(c.words, waiting_instance);
    EXPECT_TRUE(outcome.exited(2)) << describe(outcome);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.input_read, 0) << "read standard input despite a usage error";
    EXPECT_EQ(outcome.first_err_line(), c.first_err_line);
    if (is_solver(c.words[0])) {
      EXPECT_EQ(outcome.err, c.first_err_line + "\nTry '" + c.words[0] + " --help' for more information.\n");
    } else {
      EXPECT_NE(outcome.err.find("\nusage: " + c.words[0]), std::string::npos) << outcome.err;
    }
  }
}

TEST(CommandLine, ExitStatusesSaySuccessFindingOrBadArguments) {
  ScratchDirectory scratch;
  const std::string graph = scratch.file("triangles.txt", triangles);
  // Well-formed JSON that names the right problem but gives no answer, so the check has a
  // certificate to reject, which is status 1 and not 2.
  const std::string forged = scratch.file("forged.json", "{\"problem\": \"bisplit\"}");
  // Prints 7 without looking at the instance. Put in place of bisplit_dsu through --solver, it
  // gives compare a wrong answer to report.
  const std::string wrong = scratch.file("wrong.sh", "#!/bin/sh\necho 7\n", true);
  struct Case {
    std::vector<std::string> words;
    int status;
  };
  // Status 1 is for what a run finds out and 2 for a command line that cannot be carried out. So
  // bad.txt, which announces 3 vertices and then names vertex 9, gives 1, while a file that is
  // absent or a certificate left out gives 2. The large instance is generated while this table is
  // being built.
  const std::vector<Case> cases{
      {{"bisplit", "compare", graph}, 0},
      {{"bisplit", "compare", "--solver", "bisplit_dsu=" + wrong, graph}, 1},
      {{"bisplit", "check", graph, forged}, 1},
      {{"bisplit", "explain", scratch.file("bad.txt", "3 2\n1 2\n2 9\n")}, 1},
      {{"bisplit", "explain", scratch.path("absent.txt")}, 2},
      {{"bisplit", "check", graph}, 2},
      // A drawing too large is a finding about the instance, not a bad argument.
      {{"bisplit", "explain", "--dot", scratch.file("large.txt", run_command({"bisplit", "gen", "triangles", "--n", "3000",
                                                                                "--m", "2001"}).out)},
       1},
      {{"bisplit", "help", "bisplit_dsu"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto outcome = run_command(c.words);
    EXPECT_TRUE(outcome.exited(c.status)) << describe(outcome);
  }
}

// The tools take standard input as a file ("-", or no FILE where one may be
// left out), and judge it as one before reading: closed, open for writing
// only or a directory, it cannot be read at all, which is status 2 with the
// message alone, however the input is named.
TEST(CommandLine, AStandardInputThatCannotBeReadAtAllIsStatus2HoweverItIsNamed) {
  ScratchDirectory scratch;
  const std::string instance = scratch.file("triangles.txt", triangles);
  // Not a real certificate, and it need not be: the cases below expect a complaint about standard
  // input and nothing else.
  const std::string certificate = scratch.file("certificate.json", "{}");
  struct Case {
    // At least two words, because the expected message is built from words[0] and words[1].
    std::vector<std::string> words;  // the command, its subcommand and arguments
    bool write_only_too;              // also judged so when standard input is open for writing only
  };
  const std::vector<Case> cases{
      {{"bisplit", "explain"}, true},
      {{"bisplit", "explain", "-"}, true},
      {{"bisplit", "explain", "--dot", "--", "-"}, true},
      {{"sumchain", "explain", "--json"}, true},
      {{"sumchain", "explain", "-"}, true},
      {{"bisplit", "check", "-", certificate}, true},
      {{"bisplit", "check", instance, "-"}, true},
      {{"sumchain", "check", "--optimal", "-", certificate}, true},
      {{"sumchain", "check", instance, "-"}, true},
      {{"bisplit", "compare", "-"}, false},
  };
  // A directory can be opened for reading; it is the read that fails. O_CLOEXEC keeps this
  // descriptor and the next from being inherited by the programs under their own numbers.
  const int directory = ::open("/", O_RDONLY | O_CLOEXEC);
  const int write_only = ::open(scratch.path("written").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  // A failed open returns -1, the same value that stands for a closed standard input below, so the
  // case would quietly test the wrong situation.
  ASSERT_TRUE(directory >= 0 && write_only >= 0);
  struct Input {
    const char* situation;
    // -1 asks for standard input to be closed.
    int fd;
    // The system's text for the error. A closed descriptor and one open for writing only both give
    // "Bad file descriptor", so these two situations share a message.
    const char* reason;
  };
  for (const Input& input : {Input{"closed", -1, "Bad file descriptor"}, Input{"a directory", directory, "Is a directory"},
                             Input{"open for writing only", write_only, "Bad file descriptor"}}) {
    for (const auto& c : cases) {
      // Tells the situation by its descriptor, which works because the assertion above rules out
      // -1 for write_only.
      if (input.fd == write_only && !c.write_only_too) continue;
      SCOPED_TRACE(::testing::PrintToString(c.words) + ", standard input " + input.situation);
      const auto outcome =
          tooling::run_with_descriptor(solver_path(c.words[0]), {c.words.begin() + 1, c.words.end()}, input.fd);
      EXPECT_TRUE(outcome.exited(2)) << describe(outcome);
      EXPECT_EQ(outcome.out, "");
      // The whole of standard error is compared, so no usage may follow: this is status 2 without
      // the usage that a bad argument brings.
      EXPECT_EQ(outcome.err, c.words[0] + " " + c.words[1] + ": cannot read standard input: " + input.reason + "\n");
    }
  }
  ::close(directory);
  ::close(write_only);
}

}  // namespace
