// check: verifies a certificate of `explain --json` against its instance.
//
//   bisplit check INSTANCE CERTIFICATE
//   sumchain check [--optimal] INSTANCE CERTIFICATE
//
// Trusts no solver and none of explain's code: it shares only the token
// reader and the instance readers, and has its own JSON reader and its own
// longest-chain method. Prints "valid: ..." and exits 0, or names the first
// violation on standard error and exits 1; 2 for bad arguments or a file that
// cannot be read.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cli.hpp"
#include "edge_input.hpp"
#include "platform.hpp"
#include "value_input.hpp"

namespace {

constexpr const char* bisplit_usage = "usage: bisplit check INSTANCE CERTIFICATE\n";
constexpr const char* sumchain_usage = "usage: sumchain check [--optimal] INSTANCE CERTIFICATE\n";

constexpr const char* bisplit_details =
    "Verifies a certificate written by `bisplit explain --json` against its\n"
    "instance, without any solver: the blocks cover edges 1..m in order, each\n"
    "colouring is proper, and every cut carries an odd closed walk inside its\n"
    "range, so the count is the fewest; or every loop is named. Either file may\n"
    "be - for standard input.\n"
    "\n"
    "Exit status: 0 valid (one line \"valid: ...\"); 1 a violation, a malformed\n"
    "instance or certificate (\"bisplit check: ...\" on standard error); 2 bad\n"
    "arguments or a file that cannot be read.\n"
    "\n"
    "Example:\n"
    "  bisplit explain --json examples/two_triangles.txt > blocks.json\n"
    "  bisplit check examples/two_triangles.txt blocks.json\n"
    "  # valid: 3 blocks, the fewest (2 forced cuts)\n"
    "See bisplit-check(1).\n";

constexpr const char* sumchain_details =
    "Verifies a certificate written by `sumchain explain --json` against its\n"
    "instance, without any solver: the chain's positions increase within 1..n\n"
    "and every neighbouring sum lies in [L, R]; --optimal also recomputes the\n"
    "greatest chain length and requires the chain to reach it. Either file may\n"
    "be - for standard input.\n"
    "\n"
    "Exit status: 0 valid (one line \"valid: ...\"); 1 a violation, a malformed\n"
    "instance or certificate (\"sumchain check: ...\" on standard error); 2 bad\n"
    "arguments or a file that cannot be read.\n"
    "\n"
    "Example:\n"
    "  sumchain explain --json examples/sumchain_small.txt > chain.json\n"
    "  sumchain check --optimal examples/sumchain_small.txt chain.json\n"
    "See sumchain-check(1).\n";

// Wide enough for the sum of two signed 64-bit values, which needs 65 bits. The __extension__ mark
// keeps pedantic builds from warning about the non-standard type.
__extension__ using Wide = __int128;

std::string text_of(std::int64_t value) { return std::to_string(value); }

// ---------------------------------------------------------------------------
// Files

// The certificate's bytes: a regular file mapped as it is, anything else
// (a pipe) read in full.
class CertificateText {
 public:
  explicit CertificateText(const std::string& path) {
    // The descriptor is closed on each way out that follows a map or a read: after mapping, after
    // a failed read and at end of input. The destructor never sees it, because only the mapping
    // outlives the constructor.
    const int fd = tooling::open_readable(path);
    struct stat status {};
    // mmap refuses a length of zero, so an empty file takes the read loop below, which stops at
    // its first read and leaves an empty text. Pipes take that loop too, as their size is not
    // known beforehand.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      // Populated at once: the whole file is read anyway, and one request
      // costs less than a page fault per page.
      void* mapped = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                            fd, 0);
      // A failed mapping is not an error: control falls through to the read loop, which gets the
      // same bytes by copying. A mapping that succeeds stays valid after its descriptor is closed.
      if (mapped != MAP_FAILED) {
        mapped_ = mapped;
        mapped_size_ = static_cast<std::size_t>(status.st_size);
        ::close(fd);
        return;
      }
    }
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        read_.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        // Saved before close, which may set errno itself and so spoil the reason shown in the
        // message.
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("cannot read " + tooling::source_name(path) + ": " + std::strerror(error));
      }
    }
    ::close(fd);
  }
  ~CertificateText() {
    if (mapped_) ::munmap(mapped_, mapped_size_);
  }
  // A copy would hold the same mapping, and both destructors would unmap it.
  CertificateText(const CertificateText&) = delete;
  CertificateText& operator=(const CertificateText&) = delete;

  // Valid only while this object lives. A mapped file has no terminating zero byte, so users of
  // the view must go by its size, as JsonReader does by testing its position before each byte it
  // reads.
  std::string_view view() const {
    return mapped_ ? std::string_view(static_cast<const char*>(mapped_), mapped_size_) : std::string_view(read_);
  }

 private:
  void* mapped_ = nullptr;
  std::size_t mapped_size_ = 0;
  std::string read_;
};

// ---------------------------------------------------------------------------
// JSON: a pull reader over the whole certificate text. The fields a
// certificate defines are read as the types they must have (integers written
// in full, no fractions or exponents); any other field is checked for JSON
// syntax and skipped. Every error names the line and column.

// Where a value stands in the certificate, e.g. blocks[2].colouring[0][1]:
// built on the stack as the reader descends, spelt out only for a message.
struct Path {
  const Path* parent = nullptr;
  const char* key = nullptr;  // a member's key, or nullptr for an element
  std::size_t index = 0;

  Path member(const char* name) const { return {this, name, 0}; }
  Path element(std::size_t i) const { return {this, nullptr, i}; }

