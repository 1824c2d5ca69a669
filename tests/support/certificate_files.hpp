// The bundled examples and the texts of explain and check, as the tests of
// both problems read them. SOURCE_DIR, the project root, comes from the build.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// explain --json's certificate of examples/two_triangles.txt, byte for byte.
inline const std::string two_triangles_json =
    "{\"problem\": \"bisplit\", \"n\": 3, \"m\": 6, \"answer\": 3, \"loops\": [], \"blocks\": ["
    "{\"first\": 1, \"last\": 2, \"colouring\": [[1, 1], [2, 0], [3, 1]]}, "
    "{\"first\": 3, \"last\": 4, \"colouring\": [[3, 1], [1, 0], [2, 1]]}, "
    "{\"first\": 5, \"last\": 6, \"colouring\": [[2, 1], [3, 0], [1, 1]]}], \"cuts\": ["
    "{\"edge\": 3, \"walk\": {\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]}}, "
    "{\"edge\": 5, \"walk\": {\"vertices\": [2, 1, 3], \"edges\": [4, 3, 5]}}]}\n";

inline std::string example(const std::string& name) { return std::string(SOURCE_DIR) + "/examples/" + name; }

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// The value of "answer" in explain's JSON: null or digits.
inline std::string answer_of(const std::string& json) {
  const std::string key = "\"answer\": ";
  const auto at = json.find(key);
  if (at == std::string::npos) return "missing";
  const auto start = at + key.size();
  return json.substr(start, json.find_first_of(",}", start) - start);
}

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no \"" + from + "\" to replace");
  return text.replace(at, from.size(), to);
}
