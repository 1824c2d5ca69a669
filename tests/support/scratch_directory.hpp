// A temporary directory of its own for one test, removed with everything in
// it when the test ends.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& purpose = "solvers-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (purpose + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Writes `contents` to `name` in the directory and returns its path.
  std::string file(const std::string& name, const std::string& contents, bool executable = false) const {
    auto file_path = path(name);
    std::ofstream(file_path, std::ios::binary) << contents;
    if (executable) ::chmod(file_path.c_str(), 0755);
    return file_path;
  }
  std::string path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};