  std::string text() const {
    const std::string spelt = spell();
    return spelt.empty() ? "the certificate" : spelt;
  }

 private:
  // Recurses to the root first, so the parts come out from left to right. The root itself, known
  // by its null parent, gives an empty string, which is why the first key has no dot before it:
  // "blocks", then "blocks[2]", then "blocks[2].first".
  std::string spell() const {
    if (!parent) return "";
    std::string out = parent->spell();
    if (key) return (out.empty() ? out : out + ".") + key;
    return out + "[" + std::to_string(index) + "]";
  }
};

const Path root_path{};

// The keys of one object so far. A certificate's objects have a handful, so
// the first few are kept without a heap allocation of their own; an added
// object with many keys goes to a hash set, and stays linear.
class KeySet {
 public:
  // False when `key` is there already.
  bool insert(const std::string& key) {
    // Only the filled slots are searched. Once more than six keys are in, count_ keeps growing but
    // the bound stays at six, so a later key is compared with those six and then looked up in the
    // hash set.
    std::string* const inline_end = few_ + std::min(count_, std::size(few_));
    if (std::find(few_, inline_end, key) != inline_end) return false;
    if (count_ < std::size(few_))
      few_[count_] = key;
    else if (!more_.insert(key).second)
      return false;
    ++count_;
    return true;
  }

 private:
  std::string few_[6];
  std::size_t count_ = 0;
  std::unordered_set<std::string> more_;
};

