/*
 * Turns the runs of several solvers on each instance into report text, as a table, CSV or JSON,
 * and returns strings without writing anything itself. A caller joins the head, one row per
 * instance and then the tail. In JSON these are fragments: the head opens the instances array and
 * the tail closes it, so the document parses only once all are in place. A Table keeps no memory
 * of the rows it has made, which is why the caller says which row is first. Column widths are
 * settled in the constructor, before any run is known.
 */
#include "compare_report.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.hpp"
#include "supervisor.hpp"

namespace tooling::comparison {
namespace {

// Rounds to the given number of decimals, so 2.34567 with 3 gives "2.346"; snprintf stops at 47
// characters, whatever the value's size.
std::string fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string padded(const std::string& text, std::size_t width, bool right = false) {
  // The sizes are unsigned, so the comparison must come before the subtraction, which would
  // otherwise wrap to a huge fill. Text wider than the column passes through uncut.
  const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
  return right ? fill + text : text + fill;
}

// `text` as a CSV field (RFC 4180): quoted when it holds a comma, a quote or
// a line end.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string field = "\"";
  // A quote inside the field is doubled: a"b comes out as "a""b".
  for (const char c : text) field += c == '"' ? std::string("\"\"") : std::string(1, c);
  return field + "\"";
}

// `text` as a JSON string, every byte outside printable ASCII escaped as
// \u00XX of its value: a solver's output need not be UTF-8, and the document
// stays valid JSON whatever it holds.
std::string json_string(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') json += std::string("\\") + c;
    else if (c == '\n') json += "\\n";
    else if (c == '\t') json += "\\t";
    else if (byte < 0x20 || byte >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

// The answer cell of the text table: the answer as it is when it is short
// and printable ASCII; else the output escaped as C writes it, on one line
// and cut to about `width` columns, with its whole length said when it is cut.
std::string answer_cell(const Run& run, std::size_t width) {
  std::string answer = run.answer();
  // Bytes from 0x80 up fail this test whether char is signed or not. An empty answer passes it and
  // is returned as an empty cell.
  const bool printable = std::all_of(answer.begin(), answer.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
  if (printable && answer.size() <= width) return answer;
  // When only part of the output was kept, its size would understate the length, so the recorded
  // byte count is used.
  const auto total = run.output_whole ? static_cast<long long>(run.output.size()) : run.output_bytes;
  std::size_t limit = std::min(run.output.size(), width);
  const auto cell = [&] {
    std::string text = tooling::quoted(run.output.substr(0, limit), limit);
    if (static_cast<long long>(limit) < total) text += "... (" + std::to_string(total) + " bytes)";
    return text;
  };
  std::string text = cell();
  // Escapes and the length note take columns too, so the cell is rebuilt with one byte less until
  // it fits. For 100 bytes of output the note "... (100 bytes)" alone takes 15 of the 40 columns.
  // The limit never goes below 8 bytes by this loop, so a heavily escaped cell may still be wider
  // than asked.
  while (text.size() > width && limit > 8) {
    --limit;
    text = cell();
  }
  return text;
}

// The answer of a run that exited with status 0 in CSV and JSON.
std::string given_answer(const Run& run) { return run.output_whole ? run.output : run.answer(); }

}  // namespace

Format format_of(const std::string& value) {
  if (value == "text") return Format::text;
  if (value == "csv") return Format::csv;
  if (value == "json") return Format::json;
  // The match above is exact and case-sensitive; the hint is left out when closest returns an
  // empty string.
  const std::string near = command_line::closest(value, {"text", "csv", "json"});
  throw tooling::UsageError("--format: \"" + value + "\" is not text, csv or json" +
                            (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
}

Table::Table(Format format, std::string problem, std::vector<std::string> solvers)
    : format_(format), problem_(std::move(problem)), solvers_(std::move(solvers)) {
  // A 5-letter solver name gets a column of 13, a 20-letter one a column of 20. The order of
  // solvers_ is the order of the columns.
  for (const auto& solver : solvers_) widths_.push_back(std::max(solver.size(), min_width));
}

std::string Table::head() const {
  if (format_ == Format::csv)
    return "instance,solver,answer,verdict,wall_seconds,cpu_seconds,peak_kib,status,message,difference\n";
  if (format_ == Format::json) return "{\"problem\": " + json_string(problem_) + ", \"instances\": [\n";
  std::string line = padded("instance", label_width);
  for (std::size_t i = 0; i < solvers_.size(); ++i) line += "  " + padded(solvers_[i], widths_[i], true);
  return line + "\n";
}

// JSON forbids a trailing comma, so each row after the first brings the separator in front of it.
// Pass first as true for the first row alone.
std::string Table::row(const Row& row, bool first) const {
  if (format_ == Format::csv) return csv_row(row);
  if (format_ == Format::json) return (first ? "" : ",\n") + json_row(row);
  return text_row(row);
}

std::string Table::tail(const std::string& verdicts, const std::string& summary,
                        const std::vector<std::size_t>& counts, std::size_t done, std::size_t stated,
                        std::size_t unstated, const std::string& signal) const {
  // CSV ends with its last record: a summary line would be read as one more.
  if (format_ == Format::csv) return "";
  if (format_ == Format::json) {
    std::string json = "\n], \"summary\": {\"instances\": " + std::to_string(done) +
                       ", \"stated\": " + std::to_string(stated) + ", \"unstated\": " + std::to_string(unstated) +
                       ", \"verdicts\": {";
    // counts is indexed by the numeric value of Verdict and must hold at least verdict_count
    // entries, since nothing checks its size.
    for (std::size_t i = 0; i < verdict_count; ++i)
      json += (i ? ", " : "") + json_string(verdict_name(static_cast<Verdict>(i))) + ": " + std::to_string(counts[i]);
    return json + "}, \"interrupted\": " + (signal.empty() ? "null" : json_string(signal)) + "}}\n";
  }
  return verdicts + "\n" + summary + "\n";
}

// Run i goes under solver i, so row.runs must follow the order given to the constructor and be no
// longer than it, or widths_ is read past its end. A cell wider than its column pushes the rest of
// its line to the right.
std::string Table::text_line(const std::string& label, const Row& row, std::string (*cell)(const Run&)) const {
  std::string line = padded("  " + label, label_width);
  for (std::size_t i = 0; i < row.runs.size(); ++i) line += "  " + padded(cell(row.runs[i]), widths_[i], true);
  return line + "\n";
}

std::string Table::text_row(const Row& row) const {
  std::string text = row.instance + (row.mark.empty() ? "" : "   " + row.mark) + "\n";
  text += text_line("answer", row, [](const Run& run) { return answer_cell(run, answer_width); });
  text += text_line("verdict", row, [](const Run& run) { return std::string(verdict_name(run.verdict)); });
  text += text_line("wall s", row, [](const Run& run) { return fixed(run.wall_seconds, 3); });
  text += text_line("cpu s", row, [](const Run& run) { return fixed(run.cpu_seconds, 3); });
  // 1536 KiB shows as "1.5".
  text += text_line("peak MiB", row,
                    [](const Run& run) { return fixed(static_cast<double>(run.peak_kib) / 1024.0, 1); });
  // Messages get lines of their own below the columns, where there is room for them.
  for (const auto& run : row.runs)
    if (run.verdict == Verdict::failed && !run.message.empty()) text += "  " + said(run, 78) + "\n";
  return text;
}

// "SOLVER said "LINE"", the line escaped as C writes it and cut to fit in
// `width` columns where it can.
std::string Table::said(const Run& run, std::size_t width) {
  const std::string prefix = run.solver + " said ";
  std::size_t limit = run.message.size();
  // The escaped length cannot be told from the byte count, as one byte may take several columns,
  // so the quote is made anew for each shorter limit. It stops at 8 bytes, even if a long solver
  // name leaves it too wide.
  std::string quote = tooling::quoted(run.message, limit);
  while (prefix.size() + quote.size() > width && limit > 8) quote = tooling::quoted(run.message, --limit);
  return prefix + quote;
}

// The instance and its mark are repeated in each record, so that a record can be read by itself. A
// run with exit status 0 fills the answer field and leaves the message empty; any other does the
// reverse.
std::string Table::csv_row(const Row& row) {
  std::string text;
  for (const auto& run : row.runs)
    text += csv_field(row.instance) + "," + csv_field(run.solver) + "," + csv_field(run.exited(0) ? given_answer(run) : "") +
            "," + verdict_name(run.verdict) + "," + fixed(run.wall_seconds, 6) + "," + fixed(run.cpu_seconds, 6) +
            "," + std::to_string(run.peak_kib) + "," + run.status_text() + "," +
            csv_field(run.exited(0) ? "" : run.message) + "," + csv_field(row.mark) + "\n";
  return text;
}

std::string Table::json_row(const Row& row) {
  std::string json = "{\"instance\": " + json_string(row.instance) + ", \"difference\": " + json_string(row.mark) +
                     ", \"runs\": [";
  for (std::size_t i = 0; i < row.runs.size(); ++i) {
    const Run& run = row.runs[i];
    // A null answer means the run did not exit with 0, while "" is an empty answer from one that
    // did; CSV shows both as an empty field, told apart by the status.
    json += std::string(i ? ", " : "") + "{\"solver\": " + json_string(run.solver) +
            ", \"answer\": " + (run.exited(0) ? json_string(given_answer(run)) : "null") +
            ", \"verdict\": " + json_string(verdict_name(run.verdict)) +
            ", \"wall_seconds\": " + fixed(run.wall_seconds, 6) + ", \"cpu_seconds\": " + fixed(run.cpu_seconds, 6) +
            ", \"peak_kib\": " + std::to_string(run.peak_kib) + ", \"status\": " + json_string(run.status_text()) +
            ", \"message\": " + (run.exited(0) ? "null" : json_string(run.message)) + "}";
  }
  return json + "]}";
}

}  // namespace tooling::comparison
