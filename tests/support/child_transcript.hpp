// What a reading run in a child process left: its standard output, its
// standard error and its status, each written to a temporary file and read
// back from it (the token reader's tests and those of the tables read in
// pieces: a rejection ends the process that reads).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct Transcript {
  std::string out;
  std::string err;
  int status = -1;
  bool operator==(const Transcript& other) const {
    return out == other.out && err == other.err && status == other.status;
  }
};

// The whole of `file`, from its start.
inline std::string slurp_file(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  return text;
}