// A single cursor, at_, moves forward over the text; it steps back only to point an error at the
// start of the offending token. The methods do not return failures: they call error, which ends
// the run, so a caller may use a result without testing it. The text is not copied and must
// outlive the reader.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  [[noreturn]] void error(const std::string& what) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    platform::fail("certificate, line %zu, column %zu: %s", line, column, what.c_str());
  }

  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  // Leaves the cursor on the next byte that is not white space, even when the answer is false, so
  // an error raised right afterwards points at the unexpected byte and not at the gap before it.
  bool peek_is(char c) {
    skip_space();
    return at_ < text_.size() && text_[at_] == c;
  }

  void expect(char c, const char* where) {
    if (!peek_is(c)) error(std::string("expected '") + c + "' " + where + ", found " + found());
    ++at_;
  }

  void expect_end() {
    skip_space();
    if (at_ != text_.size()) error("text after the certificate's object: " + found());
  }

  // Calls field(key) for each member of an object, with the reader at its value.
  template <class Field>
  void object(const Path& path, Field field) {
    expect_at('{', "at the start of", path);
    KeySet keys;
    if (peek_is('}')) {
      ++at_;
      return;
    }
    for (;;) {
      skip_space();
      // Remembered so that a repeated key is reported where it begins, not where it ends. Refusing
      // repeats here lets the callers set each field once and treat a simple flag as proof that it
      // was given.
      const std::size_t key_start = at_;
      const std::string key = string(path);
      if (!keys.insert(key)) {
        at_ = key_start;
        error(path.text() + ": the key \"" + key + "\" twice");
      }
      if (!peek_is(':')) error("expected ':' after the key \"" + key + "\", found " + found());
      ++at_;
      field(key);
      if (peek_is(',')) {
        ++at_;
        continue;
      }
      expect_at('}', "after a member of", path);
      return;
    }
  }

  // Calls element(i) for each element of an array, with the reader at it.
  template <class Element>
  void array(const Path& path, Element element) {
    expect_at('[', "at the start of", path);
    if (peek_is(']')) {
      ++at_;
      return;
    }
    for (std::size_t i = 0;; ++i) {
      element(i);
      if (peek_is(',')) {
        ++at_;
        continue;
      }
      expect_at(']', "after an element of", path);
      return;
    }
  }

  std::int64_t integer(const Path& path) {
    skip_space();
    const std::size_t start = at_;
    const bool negative = at_ < text_.size() && text_[at_] == '-';
    if (negative) ++at_;
    const std::size_t digits_start = at_;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    // The negative side reaches one further than the positive: 9223372036854775808 is too large as
    // it stands but fits with a minus sign, so the limit on the magnitude depends on the sign.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
      // The builtins catch a value that leaves 64 unsigned bits, and the comparison catches one
      // that fits there but not in the signed type. Once overflow is set the arithmetic stops, but
      // the loop still passes over the remaining digits so that the message can quote the whole
      // number.
      overflow = overflow || __builtin_mul_overflow(magnitude, 10, &magnitude) ||
                 __builtin_add_overflow(magnitude, digit, &magnitude) || magnitude > limit;
      ++at_;
    }
    const std::size_t digits = at_ - digits_start;
    const bool fraction = at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E');
    // Refuses a token with no digits, such as a lone minus sign, and also 1.0, 1e3 and 007. A
    // single 0 passes, and so does -0, which reads as 0.
    if (digits == 0 || fraction || (digits > 1 && text_[digits_start] == '0')) {
      at_ = start;
      skip_number_or_word();
      // At most 24 bytes of the token are quoted, so a long run of garbage does not fill the
      // message. The token is empty when a delimiter or the end of the text stands where the
      // number should be, and then found() describes that instead.
      const std::string token(text_.substr(start, std::min<std::size_t>(at_ - start, 24)));
      at_ = start;
      error(path.text() + ": " + (token.empty() ? found() : "\"" + token + "\"") + " is not an integer written in full");
    }
    if (overflow) {
      at_ = start;
      error(path.text() + ": " + std::string(text_.substr(start, digits + (negative ? 1 : 0))) +
            " is outside the signed 64-bit range");
    }
    // Negated while still unsigned, because the magnitude of the smallest 64-bit integer, 2^63,
    // has no positive signed counterpart to negate.
    return negative ? static_cast<std::int64_t>(std::uint64_t{0} - magnitude) : static_cast<std::int64_t>(magnitude);
  }

  // Consumes the word only when it matches; otherwise the cursor stays on the value, ready for
  // another method to read it. Nothing checks what follows the word, but in "nullx" the x is then
  // refused by the enclosing object or array, which wants a comma or its closing mark.
  bool null() {
    skip_space();
    if (text_.substr(at_, 4) != "null") return false;
    at_ += 4;
    return true;
  }

  // A string: a key of the object at `path`, or the value there.
  std::string string(const Path& path) {
    skip_space();
    if (at_ >= text_.size() || text_[at_] != '"') error("expected a string in " + path.text() + ", found " + found());
    ++at_;
    std::string out;
    // Most strings are plain: taken in one piece up to the first quote,
    // backslash or control character, then byte by byte.
    std::size_t plain = at_;
    while (plain < text_.size() && text_[plain] != '"' && text_[plain] != '\\' &&
           static_cast<unsigned char>(text_[plain]) >= 0x20)
      ++plain;
    out.assign(text_.substr(at_, plain - at_));
    at_ = plain;
    for (;;) {
      if (at_ >= text_.size()) error("a string that does not end");
      const char c = text_[at_++];
      if (c == '"') return out;
      // The plain run above stops at such a byte without judging it; it is refused here, because
      // JSON wants control characters written as escapes. Bytes of 0x80 and above are copied
      // unchanged.
      if (static_cast<unsigned char>(c) < 0x20) error("a control character inside a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) error("a string that does not end");
      const char escaped = text_[at_++];
      switch (escaped) {
        case '"': case '\\': case '/': out += escaped; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': out += unicode_escape(); break;
        default: --at_; error(std::string("an unknown escape \\") + escaped + " in a string");
      }
    }
  }

  // Any JSON value, checked and ignored: a field a certificate may add.
  void skip_value(int depth = 0) {
    // Each nested object or array adds several stack frames, so the limit turns a text of endless
    // opening brackets into an error message before the stack runs out. Only added fields need it,
    // as the defined fields have a fixed depth.
    if (depth > 200) error("values nested too deeply");
    skip_space();
    if (at_ >= text_.size()) error("the certificate ends where a value should be");
    const char c = text_[at_];
    if (c == '{') {
      object(extra, [&](const std::string&) { skip_value(depth + 1); });
    } else if (c == '[') {
      array(extra, [&](std::size_t) { skip_value(depth + 1); });
    } else if (c == '"') {
      string(extra);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      skip_json_number();
    } else if (!literal("true") && !literal("false") && !null()) {
      error("expected a value, found " + found());
    }
  }

 private:
  static constexpr Path extra{nullptr, "an added field", 0};

  void expect_at(char c, const char* where, const Path& path) {
    if (!peek_is(c)) error(std::string("expected '") + c + "' " + where + " " + path.text() + ", found " + found());
    ++at_;
  }

  bool literal(const char* word) {
    const std::size_t length = std::strlen(word);
    if (text_.substr(at_, length) != word) return false;
    at_ += length;
    return true;
  }

  std::string unicode_escape() {
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      // At the end of the text a zero byte stands in for the digit. It is no hexadecimal digit, so
      // a cut-off escape gets the same error as a wrong one.
      const char h = at_ < text_.size() ? text_[at_] : '\0';
      const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (digit < 0) error("\\u needs four hexadecimal digits");
      code = code * 16 + static_cast<unsigned>(digit);
      ++at_;
    }
    std::string out;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
    return out;
  }

  // The number grammar of JSON: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  void skip_json_number() {
    // Each part of the number needs at least one digit, so "-", "1." and "1e" all fail here. The
    // count is returned for the leading-zero test alone: "0.5" passes with one digit before the
    // point, while "01" has two and starts with 0.
    const auto digits = [&] {
      const std::size_t start = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == start) error("a malformed number");
      return at_ - start;
    };
    if (text_[at_] == '-') ++at_;
    const std::size_t start = at_;
    if (digits() > 1 && text_[start] == '0') error("a number with a leading zero");
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      digits();
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      digits();
    }
  }

  void skip_number_or_word() {
    while (at_ < text_.size() && std::strchr(",]}: \t\r\n", text_[at_]) == nullptr) ++at_;
  }

  // Quotes a byte only when it is printable ASCII, so a binary file given by mistake cannot put
  // control bytes into the terminal through an error message.
  std::string found() const {
    if (at_ >= text_.size()) return "the end of the certificate";
    const char c = text_[at_];
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return "a byte that is not text";
    return std::string("'") + c + "'";
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Reads the top-level object, requires each of `required` exactly once, and
// hands every member to field(key).
template <class Field>
void read_certificate(JsonReader& json, const std::vector<std::string>& required, Field field) {
  std::vector<std::string> seen;
  json.object(root_path, [&](const std::string& key) {
    seen.push_back(key);
    field(key);
  });
  json.expect_end();
  for (const auto& key : required)
    if (std::find(seen.begin(), seen.end(), key) == seen.end()) json.error("the certificate has no \"" + key + "\"");
}

void require_problem(JsonReader& json, const std::string& problem) {
  // Read and compared as soon as the key is met, so a certificate for the other problem is refused
  // at that point, before the members that follow it are read.
  const std::string named = json.string(root_path.member("problem"));
  if (named != problem) platform::fail("the certificate is for \"%s\", not %s", named.c_str(), problem.c_str());
}

// ---------------------------------------------------------------------------
// Bipartite block split

struct CertificateBlock {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::size_t colouring_begin = 0;  // into BisplitCertificate::colouring
  std::size_t colouring_end = 0;
};

struct CertificateCut {
  std::int64_t edge = 0;
  std::size_t vertices_begin = 0, vertices_end = 0;  // into walk_vertices
  std::size_t edges_begin = 0, edges_end = 0;        // into walk_edges
};

// Holds the numbers as they were written, with edges and vertices counted from 1. Parsing checks
// their form only: nothing here may be used as an index until the check functions have compared it
// with the instance. An answer without a value stands for null in the certificate.
struct BisplitCertificate {
  std::int64_t n = 0, m = 0;
  std::optional<std::int64_t> answer;
  std::vector<std::int64_t> loops;
  std::vector<CertificateBlock> blocks;
  std::vector<std::pair<std::int64_t, std::int64_t>> colouring;  // vertex, colour
  std::vector<CertificateCut> cuts;
  std::vector<std::int64_t> walk_vertices, walk_edges;
};

void read_integers(JsonReader& json, const Path& path, std::vector<std::int64_t>& into) {
  json.array(path, [&](std::size_t i) { into.push_back(json.integer(path.element(i))); });
}

// [[v, c], ...] of one block.
void read_colouring(JsonReader& json, const Path& path, BisplitCertificate& c) {
  json.array(path, [&](std::size_t i) {
    const Path pair = path.element(i);
    std::int64_t numbers[2] = {0, 0};
    std::size_t count = 0;
    json.array(pair, [&](std::size_t j) {
      // Tested before the store, so a third element ends the run and never writes past the two
      // numbers. The count after the loop catches the opposite case, an array with no element or
      // only one.
      if (j > 1) json.error(pair.text() + " is not a pair [vertex, colour]");
      numbers[j] = json.integer(pair.element(j));
      count = j + 1;
    });
    if (count != 2) json.error(pair.text() + " is not a pair [vertex, colour]");
    c.colouring.emplace_back(numbers[0], numbers[1]);
  });
}

void read_block(JsonReader& json, const Path& path, BisplitCertificate& c) {
  CertificateBlock parsed;
  bool first = false, last = false, colouring = false;
  // Taken before any member is read, and the end after the last one. The range holds exactly this
  // block's pairs, since its colouring member occurs once and nothing else adds to the table in
  // between.
  parsed.colouring_begin = c.colouring.size();
  json.object(path, [&](const std::string& key) {
    if (key == "first") {
      parsed.first = json.integer(path.member("first"));
      first = true;
    } else if (key == "last") {
      parsed.last = json.integer(path.member("last"));
      last = true;
    } else if (key == "colouring") {
      read_colouring(json, path.member("colouring"), c);
      colouring = true;
    } else {
      json.skip_value();
    }
  });
  if (!first || !last || !colouring) json.error(path.text() + " needs \"first\", \"last\" and \"colouring\"");
  parsed.colouring_end = c.colouring.size();
  c.blocks.push_back(parsed);
}

void read_walk(JsonReader& json, const Path& path, BisplitCertificate& c, CertificateCut& cut) {
  bool vertices = false, edges = false;
  json.object(path, [&](const std::string& key) {
    if (key == "vertices") {
      // Begin and end are taken around each list separately, so it makes no difference which of
      // the two comes first or what other members stand between them.
      cut.vertices_begin = c.walk_vertices.size();
      read_integers(json, path.member("vertices"), c.walk_vertices);
      cut.vertices_end = c.walk_vertices.size();
      vertices = true;
    } else if (key == "edges") {
      cut.edges_begin = c.walk_edges.size();
      read_integers(json, path.member("edges"), c.walk_edges);
      cut.edges_end = c.walk_edges.size();
      edges = true;
    } else {
      json.skip_value();
    }
  });
  if (!vertices || !edges) json.error(path.text() + " needs \"vertices\" and \"edges\"");
}

void read_cut(JsonReader& json, const Path& path, BisplitCertificate& c) {
  CertificateCut parsed;
  bool edge = false, walk = false;
  json.object(path, [&](const std::string& key) {
    if (key == "edge") {
      parsed.edge = json.integer(path.member("edge"));
      edge = true;
    } else if (key == "walk") {
      read_walk(json, path.member("walk"), c, parsed);
      walk = true;
    } else {
      json.skip_value();
    }
  });
  if (!edge || !walk) json.error(path.text() + " needs \"edge\" and \"walk\"");
  c.cuts.push_back(parsed);
}

BisplitCertificate parse_bisplit(std::string_view text) {
  JsonReader json(text);
  BisplitCertificate c;
  // A pair "[v, c]" and its separator take at least 8 bytes: reserving that
  // much address space up front spares the copies of a growing table, and
  // only the part that is used is ever touched.
  c.colouring.reserve(text.size() / 8);
  // Named outside the callbacks because the element paths made from it point back to it while the
  // whole array is being read.
  const Path blocks_path = root_path.member("blocks");
  const Path cuts_path = root_path.member("cuts");
  read_certificate(json, {"problem", "n", "m", "answer", "loops", "blocks", "cuts"}, [&](const std::string& key) {
    if (key == "problem") require_problem(json, "bisplit");
    else if (key == "n") c.n = json.integer(root_path.member("n"));
    else if (key == "m") c.m = json.integer(root_path.member("m"));
    else if (key == "answer")
      c.answer = json.null() ? std::nullopt : std::optional<std::int64_t>(json.integer(root_path.member("answer")));
    else if (key == "loops") read_integers(json, root_path.member("loops"), c.loops);
    else if (key == "blocks") json.array(blocks_path, [&](std::size_t b) { read_block(json, blocks_path.element(b), c); });
    else if (key == "cuts") json.array(cuts_path, [&](std::size_t t) { read_cut(json, cuts_path.element(t), c); });
    else json.skip_value();
  });
  return c;
}

std::string edge_text(const std::vector<bisplit::Edge>& edges, std::int64_t e) {
  // Edge numbers count from 1 but the table from 0, and the endpoints in the table are one less
  // than the vertex numbers in the messages. The caller must already know that e lies in 1..m.
  const auto& [u, v] = edges[static_cast<std::size_t>(e - 1)];
  return "edge " + text_of(e) + " (" + text_of(u + 1) + " " + text_of(v + 1) + ")";
}

[[noreturn]] void violation(const std::string& what) { platform::fail("%s", what.c_str()); }

void check_loops(const BisplitCertificate& c, const std::vector<bisplit::Edge>& edges) {
  // The first pass demands rising numbers, each of them a real loop. Starting from 0 lets the
  // first entry be any valid edge number, and the strict comparison refuses repeats.
  std::int64_t previous = 0;
  for (const std::int64_t e : c.loops) {
    if (e < 1 || e > c.m) violation("loops: " + text_of(e) + " is not an edge number in 1.." + text_of(c.m));
    if (e <= previous) violation("loops: " + text_of(e) + " does not come after " + text_of(previous));
    const auto& [u, v] = edges[static_cast<std::size_t>(e - 1)];
    if (u != v) violation("loops: " + edge_text(edges, e) + " is not a loop");
    previous = e;
  }
  std::size_t named = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].first != edges[i].second) continue;
    const auto e = static_cast<std::int64_t>(i + 1);
    // The certificate's list is in rising order by now, so one index moving along it is enough. If
    // edges 2 and 5 are loops and only 5 is named, then at edge 2 the next name is 5, they differ,
    // and edge 2 is reported.
    if (named < c.loops.size() && c.loops[named] == e) {
      ++named;
      continue;
    }
    violation("loops: " + edge_text(edges, e) + " is a loop that loops does not name");
  }
}

