// GNU command lines for every program of the suite, on the C library's
// getopt_long: "--opt=value" and "--opt value", a unique prefix of a long
// name ("--see" for "--seed"), short forms where a program gives them ("-h"),
// options before, between and after the operands, "--" ending the options,
// and "-" an operand like any other (standard input, where a program reads a
// FILE). What getopt_long reports as an error becomes one message in the
// suite's wording, which names the closest option when the word is near one,
// also for a long name written with one dash ("-seed" for "--seed").
//
// The parse is independent of the environment: POSIXLY_CORRECT, which would
// make getopt_long stop at the first operand, does not change it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace command_line {

// One option a program takes: "--name", and "-letter" when letter is not 0.
struct Option {
  const char* name;
  bool takes_value;
  char letter;
};

// What every program of the suite takes: -h or --help, and --version.
inline const Option help_option{"help", false, 'h'};
inline const Option version_option{"version", false, 0};

struct Given {
  std::size_t option;  // index into the program's list of options
  std::string value;   // "" for an option without a value
};

struct Parsed {
  std::vector<Given> options;         // in the order given, repeats included
  std::vector<std::string> operands;  // in order
  // Empty when the words could be followed; otherwise the reason, e.g.
  // "unknown option \"--seeds\" (did you mean \"--seed\"?)".
  std::string error;
};

// Parses argv[1 .. argc-1]; argv itself is left as it was.
Parsed parse(int argc, char* const* argv, const std::vector<Option>& options);

// The candidate closest to `word` within a small edit distance (two edits for
// longer words, one for short ones; letter case does not count), or "" when
// none is that close. A candidate with an underscore is also near a word
// close to what follows its first one ("dsu" is "bisplit_dsu").
std::string closest(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace command_line
