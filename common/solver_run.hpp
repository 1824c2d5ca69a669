// The run of a solver: its own deep stack with a guard page, the limits it
// adapts to, the one-line error exit, and the command line every solver
// shares. Nothing in it knows either problem. A solver's `main` is one call:
//
//     int main(int argc, char** argv) { return platform::run_solver(argc, argv, "name", usage, body); }
//
// and `body` reads through a TokenReader (token_reader.hpp), calls
// platform::fail for input it cannot answer, and writes its answer to
// std::cout as its last act.
#pragma once

namespace platform {

// Writes "PROGRAM: message" and a line feed to standard error and ends the
// process with status 1. Whatever the program had buffered for standard output
// is discarded, so a rejected run leaves standard output empty.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A function that fail calls first, once, on the thread that fails, before
// the message: for a program whose output is also written from other
// threads (bisplit explain --stream), so that what it has decided goes out
// before the run ends. A fault while it runs, in it or in a thread it
// waits for, ends the run at once with that fault's line.
// nullptr, as at the start, for none.
void set_before_fail(void (*hook)());

// The PROGRAM of fail's messages; run_solver sets it, other programs call this.
void set_program_name(const char* program);

// When `fd` is a terminal, one line on standard error, "PROGRAM: reading
// WHAT from the terminal; end it with Ctrl-D", as interactive programs say
// they wait; nothing for a file or a pipe. run_solver says it for the
// instance; a tool says it for each file it reads that is a terminal.
void announce_terminal_input(int fd, const char* what);

// Whether standard input was closed when run_program started. It is held open
// on /dev/null from then on, so that no file the run opens can take its
// number; the reader of standard input asks this so as to fail as a read of
// the closed descriptor would have.
bool standard_input_was_closed();

// How deep a program's recursion can go: `deep` where it may reach depths of
// the order of the input (colourings), `shallow` where it stays logarithmic or
// there is none. Without an address-space or a data limit both get the full
// deep stack; under one, a shallow program leaves more of the limit to its
// tables.
enum class Recursion { shallow, deep };

// The whole command line of a solver. No argument: runs `body` as run_program
// does, after announce_terminal_input for standard input. "--help": `usage`, then the exit statuses all solvers share, on
// standard output, status 0. "--version": "PROGRAM VERSION", status 0.
// Anything else: a one-line complaint on standard error and a line naming
// --help, status 2, with standard input left unread; an operand that names a
// file gets the line that gives it on standard input.
int run_solver(int argc, char** argv, const char* program, const char* usage, void (*body)(),
               Recursion recursion = Recursion::deep);

// Runs `body` on a thread of its own whose stack is SOLVER_STACK_BYTES
// (256 MiB in normal builds) whatever the caller's stack limit is. Under an
// address-space or a data limit (which counts the stack's mapping) it takes
// half of what the limit leaves, the less of the two, or for a shallow
// recursion at most 8 MiB, and the rest stays for the tables; a recursion that
// outgrows it ends in a one-line message instead of a signal.
// Installs the out-of-memory exit, flushes standard output and checks that the
// answer was written. Returns the process exit status.
int run_program(const char* program, void (*body)(), Recursion recursion = Recursion::deep);

}  // namespace platform