// "edge 4" or "edges 4..6".
std::string edge_range(std::int64_t first, std::int64_t last) {
  // The verb is part of the text, so that it agrees with one edge or several; the callers add "in
  // no block".
  return first == last ? "edge " + text_of(first) + " lies" : "edges " + text_of(first) + ".." + text_of(last) + " lie";
}

void check_cover(const BisplitCertificate& c) {
  // The first edge that no block has covered so far. With blocks 1..3 and 5..7, it is 4 when the
  // second block is reached, and as 5 > 4 the message says that edge 4 lies in no block. Meeting
  // each start exactly rules out gaps and overlaps alike.
  std::int64_t next = 1;
  for (std::size_t b = 0; b < c.blocks.size(); ++b) {
    const auto& block = c.blocks[b];
    const std::string name = "block " + text_of(static_cast<std::int64_t>(b + 1));
    if (block.first > next)
      violation(name + " starts at edge " + text_of(block.first) + ": " + edge_range(next, block.first - 1) +
                " in no block");
    if (block.first < next)
      violation(name + " starts at edge " + text_of(block.first) + ", but edge " + text_of(next) +
                " is the first one no earlier block holds");
    if (block.last < block.first)
      violation(name + " ends at edge " + text_of(block.last) + ", before its first edge " + text_of(block.first));
    // Comes before next is advanced, so last + 1 cannot overflow. It also proves that each edge in
    // a block is in 1..m, which check_colourings and check_cuts rely on when they index the edge
    // table. With m = 0 any block fails here or earlier.
    if (block.last > c.m) violation(name + " ends at edge " + text_of(block.last) + ", beyond m = " + text_of(c.m));
    next = block.last + 1;
  }
  if (next <= c.m)
    violation(edge_range(next, c.m) + " in no block" +
              (c.blocks.empty() ? "" : ", after the last one"));
}

