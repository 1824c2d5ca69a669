#include "command_line.hpp"

#include <getopt.h>

#include <algorithm>
#include <cctype>

namespace command_line {

namespace {

// getopt_long's code for an operand in "-" (in order) mode.
constexpr int operand_code = 1;
// Long options report `first_code + index`, clear of every letter.
constexpr int first_code = 256;

// Optimal string alignment distance: insertions, deletions, substitutions
// and swaps of neighbours each cost one; letter case costs nothing, so that
// "--l" finds "--L".
std::size_t edit_distance(std::string a, std::string b) {
  for (std::string* word : {&a, &b})
    std::transform(word->begin(), word->end(), word->begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, substitution});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

std::string quoted(const std::string& word) { return "\"" + word + "\""; }

// Why getopt_long refused the long option `word` ("--name" or
// "--name=value"), worked out again from the list, since getopt_long itself
// only says that it refused it.
std::string long_option_error(const std::string& word, const std::vector<Option>& options) {
  const std::size_t equals = word.find('=');
  const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
  std::vector<std::string> names, prefixed;
  const Option* exact = nullptr;
  for (const auto& option : options) {
    names.emplace_back(option.name);
    if (name == option.name) exact = &option;
    if (!name.empty() && names.back().compare(0, name.size(), name) == 0) prefixed.push_back("--" + names.back());
  }
  if (exact == nullptr && prefixed.size() == 1) {
    for (const auto& option : options)
      if (prefixed.front() == std::string("--") + option.name) exact = &option;
  }
  if (exact != nullptr && !exact->takes_value && equals != std::string::npos)
    return "option " + quoted(std::string("--") + exact->name) + " takes no value";
  if (exact == nullptr && prefixed.size() > 1) {
    std::string list;
    for (const auto& candidate : prefixed) list += (list.empty() ? "" : ", ") + candidate;
    return "option " + quoted("--" + name) + " is ambiguous (" + list + ")";
  }
  std::string message = "unknown option " + quoted("--" + name);
  const std::string near = closest(name, names);
  if (!near.empty()) message += " (did you mean " + quoted("--" + near) + "?)";
  return message;
}

// The long option that the single-dash word `word` ("-n", "-seed=3") was
// probably meant as, or "" when none is close.
std::string long_option_meant(const std::string& word, const std::vector<Option>& options) {
  if (word.size() < 2 || word[0] != '-' || word[1] == '-') return "";
  std::vector<std::string> names;
  names.reserve(options.size());
  for (const auto& option : options) names.emplace_back(option.name);
  const std::string near = closest(word.substr(1, word.find('=') - 1), names);
  return near.empty() ? "" : "--" + near;
}

// The message for what getopt_long refused, with `code` ':' (a value
// missing) or '?' (anything else) and optopt, optind as it left them;
// argv[at] is the word it was reading.
std::string refusal(int code, int argc, char* const* argv, int at, const std::vector<Option>& options) {
  const auto long_name = [&](int value) {
    return std::string("--") + options[static_cast<std::size_t>(value - first_code)].name;
  };
  if (code == ':') {
    std::string shown = "-";
    if (optopt >= first_code) {
      shown = long_name(optopt);
    } else {
      shown += static_cast<char>(optopt);
    }
    return "option " + quoted(shown) + " needs a value";
  }
  // A value given to an option that takes none.
  if (optopt >= first_code) return "option " + quoted(long_name(optopt)) + " takes no value";
  if (optopt != 0) {
    std::string message = "unknown option " + quoted(std::string("-") + static_cast<char>(optopt));
    const std::string meant = at < argc ? long_option_meant(argv[at], options) : "";
    if (!meant.empty()) message += " (did you mean " + quoted(meant) + "?)";
    return message;
  }
  const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
  return word.rfind("--", 0) == 0 ? long_option_error(word, options) : "unknown option " + quoted(word);
}

}  // namespace

std::string closest(const std::string& word, const std::vector<std::string>& candidates) {
  const std::size_t allowed = word.size() <= 4 ? 1 : 2;
  std::string best;
  std::size_t best_distance = allowed + 1;
  for (const auto& candidate : candidates) {
    // A solver's name may be given without its problem: "dsu" for
    // "bisplit_dsu".
    const std::size_t underscore = candidate.find('_');
    const std::size_t distance =
        underscore == std::string::npos
            ? edit_distance(word, candidate)
            : std::min(edit_distance(word, candidate), edit_distance(word, candidate.substr(underscore + 1)));
    if (distance < best_distance && distance < candidate.size()) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

Parsed parse(int argc, char* const* argv, const std::vector<Option>& options) {
  // "-": operands come back in order, as code 1, whatever POSIXLY_CORRECT
  // says; ":": a missing value is told apart from an unknown option.
  std::string letters = "-:";
  std::vector<struct option> table;
  table.reserve(options.size() + 1);
  for (std::size_t i = 0; i < options.size(); ++i) {
    const int has_arg = options[i].takes_value ? required_argument : no_argument;
    table.push_back({options[i].name, has_arg, nullptr, first_code + static_cast<int>(i)});
    if (options[i].letter != 0) {
      letters += options[i].letter;
      if (options[i].takes_value) letters += ':';
    }
  }
  table.push_back({nullptr, 0, nullptr, 0});

  const auto by_letter = [&](int letter) {
    for (std::size_t i = 0; i < options.size(); ++i)
      if (options[i].letter == letter) return i;
    return options.size();
  };

  Parsed parsed;
  opterr = 0;
  optind = 0;  // glibc: start afresh, as for a new argv
  for (;;) {
    // The word this call reads: the one a cluster of letters is still in,
    // or the next one (optind 0 asks glibc to start at 1).
    const int at = optind == 0 ? 1 : optind;
    const int code = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr);
    if (code == -1) break;
    if (code == operand_code) {
      parsed.operands.emplace_back(optarg);
    } else if (code >= first_code) {
      const auto index = static_cast<std::size_t>(code - first_code);
      parsed.options.push_back({index, options[index].takes_value && optarg != nullptr ? optarg : ""});
    } else if (code == ':' || code == '?') {
      parsed.error = refusal(code, argc, argv, at, options);
      return parsed;
    } else {
      const std::size_t index = by_letter(code);
      parsed.options.push_back({index, options[index].takes_value && optarg != nullptr ? optarg : ""});
    }
  }
  for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(argv[i]);
  return parsed;
}

}  // namespace command_line
