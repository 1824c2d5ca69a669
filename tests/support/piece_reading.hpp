// How the tests of the tables read in pieces run a reading: in a child
// process, since a rejection ends the process that reads, from a regular
// file, its output, its message and its status kept, and whether the
// reader stood where the counts had left it once the table was there.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "child_transcript.hpp"
#include "solver_run.hpp"
#include "token_reader.hpp"

// Compared as a Transcript: whether the reader stayed is not part of it.
struct PieceTranscript : Transcript {
  // As it stands when the pieces made the table (or there was none to
  // read); that alone may differ from the strict reader's.
  bool reader_stayed = false;
};

// `bytes` in a file, passed over up to `skipped` before a reader with a
// buffer of `buffer_bytes` starts on it; read(reader, out) reads the counts
// and returns the reader's offset after them, then reads the table and
// writes it to `out`, or fails as the reader fails ("reader: message").
template <class Read>
PieceTranscript read_in_child(const std::string& bytes, std::size_t skipped, std::size_t buffer_bytes, Read read) {
  std::FILE* file = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::fileno(err), STDERR_FILENO);
    platform::set_program_name("reader");
    const int fd = ::fileno(file);
    ::lseek(fd, static_cast<off_t>(skipped), SEEK_SET);
    platform::TokenReader in(fd, "the input", buffer_bytes);
    const std::uint64_t after_counts = read(in, out);
    std::fflush(out);
    // A read to its end that moved the reader exits with 100 rather than 0.
    ::_exit(in.file_place()->offset == after_counts ? 0 : 100);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  PieceTranscript transcript{{slurp_file(out), slurp_file(err),
                              WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status)}};
  transcript.reader_stayed = transcript.status == 0;
  if (transcript.status == 100) transcript.status = 0;
  std::fclose(file);
  std::fclose(out);
  std::fclose(err);
  return transcript;
}

// The bytes of `input` as a test shows them, escaped, the first 300.
inline std::string shown_bytes(const std::string& input) {
  std::string text;
  for (const unsigned char c : input.substr(0, 300)) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return input.size() > 300 ? text + "..." : text;
}