// One mark per vertex, 2 * block + colour, says which block's colouring the
// colour belongs to, so the colourings of all blocks are checked in
// O(n + their total size).
void check_colourings(const BisplitCertificate& c, const std::vector<bisplit::Edge>& edges) {
  // Indexed by vertex number, so entry 0 stays unused. The start value -1 belongs to no block:
  // clearing its lowest bit gives -2, while the blocks own 0, 2, 4 and so on.
  std::vector<std::int64_t> mark(static_cast<std::size_t>(c.n) + 1, -1);
  for (std::size_t b = 0; b < c.blocks.size(); ++b) {
    const auto& block = c.blocks[b];
    const auto name = [b] { return "block " + text_of(static_cast<std::int64_t>(b + 1)); };
    const auto own = static_cast<std::int64_t>(2 * b);
    for (std::size_t i = block.colouring_begin; i < block.colouring_end; ++i) {
      const auto [vertex, side] = c.colouring[i];
      if (vertex < 1 || vertex > c.n)
        violation(name() + ": coloured vertex " + text_of(vertex) + " is outside 1.." + text_of(c.n));
      if (side != 0 && side != 1)
        violation(name() + ": vertex " + text_of(vertex) + " has colour " + text_of(side) + ", not 0 or 1");
      auto& at = mark[static_cast<std::size_t>(vertex)];
      // Clearing the lowest bit drops the colour and leaves the block. For the third block own is
      // 4 and its marks are 4 and 5; a mark of 3 left by the second block becomes 2, so the vertex
      // counts as not yet coloured. That is why the table needs no clearing between blocks.
      if ((at & ~std::int64_t{1}) == own) violation(name() + ": vertex " + text_of(vertex) + " is coloured twice");
      at = own + side;
    }
    for (std::int64_t e = block.first; e <= block.last; ++e) {
      const auto& [u, v] = edges[static_cast<std::size_t>(e - 1)];
      const std::int64_t at_u = mark[static_cast<std::size_t>(u) + 1], at_v = mark[static_cast<std::size_t>(v) + 1];
      for (const auto& [end, at] : {std::pair{u, at_u}, std::pair{v, at_v}})
        if ((at & ~std::int64_t{1}) != own)
          violation(name() + ": vertex " + text_of(end + 1) + " of " + edge_text(edges, e) + " has no colour");
      // Both marks are known to belong to this block by now, so they are equal exactly when the
      // colours are. A coloured vertex that no edge of the block touches is accepted.
      if (at_u == at_v)
        violation(name() + ": " + edge_text(edges, e) + " joins two vertices of colour " + text_of(at_u - own));
    }
  }
}

