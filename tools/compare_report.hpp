// compare's report in each of its formats: the 80-column text table, CSV (a
// record per run) and JSON (a document, an instance to a line). A new format,
// or a change to one, is made here alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "verdicts.hpp"

namespace tooling::comparison {

enum class Format { text, csv, json };

// The format named by --format's value; a tooling::UsageError naming the
// closest one otherwise.
Format format_of(const std::string& value);

// The table in each format: its head, one piece per instance as it is done,
// and its end with the summary.
class Table {
 public:
  Table(Format format, std::string problem, std::vector<std::string> solvers);

  std::string head() const;
  std::string row(const Row& row, bool first) const;
  std::string tail(const std::string& verdicts, const std::string& summary, const std::vector<std::size_t>& counts,
                   std::size_t done, std::size_t stated, std::size_t unstated, const std::string& signal) const;

 private:
  // A column holds "error: exit 1" and "memory limit"; the labels "peak MiB".
  // An answer cell is cut near answer_width, which widens its own row only.
  static constexpr std::size_t min_width = 13, label_width = 10, answer_width = 40;

  std::string text_line(const std::string& label, const Row& row, std::string (*cell)(const Run&)) const;
  std::string text_row(const Row& row) const;
  static std::string said(const Run& run, std::size_t width);
  static std::string csv_row(const Row& row);
  static std::string json_row(const Row& row);

  Format format_;
  std::string problem_;
  std::vector<std::string> solvers_;
  std::vector<std::size_t> widths_;
};

}  // namespace tooling::comparison