// An odd closed walk inside edges first..cut shows those edges are not
// bipartite, so any split cuts somewhere after `first` and at or before `cut`.
void check_cuts(const BisplitCertificate& c, const std::vector<bisplit::Edge>& edges) {
  // Having exactly one cut between each two neighbouring blocks also keeps blocks[t + 1] in range
  // below. The proof of fewest rests on all of them: since edges first..cut cannot share a block,
  // another split that has kept up with this one must cut again no later than here, so it never
  // gets by with fewer blocks.
  const std::size_t needed = c.blocks.empty() ? 0 : c.blocks.size() - 1;
  if (c.cuts.size() != needed)
    violation(text_of(static_cast<std::int64_t>(c.blocks.size())) + " blocks need " +
              text_of(static_cast<std::int64_t>(needed)) + " cuts, the certificate has " +
              text_of(static_cast<std::int64_t>(c.cuts.size())));
  for (std::size_t t = 0; t < c.cuts.size(); ++t) {
    const auto& cut = c.cuts[t];
    const std::string name = "cut " + text_of(static_cast<std::int64_t>(t + 1));
    const std::int64_t first = c.blocks[t].first;
    // Ties the cut to the block it introduces. As check_cover has placed that block's first edge
    // inside 1..m, the walk edges, which must not pass the cut, are valid indices too.
    if (cut.edge != c.blocks[t + 1].first)
      violation(name + " is at edge " + text_of(cut.edge) + ", but block " + text_of(static_cast<std::int64_t>(t + 2)) +
                " starts at edge " + text_of(c.blocks[t + 1].first));
    const std::size_t k = cut.edges_end - cut.edges_begin;
    if (cut.vertices_end - cut.vertices_begin != k)
      violation(name + ": the walk has " + text_of(static_cast<std::int64_t>(cut.vertices_end - cut.vertices_begin)) +
                " vertices but " + text_of(static_cast<std::int64_t>(k)) + " edges");
    // An odd count cannot be zero, so this also refuses an empty walk and leaves the remainder by
    // k below well defined.
    if (k % 2 == 0) violation(name + ": the walk has " + text_of(static_cast<std::int64_t>(k)) + " edges, an even number");
    for (std::size_t i = 0; i < k; ++i) {
      const std::int64_t e = c.walk_edges[cut.edges_begin + i];
      if (e < first || e > cut.edge)
        violation(name + ": walk edge " + text_of(e) + " lies outside edges " + text_of(first) + ".." +
                  text_of(cut.edge));
      const std::int64_t from = c.walk_vertices[cut.vertices_begin + i];
      // The last edge leads back to the first vertex: vertices 1 2 3 with three edges stand for
      // 1-2, 2-3 and 3-1. The starting vertex is therefore not repeated at the end of the list. An
      // edge may be walked in either direction, and the walk may use an edge or a vertex more than
      // once.
      const std::int64_t to = c.walk_vertices[cut.vertices_begin + (i + 1) % k];
      const auto& [u, v] = edges[static_cast<std::size_t>(e - 1)];
      const std::int64_t a = u + 1, b = v + 1;
      if ((a == from && b == to) || (a == to && b == from)) continue;
      if (i + 1 == k)
        violation(name + ": the walk does not close: its last edge, " + edge_text(edges, e) +
                  ", does not join vertex " + text_of(from) + " back to vertex " + text_of(to));
      violation(name + ": walk " + edge_text(edges, e) + " does not join vertices " + text_of(from) + " and " +
                text_of(to));
    }
  }
}

// The order of the checks matters. The instance is read first, so a fault in it is reported before
// one in the certificate. Then n and m must agree, because the later checks use the certificate's
// own counts as bounds for tables sized by the instance. check_cover has to come before
// check_colourings and check_cuts, which index edges by the block ranges.
void check_bisplit(platform::TokenReader& in, std::string_view certificate_text) {
  const auto counts = bisplit::read_counts<std::int32_t>(in);
  bisplit::reject_negative_counts(counts);
  const auto edges = bisplit::read_edges_lowered(in, counts);
  const BisplitCertificate c = parse_bisplit(certificate_text);

  if (c.n != counts.n) violation("n is " + text_of(c.n) + " in the certificate but " + text_of(counts.n) + " in the instance");
  if (c.m != counts.m) violation("m is " + text_of(c.m) + " in the certificate but " + text_of(counts.m) + " in the instance");
  check_loops(c, edges);
  // After check_loops the list names exactly the instance's loops, so whether it is empty decides
  // which kind of certificate this must be. A loop joins a vertex to itself and cannot be coloured
  // properly in any block, hence no split and a null answer.
  if (!c.loops.empty()) {
    if (c.answer) violation("answer is " + text_of(*c.answer) + ", but with loops no split exists: it must be null");
    if (!c.blocks.empty() || !c.cuts.empty()) violation("with loops there is no split, yet blocks or cuts are given");
    std::printf("valid: no split exists; every loop is named (%zu loop%s)\n", c.loops.size(),
                c.loops.size() == 1 ? "" : "s");
    return;
  }
  if (!c.answer) violation("answer is null, but the instance has no loop");
  if (*c.answer != static_cast<std::int64_t>(c.blocks.size()))
    violation("answer is " + text_of(*c.answer) + " but " + text_of(static_cast<std::int64_t>(c.blocks.size())) +
              " blocks are given");
  check_cover(c);
  check_colourings(c, edges);
  check_cuts(c, edges);
  // Here the cover check has left no blocks, so the answer is 0 and there are no cuts; the case
  // only gets wording of its own.
  if (c.m == 0) {
    std::printf("valid: 0 blocks (no edges)\n");
    return;
  }
  std::printf("valid: %zu block%s, the fewest (%zu forced cut%s)\n", c.blocks.size(), c.blocks.size() == 1 ? "" : "s",
              c.cuts.size(), c.cuts.size() == 1 ? "" : "s");
}

// ---------------------------------------------------------------------------
// Sum chain

struct SumchainCertificate {
  std::int64_t n = 0, L = 0, R = 0, answer = 0;
  std::vector<std::int64_t> chain;
};

SumchainCertificate parse_sumchain(std::string_view text) {
  JsonReader json(text);
  SumchainCertificate c;
  read_certificate(json, {"problem", "n", "L", "R", "answer", "chain"}, [&](const std::string& key) {
    // A member that is not an integer, null included, is an error for answer here: unlike the
    // other problem, this one has an answer for each instance, 0 for an empty one.
    if (key == "problem") require_problem(json, "sumchain");
    else if (key == "n") c.n = json.integer(root_path.member("n"));
    else if (key == "L") c.L = json.integer(root_path.member("L"));
    else if (key == "R") c.R = json.integer(root_path.member("R"));
    else if (key == "answer") c.answer = json.integer(root_path.member("answer"));
    else if (key == "chain") {
      const Path chain = root_path.member("chain");
      json.array(chain, [&](std::size_t i) { c.chain.push_back(json.integer(chain.element(i))); });
    }
    else json.skip_value();
  });
  return c;
}

// The greatest chain length, by its own method: prefix positions in input
// order, with a bottom-up maximum tree over the sorted distinct values whose
// leaf holds the longest chain seen so far ending in that value. A value
// window [L - a, R - a] is a run of leaves. O(n log n).
std::int64_t greatest_chain_length(std::int64_t L, std::int64_t R, const std::vector<std::int64_t>& values) {
  std::vector<std::int64_t> keys(values);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  // Leaves sit at width..2 * width - 1 and node i has children 2i and 2i + 1. The width need not
  // be a power of two, because taking a maximum does not depend on the order of its parts. It is
  // at least 1 even with no values.
  const std::size_t width = std::max<std::size_t>(keys.size(), 1);
  std::vector<std::int64_t> longest(2 * width, 0);
  std::int64_t greatest = 0;
  for (const std::int64_t a : values) {
    // The format keeps L - a and R - a inside 64 bits.
    const auto lo_key = std::lower_bound(keys.begin(), keys.end(), L - a);
    const auto hi_key = std::upper_bound(keys.begin(), keys.end(), R - a);
    std::int64_t best = 0;
    // An empty window must be skipped: when L is greater than R the first bound can lie past the
    // second, and they then do not form a range.
    if (lo_key < hi_key) {
      std::size_t lo = static_cast<std::size_t>(lo_key - keys.begin()) + width;
      std::size_t hi = static_cast<std::size_t>(hi_key - keys.begin()) + width;
      // Climbs with the half-open range lo..hi. An odd lo is a right child whose parent would take
      // in a leaf outside the window, so it is counted alone and stepped over; an odd hi means the
      // same for the node just before it. With four leaves, the first three are 4..7: hi drops to
      // 6 and that node is counted, then 2..3 counts node 2.
      for (; lo < hi; lo >>= 1, hi >>= 1) {
        if (lo & 1) best = std::max(best, longest[lo++]);
        if (hi & 1) best = std::max(best, longest[--hi]);
      }
    }
    // With L = 5, R = 7 and values 3 4 1 2, the first gets 1. For 4 the window 1..3 finds the 3,
    // giving 2; for 1 the window 4..6 finds the 4, giving 3; for 2 the window 3..5 finds at best
    // 2, giving 3. The greatest is 3, as in the chain 3 4 1.
    const std::int64_t here = best + 1;
    greatest = std::max(greatest, here);
    std::size_t leaf = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), a) - keys.begin()) + width;
    // A parent is never less than its child, so the climb can stop at the first node that already
    // holds as much. Equal values share a leaf, which keeps the best of them. The test for leaf >=
    // 1 ends the climb after the root.
    for (; leaf >= 1 && longest[leaf] < here; leaf >>= 1) longest[leaf] = here;
  }
  return greatest;
}

void check_sumchain(platform::TokenReader& in, std::string_view certificate_text, bool optimal) {
  const auto header = sumchain::read_header<std::int32_t>(in);
  if (header.n < 0) platform::fail("n is negative (%d)", header.n);
  const auto values = sumchain::read_values(in, header, 0);
  const SumchainCertificate c = parse_sumchain(certificate_text);

  // These comparisons come first because n bounds the positions used as indices below, and a chain
  // proved for another range [L, R] would say nothing about this instance.
  if (c.n != header.n) violation("n is " + text_of(c.n) + " in the certificate but " + text_of(header.n) + " in the instance");
  if (c.L != header.L) violation("L is " + text_of(c.L) + " in the certificate but " + text_of(header.L) + " in the instance");
  if (c.R != header.R) violation("R is " + text_of(c.R) + " in the certificate but " + text_of(header.R) + " in the instance");
  const auto length = static_cast<std::int64_t>(c.chain.size());
  if (c.answer != length)
    violation("answer is " + text_of(c.answer) + " but the chain has " + text_of(length) + " position" +
              (length == 1 ? "" : "s"));
  // An empty chain passes only for an instance without values. There the reverse is covered too,
  // since any position would fall outside 1..0.
  if (c.n > 0 && c.chain.empty()) violation("the chain is empty, but any one of the " + text_of(c.n) + " values is a chain");
  for (std::size_t i = 0; i < c.chain.size(); ++i) {
    const std::int64_t p = c.chain[i];
    const std::string name = "chain position " + text_of(static_cast<std::int64_t>(i + 1));
    if (p < 1 || p > c.n) violation(name + ": " + text_of(p) + " is outside 1.." + text_of(c.n));
    if (i == 0) continue;
    const std::int64_t q = c.chain[i - 1];
    // Comparing with the previous position alone is enough: if each comes after the one before,
    // the whole chain increases and no position is used twice. The previous one passed its range
    // test in the last round, so both lookups are in bounds.
    if (p <= q) violation(name + ": " + text_of(p) + " does not come after " + text_of(q));
    const std::int64_t a = values[static_cast<std::size_t>(q - 1)], b = values[static_cast<std::size_t>(p - 1)];
    // The first value is widened before the addition, so the sum itself is done in 128 bits and
    // cannot wrap round into the allowed range.
    const Wide sum = Wide{a} + b;
    if (sum < c.L || sum > c.R) {
      // The sum of two 64-bit values may need 65 bits to print.
      const bool negative = sum < 0;
      Wide magnitude = negative ? -sum : sum;
      std::string digits;
      // The standard text conversions have no form for this type, so the digits are taken from the
      // right and put in front: 305 yields 5, then 05, then 305. Testing at the end of the loop
      // makes a sum of 0 print as one digit.
      do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
      } while (magnitude > 0);
      violation(name + ": values " + text_of(a) + " (position " + text_of(q) + ") and " + text_of(b) + " (position " +
                text_of(p) + ") sum to " + (negative ? "-" : "") + digits + ", outside [" + text_of(c.L) + ", " +
                text_of(c.R) + "]");
    }
  }
  if (optimal) {
    const std::int64_t greatest = greatest_chain_length(header.L, header.R, values);
    // The chain has passed its own checks, so its length cannot exceed the true greatest; a
    // difference here means that a longer chain exists.
    if (length != greatest)
      violation("the chain has length " + text_of(length) + ", but the longest chain has length " + text_of(greatest));
    std::printf("valid: a chain of length %lld, the greatest\n", static_cast<long long>(length));
    return;
  }
  std::printf("valid: a chain of length %lld\n", static_cast<long long>(length));
}

// ---------------------------------------------------------------------------

int check(const tooling::Invocation& invocation) {
  const bool optimal = invocation.has("optimal");
  // Both programs accept the option's name, as check_subcommand lists it for each, so that this
  // message can tell a bisplit user why it is not needed.
  if (optimal && invocation.bisplit())
    throw tooling::UsageError("--optimal is for sumchain: a bisplit certificate always proves its count the fewest");
  const std::vector<std::string>& files = invocation.operands();
  if (files.size() != 2)
    throw tooling::UsageError("expected INSTANCE and CERTIFICATE, got " + std::to_string(files.size()) + " file" +
                              (files.size() == 1 ? "" : "s"));
  // Standard input can be read through only once, so the second reader would find nothing left of
  // it.
  if (files[0] == "-" && files[1] == "-")
    throw tooling::UsageError("INSTANCE and CERTIFICATE cannot both be standard input");
  const std::string& problem = invocation.problem();
  platform::set_program_name(invocation.program().c_str());
  // Both files are opened before either is judged, so that an unreadable one
  // is always status 2.
  const int instance_fd = tooling::open_readable(files[0]);
  const CertificateText certificate(files[1]);
  // Declared before the token reader, which is given a pointer into it, and so destroyed after
  // that reader.
  const std::string instance_name = tooling::source_name(files[0]);
  platform::TokenReader in(instance_fd, instance_name.c_str());
  try {
    if (problem == "bisplit")
      check_bisplit(in, certificate.view());
    else
      check_sumchain(in, certificate.view(), optimal);
  } catch (const std::bad_alloc&) {
    platform::fail("out of memory");
  }
  // The verdict may still sit in the output buffer. Without this flush, a full disk or a closed
  // pipe could lose the line while the exit status still said valid.
  if (std::fflush(stdout) != 0) platform::fail("cannot write standard output");
  return 0;
}

}  // namespace

// Both entries lead to the same check function, which tells the problems apart by the invocation;
// only the usage and detail texts differ. A name other than "bisplit" gets the sumchain entry.
tooling::Subcommand tooling::check_subcommand(const std::string& problem) {
  if (problem == "bisplit")
    return {"check", "verify a certificate on its own", bisplit_usage, bisplit_details, {{"optimal", false, 0}}, check};
  return {"check", "verify a certificate on its own", sumchain_usage, sumchain_details, {{"optimal", false, 0}},
          check};
}
