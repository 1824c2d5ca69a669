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

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <set>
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

__extension__ using Wide = __int128;

std::string text_of(std::int64_t value) { return std::to_string(value); }

// ---------------------------------------------------------------------------
// Messages

// The length of the UTF-8 sequence that a lead byte opens (0: no sequence
// starts with it) and the range its second byte must lie in, which leaves out
// overlong forms, surrogates and code points beyond U+10FFFF.
struct Utf8Lead {
  int length;
  int second_low, second_high;
};

constexpr Utf8Lead utf8_lead(int byte) {
  if (byte < 0x80) return {1, 0, 0};
  if (byte >= 0xc2 && byte <= 0xdf) return {2, 0x80, 0xbf};
  if (byte == 0xe0) return {3, 0xa0, 0xbf};
  if (byte == 0xed) return {3, 0x80, 0x9f};
  if (byte >= 0xe1 && byte <= 0xef) return {3, 0x80, 0xbf};
  if (byte == 0xf0) return {4, 0x90, 0xbf};
  if (byte >= 0xf1 && byte <= 0xf3) return {4, 0x80, 0xbf};
  if (byte == 0xf4) return {4, 0x80, 0x8f};
  return {0, 0, 0};
}

// `bytes` as a JSON string writes them, cut after about `shown` characters
// with "...": quotes, backslashes and every control character (C0, DEL, C1)
// escaped (\n, \u001b, \u0000), so that a message naming text from a
// certificate stays one line of plain text that no terminal acts on. A byte
// that is not part of valid UTF-8 shows as '?'.
std::string escaped(std::string_view bytes, std::size_t shown = 64) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    if (out.size() >= shown) {
      out += "...";
      break;
    }
    const int c = static_cast<unsigned char>(bytes[i]);
    const Utf8Lead lead = utf8_lead(c);
    bool valid = lead.length > 0 && i + static_cast<std::size_t>(lead.length) <= bytes.size();
    int code = c;
    for (int k = 1; valid && k < lead.length; ++k) {
      const int next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
      valid = k == 1 ? next >= lead.second_low && next <= lead.second_high : next >= 0x80 && next <= 0xbf;
      code = k == 1 ? (c & (0x7f >> lead.length)) << 6 | (next & 0x3f) : code << 6 | (next & 0x3f);
    }
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    switch (code) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) {
          out += "\\u00";
          out += hex[code >> 4];
          out += hex[code & 0xf];
        } else {
          out.append(bytes.substr(i, static_cast<std::size_t>(lead.length)));
        }
    }
    i += static_cast<std::size_t>(lead.length);
  }
  return out;
}

std::string quoted(std::string_view bytes) { return "\"" + escaped(bytes) + "\""; }

// ---------------------------------------------------------------------------
// The certificate's bytes as they arrive: read(2) into one buffer on the heap
// that is refilled once it has been judged. No more of the certificate is held
// than the value being read needs, an invalid byte is judged as soon as it
// arrives (from a pipe too), and a file that shrinks meanwhile only ends
// sooner, where a mapping of it would fault. Keeps count of the lines, for
// the line and column of a message.
class CertificateStream {
 public:
  static constexpr int end = -1;

  // Bytes readable past the end of the buffered data: zeros, where every
  // scan for digits or spaces stops, and room for a word loaded at any
  // position up to the end.
  static constexpr std::size_t padding = 16;

  CertificateStream(int fd, std::string source)
      : fd_(fd),
        source_(std::move(source)),
        buffer_(new char[buffer_size + padding]),
        pos_(buffer_.get()),
        end_(buffer_.get()) {
    std::memset(buffer_.get(), 0, padding);
  }
  ~CertificateStream() {
    if (fd_ != STDIN_FILENO) ::close(fd_);
  }
  CertificateStream(const CertificateStream&) = delete;
  CertificateStream& operator=(const CertificateStream&) = delete;

  // The byte at the position, or `end`.
  int peek() {
    if (pos_ == end_ && !refill()) return end;
    return static_cast<unsigned char>(*pos_);
  }
  // Past the byte peek() just returned, which was not `end`.
  void advance() { ++pos_; }

  // The bytes from the position to the end of the buffer, at least one
  // unless the certificate has ended: for the common case of a value that
  // lies within them.
  std::string_view window() {
    peek();
    return {pos_, static_cast<std::size_t>(end_ - pos_)};
  }
  // Past `count` bytes of the window.
  void skip(std::size_t count) { pos_ += count; }

  // The same bytes as pointers, for a reader that scans them itself and
  // then moves to where it stopped, at most `limit()`. Past the limit lie
  // `padding` zero bytes.
  const char* cursor() const { return pos_; }
  const char* limit() const { return end_; }
  void move_to(const char* position) { pos_ = position; }

  std::uint64_t offset() const { return before_ + static_cast<std::uint64_t>(pos_ - buffer_.get()); }

  // The line and column (from 1, in bytes) of the position.
  std::pair<std::uint64_t, std::uint64_t> where() const {
    std::uint64_t line = lines_before_ + 1;
    std::uint64_t line_start = line_start_;
    for (const char* p = buffer_.get(); p < pos_; ++p) {
      if (*p != '\n') continue;
      ++line;
      line_start = before_ + static_cast<std::uint64_t>(p - buffer_.get()) + 1;
    }
    return {line, offset() - line_start + 1};
  }

 private:
  static constexpr std::size_t buffer_size = std::size_t{1} << 16;

  // Called with the whole buffer judged. A failing read is "cannot read
  // SOURCE: reason", status 2, as for a certificate that cannot be opened.
  bool refill() {
    const std::size_t held = static_cast<std::size_t>(end_ - buffer_.get());
    // A certificate as explain writes it is one line: most buffers hold no
    // line feed, and the search for the last one, which is fast, says so.
    if (const void* last = ::memrchr(buffer_.get(), '\n', held)) {
      const char* const after_last = static_cast<const char*>(last) + 1;
      lines_before_ += count_line_feeds(buffer_.get(), after_last);
      line_start_ = before_ + static_cast<std::uint64_t>(after_last - buffer_.get());
    }
    before_ += held;
    pos_ = end_ = buffer_.get();
    std::memset(buffer_.get(), 0, padding);
    while (!at_end_) {
      const ssize_t got = ::read(fd_, buffer_.get(), buffer_size);
      if (got > 0) {
        end_ = buffer_.get() + got;
        std::memset(buffer_.get() + got, 0, padding);
        return true;
      }
      if (got == 0) {
        at_end_ = true;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Left non-blocking by whoever started us: wait for data or the end.
        pollfd ready{fd_, POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
        }
      } else if (errno != EINTR) {
        throw std::runtime_error("cannot read " + source_ + ": " + std::strerror(errno));
      }
    }
    return false;
  }

  // The line feeds in [from, to), eight bytes at a time: a byte of a word
  // XOR "\n\n..." is zero exactly at a line feed, and the classic zero-byte
  // test marks each such byte with its top bit, without carries between
  // bytes.
  static std::uint64_t count_line_feeds(const char* from, const char* to) {
    constexpr std::uint64_t ones = 0x0101010101010101, low7 = 0x7f7f7f7f7f7f7f7f, feeds = ones * '\n';
    std::uint64_t count = 0;
    for (; to - from >= 8; from += 8) {
      std::uint64_t word;
      std::memcpy(&word, from, 8);
      const std::uint64_t x = word ^ feeds;
      const std::uint64_t zero_bytes = ~(((x & low7) + low7) | x) & ~low7;
      count += ((zero_bytes >> 7) * ones) >> 56;
    }
    for (; from < to; ++from) count += *from == '\n';
    return count;
  }

  int fd_;
  std::string source_;
  std::unique_ptr<char[]> buffer_;
  const char* pos_;
  const char* end_;
  bool at_end_ = false;
  std::uint64_t before_ = 0;        // bytes of the buffers judged before this one
  std::uint64_t lines_before_ = 0;  // line feeds among them
  std::uint64_t line_start_ = 0;    // offset of the first byte after the last of them
};

// ---------------------------------------------------------------------------
// JSON: a pull reader over the certificate stream. The fields a certificate
// defines are read as the types they must have (integers written in full, no
// fractions or exponents); any other field is checked for JSON syntax and
// skipped. Strings must be UTF-8, and \u escapes pair their surrogates. Every
// error names the line and column; the first byte that cannot belong to a
// valid certificate ends the reading.

// Eight bytes at a time. A word holds the bytes from `p` on in their order
// from its lowest byte up, whatever the machine's byte order, so that "the
// first bytes" are the low ones.
std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

constexpr std::uint64_t byte_ones = 0x0101010101010101;
constexpr std::uint64_t eight_spaces = byte_ones * ' ';

// Space, tab, line feed or carriage return: one test of a bit.
constexpr bool is_space(char c) {
  constexpr std::uint64_t spaces = std::uint64_t{1} << ' ' | std::uint64_t{1} << '\t' | std::uint64_t{1} << '\n' |
                                   std::uint64_t{1} << '\r';
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' && (spaces >> byte & 1) != 0;
}

// How many of the first bytes of `word` are ASCII digits, 0 to 8. XOR '0'
// takes a digit to 0..9; adding 0x76 then sets the top bit of exactly the
// bytes above 9, and a byte that already had its top bit set is marked by
// the OR. Only such a byte can carry into the next one, so the first marked
// byte is the first that is not a digit.
inline std::size_t digit_run(std::uint64_t word) {
  const std::uint64_t x = word ^ (byte_ones * '0');
  const std::uint64_t marked = ((x + byte_ones * 0x76) | x) & (byte_ones * 0x80);
  return marked == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(marked)) / 8;
}

// The value of the first `digits` (1 to 8) bytes of `word`, all digits. They
// are shifted to the top, the bytes below them reading as leading zeros,
// and neighbours are combined in pairs, fours and the eight.
inline std::uint64_t digits_value(std::uint64_t word, std::size_t digits) {
  std::uint64_t x = (word ^ (byte_ones * '0')) << (8 * (8 - digits));
  x = (x * 10 + (x >> 8)) & 0x00ff00ff00ff00ff;
  x = (x * 100 + (x >> 16)) & 0x0000ffff0000ffff;
  return (x * 10000 + (x >> 32)) & 0xffffffff;
}

constexpr std::uint64_t powers_of_ten[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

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
  std::string spell() const {
    if (!parent) return "";
    std::string out = parent->spell();
    if (key) return (out.empty() ? out : out + ".") + key;
    return out + "[" + std::to_string(index) + "]";
  }
};

const Path root_path{};

// The keys of one object so far, to find a key given twice. A certificate's
// objects have a handful, kept in place and compared one by one; an added
// object with more keys puts the rest in an ordered set, so that K keys cost
// O(K log K) comparisons whatever they are. (A hash set degrades to O(K^2)
// on keys of one hash value, which anyone can compute for a fixed hash.)
class KeySet {
 public:
  // False when `key` is there already.
  bool insert(const std::string& key) {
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
  std::set<std::string> more_;
};

class JsonReader {
 public:
  explicit JsonReader(CertificateStream& in) : in_(in) {}

  [[noreturn]] void error(const std::string& what) const { error_at(in_.offset(), what); }

  // For a message about the text from `offset` on, which holds no line feed
  // up to the position.
  [[noreturn]] void error_at(std::uint64_t offset, const std::string& what) const {
    const auto [line, column] = in_.where();
    platform::fail("certificate, line %llu, column %llu: %s", static_cast<unsigned long long>(line),
                   static_cast<unsigned long long>(column - (in_.offset() - offset)), what.c_str());
  }

  // Past spaces, tabs, line feeds and carriage returns. The one space after
  // a comma or a colon is passed here, inline; a longer run, or one that
  // reaches the end of the buffer, in skip_more_space.
  void skip_space() {
    const char* p = in_.cursor();
    p += is_space(*p);
    in_.move_to(p);
    if (is_space(*p) || p == in_.limit()) skip_more_space();
  }

  bool peek_is(char c) {
    skip_space();
    return in_.peek() == c;
  }

  // The bulk readers of a list. Each takes as many elements as lie whole in
  // the buffer, each with the comma after it, handing them to take(...), and
  // returns their count; it stops, with nothing of the element read, at the
  // first one that is not plain (integers as integer_in_window takes them,
  // any spaces) or that is the last. Every element it does not take is left
  // to array()'s own reading, which words any message: what the bulk
  // readers take it reads the same.

  // [a, b] elements: the colourings' millions of entries.
  template <class Take>
  std::size_t plain_pairs(Take take) {
    using Pair = std::pair<std::int64_t, std::int64_t>;
    return plain_elements<Pair>(
        regular_pair,
        [](const char*& q, const char* limit, Pair& pair) {
          if (*q != '[') return false;
          q = past_spaces(q + 1);
          if (!plain_integer(q, limit, pair.first)) return false;
          q = past_spaces(q);
          if (*q != ',') return false;
          q = past_spaces(q + 1);
          if (!plain_integer(q, limit, pair.second)) return false;
          q = past_spaces(q);
          if (*q != ']') return false;
          ++q;
          return true;
        },
        [&take](const Pair& pair) { take(pair.first, pair.second); });
  }

  // Integer elements: walks, loops and chains.
  template <class Take>
  std::size_t plain_integers(Take take) {
    return plain_elements<std::int64_t>(
        [](const char*, std::int64_t&) -> const char* { return nullptr; },
        [](const char*& q, const char* limit, std::int64_t& value) { return plain_integer(q, limit, value); }, take);
  }

  // The loop of both: regular(p, element) matches the layout explain writes
  // in one piece, element and comma, and returns the position after them,
  // or nullptr for anything else, which parse(q, limit, element) then reads
  // from q on, moving q past it, or says it is not plain; the element is
  // taken once the comma after it is seen too.
  template <class Element, class Regular, class Parse, class Take>
  std::size_t plain_elements(Regular regular, Parse parse, Take take) {
    const char* const limit = in_.limit();
    const char* p = in_.cursor();
    std::size_t count = 0;
    for (;; ++count) {
      Element element;
      if (const char* const next = regular(p, element)) {
        take(element);
        p = next;
        continue;
      }
      const char* q = past_spaces(p);
      if (!parse(q, limit, element)) break;
      q = past_spaces(q);
      if (*q != ',') break;
      take(element);
      p = q + 1;
    }
    in_.move_to(p);
    return count;
  }

  // A pair as explain writes it, "[vertex, colour]," after at most one
  // space: a vertex of one to seven digits that starts with no zero, a
  // colour 0 or 1, and the comma; the digits are found in one word and the
  // five bytes after them compared as one, with no loop over the bytes. What
  // it takes, plain_pairs' general reading takes the same, and anything else
  // is left to that reading. Its words stay within the buffer's padding: p
  // is at most the limit, and the 16 zero bytes after it match none of the
  // pattern's bytes, so a pattern matched lies wholly inside the buffer.
  static const char* regular_pair(const char* p, std::pair<std::int64_t, std::int64_t>& pair) {
    p += *p == ' ';
    if (*p != '[') return nullptr;
    const std::uint64_t vertex = load_word(p + 1);
    const std::size_t digits = digit_run(vertex);
    if (digits == 0 || digits == 8 || p[1] == '0') return nullptr;
    const char* const tail = p + 1 + digits;
    // ", C]," in its first five bytes, bit 0 of the colour's left out.
    constexpr std::uint64_t shape = std::uint64_t{','} | std::uint64_t{' '} << 8 | std::uint64_t{'0'} << 16 |
                                    std::uint64_t{']'} << 24 | std::uint64_t{','} << 32;
    const std::uint64_t rest = load_word(tail);
    if ((rest & 0xfffffeffff) != shape) return nullptr;
    pair = {static_cast<std::int64_t>(digits_value(vertex, digits)), static_cast<std::int64_t>(rest >> 16 & 1)};
    return tail + 5;
  }

  void expect_end() {
    skip_space();
    if (in_.peek() != CertificateStream::end) error("text after the certificate's object: " + found());
  }

  // Calls field(key) for each member of an object, with the reader at its value.
  template <class Field>
  void object(const Path& path, Field field) {
    expect_at('{', "at the start of", path);
    KeySet keys;
    if (peek_is('}')) {
      in_.advance();
      return;
    }
    for (;;) {
      skip_space();
      const std::uint64_t key_start = in_.offset();
      const std::string key = string(path);
      if (!keys.insert(key)) error_at(key_start, path.text() + ": the key " + quoted(key) + " twice");
      if (!peek_is(':')) error("expected ':' after the key " + quoted(key) + ", found " + found());
      in_.advance();
      field(key);
      if (peek_is(',')) {
        in_.advance();
        continue;
      }
      expect_at('}', "after a member of", path);
      return;
    }
  }

  // Calls element(i) for each element of an array, with the reader at it.
  template <class Element>
  void array(const Path& path, Element element) {
    array(path, element, [](std::size_t) { return std::size_t{0}; });
  }

  // As array(path, element), with bulk(i) called where element i would be
  // read: it may take elements i, i + 1, ... itself, each with its comma,
  // and returns how many it took.
  template <class Element, class Bulk>
  void array(const Path& path, Element element, Bulk bulk) {
    expect_at('[', "at the start of", path);
    if (peek_is(']')) {
      in_.advance();
      return;
    }
    for (std::size_t i = 0;; ++i) {
      i += bulk(i);
      element(i);
      if (peek_is(',')) {
        in_.advance();
        continue;
      }
      expect_at(']', "after an element of", path);
      return;
    }
  }

  std::int64_t integer(const Path& path) {
    skip_space();
    std::int64_t value;
    if (integer_in_window(value)) return value;
    return integer_bytewise(path);
  }

  // null, or an integer as integer() reads it.
  std::optional<std::int64_t> null_or_integer(const Path& path) {
    skip_space();
    if (in_.peek() != 'n') return integer(path);
    const std::uint64_t start = in_.offset();
    std::string word;
    for (const char* c = "null"; *c != '\0'; ++c) {
      if (in_.peek() != *c) not_an_integer(path, start, word);
      word += *c;
      in_.advance();
    }
    return std::nullopt;
  }

  // A string: a key of the object at `path`, or the value there.
  std::string string(const Path& path) {
    skip_space();
    // Most strings are plain and lie in the buffer: taken in one piece.
    const std::string_view window = in_.window();
    if (!window.empty() && window[0] == '"') {
      std::size_t i = 1;
      while (i < window.size() && window[i] != '"' && window[i] != '\\' && static_cast<unsigned char>(window[i]) >= 0x20 &&
             static_cast<unsigned char>(window[i]) < 0x80)
        ++i;
      if (i < window.size() && window[i] == '"') {
        in_.skip(i + 1);
        return std::string(window.substr(1, i - 1));
      }
    }
    std::string out;
    read_string(path, &out);
    return out;
  }

  // Any JSON value, checked and ignored: a field a certificate may add.
  void skip_value(int depth = 0) {
    if (depth > 200) error("values nested too deeply");
    skip_space();
    const int c = in_.peek();
    if (c == CertificateStream::end) error("the certificate ends where a value should be");
    if (c == '{') {
      object(extra, [&](const std::string&) { skip_value(depth + 1); });
    } else if (c == '[') {
      array(extra, [&](std::size_t) { skip_value(depth + 1); });
    } else if (c == '"') {
      read_string(extra, nullptr);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      skip_json_number();
    } else if (c == 't' || c == 'f' || c == 'n') {
      const char* const word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      const std::uint64_t start = in_.offset();
      for (const char* w = word; *w != '\0'; ++w) {
        if (in_.peek() != *w) error_at(start, std::string("expected a value, found '") + static_cast<char>(c) + "'");
        in_.advance();
      }
    } else {
      error("expected a value, found " + found());
    }
  }

 private:
  static constexpr Path extra{nullptr, "an added field", 0};
  // The most of a number or of a word in place of an integer that a message shows.
  static constexpr std::size_t number_shown = 40;
  static constexpr std::size_t word_shown = 24;

  // skip_space for a run of any length: within the buffer by pointer, eight
  // spaces at a time through a run of them (the zeros past the buffered
  // bytes stop every scan there), and on into the next buffers.
  void skip_more_space() {
    for (const char* p = in_.cursor();; p = in_.cursor()) {
      while (load_word(p) == eight_spaces) p += 8;
      p = past_spaces(p);
      in_.move_to(p);
      if (p < in_.limit() || in_.peek() == CertificateStream::end) return;
    }
  }

  // Past the spaces from `p` on within the buffer.
  static const char* past_spaces(const char* p) {
    while (is_space(*p)) ++p;
    return p;
  }

  // The integer at the position, into `value`, when it is plain: an optional
  // minus and 1 to 16 digits, without a leading zero, that end within the
  // buffer and are not followed by a fraction or an exponent. Decided from
  // one or two words of eight bytes (a single digit from its two bytes);
  // false, with nothing read, for anything else, which integer_bytewise
  // reads (and words its message) byte by byte.
  bool integer_in_window(std::int64_t& value) {
    const char* p = in_.cursor();
    if (!plain_integer(p, in_.limit(), value)) return false;
    in_.move_to(p);
    return true;
  }

  // integer_in_window at `at`, in a buffer that ends at `limit`; moves `at`
  // past the integer when it takes one. Inlined: it is the inner step of
  // every list of numbers.
  __attribute__((always_inline)) static bool plain_integer(const char*& at, const char* limit, std::int64_t& value) {
    const char* p = at;
    const bool negative = *p == '-';
    p += negative;
    std::size_t digits;
    std::uint64_t magnitude;
    const auto first = static_cast<unsigned char>(p[0] - '0'), second = static_cast<unsigned char>(p[1] - '0');
    if (first < 10 && second >= 10) {
      // One digit, as every colour is: taken without the word.
      digits = 1;
      magnitude = first;
    } else {
      const std::uint64_t high = load_word(p);
      digits = digit_run(high);
      if (digits == 0 || *p == '0') return false;  // no digit, or a leading zero
      if (digits < 8) {
        magnitude = digits_value(high, digits);
      } else {
        const std::uint64_t low = load_word(p + 8);
        const std::size_t more = digit_run(low);
        if (more == 8) return false;
        magnitude = digits_value(high, 8);
        if (more > 0) magnitude = magnitude * powers_of_ten[more] + digits_value(low, more);
        digits += more;
      }
    }
    const char* const after = p + digits;
    // At the limit the digits may go on in the next buffer.
    if (after == limit || *after == '.' || (*after | 0x20) == 'e') return false;
    at = after;
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
  }

  // integer() for any token: reads it a byte at a time, across buffers,
  // showing at most number_shown bytes of it in a message.
  std::int64_t integer_bytewise(const Path& path) {
    const std::uint64_t start = in_.offset();
    std::string token;  // as far as a message shows it
    const auto take = [&](int c) {
      if (token.size() < number_shown) token += static_cast<char>(c);
      in_.advance();
    };
    const bool negative = in_.peek() == '-';
    if (negative) take('-');
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    bool overflow = false, leading_zero = false;
    std::size_t digits = 0;
    for (int c = in_.peek(); c >= '0' && c <= '9'; c = in_.peek()) {
      leading_zero = leading_zero || (digits == 0 && c == '0');
      ++digits;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      overflow = overflow || __builtin_mul_overflow(magnitude, 10, &magnitude) ||
                 __builtin_add_overflow(magnitude, digit, &magnitude) || magnitude > limit;
      take(c);
      // An endless number is not read to its end: what is shown is known bad.
      if ((overflow || (digits > 1 && leading_zero)) && token.size() == number_shown) break;
    }
    const int after = in_.peek();
    const bool more_digits = after >= '0' && after <= '9';
    const bool fraction = !more_digits && (after == '.' || after == 'e' || after == 'E');
    if (digits == 0 || fraction || (digits > 1 && leading_zero)) not_an_integer(path, start, token);
    if (overflow)
      error_at(start, path.text() + ": " + token + (more_digits ? "..." : "") + " is outside the signed 64-bit range");
    return negative ? static_cast<std::int64_t>(std::uint64_t{0} - magnitude) : static_cast<std::int64_t>(magnitude);
  }

  void expect_at(char c, const char* where, const Path& path) {
    if (!peek_is(c)) expected(c, where, path);
    in_.advance();
  }

  [[noreturn]] void expected(char c, const char* where, const Path& path) {
    error(std::string("expected '") + c + "' " + where + " " + path.text() + ", found " + found());
  }

  // A word where an integer should be, of which `word` has been read from
  // `start` on: shown up to the next separator, at most word_shown bytes.
  [[noreturn]] void not_an_integer(const Path& path, std::uint64_t start, std::string word) {
    for (int c = in_.peek(); word.size() < word_shown && c != CertificateStream::end &&
                             std::strchr(",]}: \t\r\n", c) == nullptr;
         c = in_.peek()) {
      word += static_cast<char>(c);
      in_.advance();
    }
    if (word.size() > word_shown) word.resize(word_shown);
    error_at(start, path.text() + ": " + (word.empty() ? found() : quoted(word)) + " is not an integer written in full");
  }

  // The rest of a string after its opening quote, into `out` unless that is
  // null.
  void read_string(const Path& path, std::string* out) {
    skip_space();
    if (in_.peek() != '"') error("expected a string in " + path.text() + ", found " + found());
    in_.advance();
    for (;;) {
      const int c = in_.peek();
      if (c == CertificateStream::end) error("a string that does not end");
      const std::uint64_t at = in_.offset();
      in_.advance();
      if (c == '"') return;
      if (c < 0x20) error("a control character inside a string");
      if (c == '\\') {
        escape(at, out);
        continue;
      }
      if (out) *out += static_cast<char>(c);
      if (c < 0x80) continue;
      const Utf8Lead lead = utf8_lead(c);
      if (lead.length == 0) error_at(at, "a byte that is not UTF-8 inside a string");
      for (int k = 1; k < lead.length; ++k) {
        const int next = in_.peek();
        const bool fits = k == 1 ? next >= lead.second_low && next <= lead.second_high : next >= 0x80 && next <= 0xbf;
        if (!fits) error_at(at, "a byte that is not UTF-8 inside a string");
        if (out) *out += static_cast<char>(next);
        in_.advance();
      }
    }
  }

  // After the backslash at `start`.
  void escape(std::uint64_t start, std::string* out) {
    const int e = in_.peek();
    if (e == CertificateStream::end) error("a string that does not end");
    char plain = 0;
    switch (e) {
      case '"': case '\\': case '/': plain = static_cast<char>(e); break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default:
        if (e > 0x20 && e < 0x7f) error(std::string("an unknown escape \\") + static_cast<char>(e) + " in a string");
        error("an unknown escape in a string: a backslash before " + quoted(std::string(1, static_cast<char>(e))));
    }
    in_.advance();
    if (e != 'u') {
      if (out) *out += plain;
      return;
    }
    unsigned code = hex4();
    const auto unpaired = [&] {
      static constexpr char hex[] = "0123456789abcdef";
      std::string spelt = "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) spelt += hex[(code >> shift) & 0xf];
      error_at(start, "an unpaired surrogate " + spelt + " in a string");
    };
    if (code >= 0xdc00 && code <= 0xdfff) unpaired();
    if (code >= 0xd800 && code <= 0xdbff) {
      if (in_.peek() != '\\') unpaired();
      in_.advance();
      if (in_.peek() != 'u') unpaired();
      in_.advance();
      const unsigned low = hex4();
      if (low < 0xdc00 || low > 0xdfff) unpaired();
      code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
    }
    if (out) append_utf8(*out, code);
  }

  unsigned hex4() {
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = in_.peek();
      const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (digit < 0) error("\\u needs four hexadecimal digits");
      code = code * 16 + static_cast<unsigned>(digit);
      in_.advance();
    }
    return code;
  }

  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  }

  // The number grammar of JSON: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  void skip_json_number() {
    const auto digits = [&] {
      std::size_t count = 0;
      for (int c = in_.peek(); c >= '0' && c <= '9'; c = in_.peek()) {
        in_.advance();
        ++count;
      }
      if (count == 0) error("a malformed number");
      return count;
    };
    if (in_.peek() == '-') in_.advance();
    const bool zero = in_.peek() == '0';
    if (digits() > 1 && zero) error("a number with a leading zero");
    if (in_.peek() == '.') {
      in_.advance();
      digits();
    }
    const int e = in_.peek();
    if (e == 'e' || e == 'E') {
      in_.advance();
      if (in_.peek() == '+' || in_.peek() == '-') in_.advance();
      digits();
    }
  }

  std::string found() {
    const int c = in_.peek();
    if (c == CertificateStream::end) return "the end of the certificate";
    if (c < 0x20 || c > 0x7e) return "a byte that is not text";
    return std::string("'") + static_cast<char>(c) + "'";
  }

  CertificateStream& in_;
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
  const std::string named = json.string(root_path.member("problem"));
  if (named != problem) platform::fail("the certificate is for %s, not %s", quoted(named).c_str(), problem.c_str());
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

// A table that grows by pieces of a fixed size and never moves what it holds:
// its storage follows what has been read, a piece at a time, and each entry
// is written once, where a doubling vector would copy it and touch twice the
// memory.
template <class T>
class Pieces {
 public:
  void push_back(const T& value) {
    if (size_ % piece == 0) {
      pieces_.emplace_back();
      pieces_.back().reserve(piece);
    }
    pieces_.back().push_back(value);
    ++size_;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return pieces_[i / piece][i % piece]; }

  // Calls run(i, entries, count) for the entries begin .. end - 1, in order,
  // one piece's part at a time: entries[0] is entry i, and `count` of them
  // follow it in memory.
  template <class Run>
  void runs(std::size_t begin, std::size_t end, Run run) const {
    while (begin < end) {
      const std::size_t offset = begin % piece;
      const std::size_t count = std::min(end - begin, piece - offset);
      run(begin, pieces_[begin / piece].data() + offset, count);
      begin += count;
    }
  }

 private:
  static constexpr std::size_t piece = (std::size_t{256} << 10) / sizeof(T);
  std::vector<std::vector<T>> pieces_;
  std::size_t size_ = 0;
};

// The (vertex, colour) entries of all colourings, in four bytes each: the
// certificate's largest table. A pair whose colour is 0 or 1 and whose
// vertex lies in 0 .. 2^31 - 2, as every pair explain writes does, is stored
// as vertex * 2 + colour, below 2^32 - 1; any other pair is stored as
// 2^32 - 1 and kept whole, with its index, in a list of its own, which is in
// the order of the indices and searched by halving.
class Colouring {
 public:
  static constexpr std::uint32_t other = ~std::uint32_t{0};

  void push_back(std::int64_t vertex, std::int64_t colour) {
    if ((colour == 0 || colour == 1) && vertex >= 0 && vertex < most_vertex) {
      packed_.push_back(static_cast<std::uint32_t>(vertex * 2 + colour));
      return;
    }
    other_.push_back({packed_.size(), {vertex, colour}});
    packed_.push_back(other);
  }
  std::size_t size() const { return packed_.size(); }
  std::pair<std::int64_t, std::int64_t> operator[](std::size_t i) const {
    const std::uint32_t entry = packed_[i];
    if (entry == other)
      return std::lower_bound(other_.begin(), other_.end(), i, [](const auto& kept, std::size_t index) {
               return kept.first < index;
             })->second;
    return {entry / 2, entry % 2};
  }
  // The stored entries, as Pieces::runs hands them out: vertex * 2 + colour,
  // or `other` for an entry that only operator[] gives whole.
  template <class Run>
  void packed_runs(std::size_t begin, std::size_t end, Run run) const {
    packed_.runs(begin, end, run);
  }

 private:
  static constexpr std::int64_t most_vertex = (std::int64_t{1} << 31) - 1;
  Pieces<std::uint32_t> packed_;
  std::vector<std::pair<std::size_t, std::pair<std::int64_t, std::int64_t>>> other_;
};

struct BisplitCertificate {
  std::int64_t n = 0, m = 0;
  std::optional<std::int64_t> answer;
  std::vector<std::int64_t> loops;
  Pieces<CertificateBlock> blocks;
  Colouring colouring;
  Pieces<CertificateCut> cuts;
  Pieces<std::int64_t> walk_vertices, walk_edges;
};

template <class Table>
void read_integers(JsonReader& json, const Path& path, Table& into) {
  json.array(
      path, [&](std::size_t i) { into.push_back(json.integer(path.element(i))); },
      [&](std::size_t) { return json.plain_integers([&](std::int64_t value) { into.push_back(value); }); });
}

// [[v, c], ...] of one block.
void read_colouring(JsonReader& json, const Path& path, BisplitCertificate& c) {
  const auto bulk = [&](std::size_t) {
    return json.plain_pairs([&](std::int64_t vertex, std::int64_t colour) { c.colouring.push_back(vertex, colour); });
  };
  json.array(path, [&](std::size_t i) {
    const Path pair = path.element(i);
    std::int64_t numbers[2] = {0, 0};
    std::size_t count = 0;
    json.array(pair, [&](std::size_t j) {
      if (j > 1) json.error(pair.text() + " is not a pair [vertex, colour]");
      numbers[j] = json.integer(pair.element(j));
      count = j + 1;
    });
    if (count != 2) json.error(pair.text() + " is not a pair [vertex, colour]");
    c.colouring.push_back(numbers[0], numbers[1]);
  }, bulk);
}

void read_block(JsonReader& json, const Path& path, BisplitCertificate& c) {
  CertificateBlock parsed;
  bool first = false, last = false, colouring = false;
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

// The tables grow with what has been read, never by the size of the file.
BisplitCertificate parse_bisplit(CertificateStream& text) {
  JsonReader json(text);
  BisplitCertificate c;
  const Path blocks_path = root_path.member("blocks");
  const Path cuts_path = root_path.member("cuts");
  read_certificate(json, {"problem", "n", "m", "answer", "loops", "blocks", "cuts"}, [&](const std::string& key) {
    if (key == "problem") require_problem(json, "bisplit");
    else if (key == "n") c.n = json.integer(root_path.member("n"));
    else if (key == "m") c.m = json.integer(root_path.member("m"));
    else if (key == "answer")
      c.answer = json.null_or_integer(root_path.member("answer"));
    else if (key == "loops") read_integers(json, root_path.member("loops"), c.loops);
    else if (key == "blocks") json.array(blocks_path, [&](std::size_t b) { read_block(json, blocks_path.element(b), c); });
    else if (key == "cuts") json.array(cuts_path, [&](std::size_t t) { read_cut(json, cuts_path.element(t), c); });
    else json.skip_value();
  });
  return c;
}

std::string edge_text(const std::vector<bisplit::Edge>& edges, std::int64_t e) {
  const auto& [u, v] = edges[static_cast<std::size_t>(e - 1)];
  return "edge " + text_of(e) + " (" + text_of(u + 1) + " " + text_of(v + 1) + ")";
}

[[noreturn]] void violation(const std::string& what) { platform::fail("%s", what.c_str()); }

void check_loops(const BisplitCertificate& c, const std::vector<bisplit::Edge>& edges) {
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
    if (named < c.loops.size() && c.loops[named] == e) {
      ++named;
      continue;
    }
    violation("loops: " + edge_text(edges, e) + " is a loop that loops does not name");
  }
}

// "edge 4" or "edges 4..6".
std::string edge_range(std::int64_t first, std::int64_t last) {
  return first == last ? "edge " + text_of(first) + " lies" : "edges " + text_of(first) + ".." + text_of(last) + " lie";
}

void check_cover(const BisplitCertificate& c) {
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
    if (block.last > c.m) violation(name + " ends at edge " + text_of(block.last) + ", beyond m = " + text_of(c.m));
    next = block.last + 1;
  }
  if (next <= c.m)
    violation(edge_range(next, c.m) + " in no block" +
              (c.blocks.empty() ? "" : ", after the last one"));
}

// Where check_colourings keeps each vertex's mark. When n is within twice
// the vertex numbers the two files hold, at the number itself; else at its
// rank among the numbers that an edge or a colouring names, found by binary
// search, so that a tiny instance costs little whatever n says.
class VertexSlots {
 public:
  VertexSlots(const BisplitCertificate& c, const std::vector<bisplit::Edge>& edges) {
    const std::uint64_t held = 2 * std::uint64_t{edges.size()} + c.colouring.size();
    if (static_cast<std::uint64_t>(c.n) <= 2 * held + 1024) {
      size_ = static_cast<std::size_t>(c.n) + 1;
      return;
    }
    ranked_ = true;
    named_.reserve(static_cast<std::size_t>(held));
    for (const auto& [u, v] : edges) {
      named_.push_back(std::int64_t{u} + 1);
      named_.push_back(std::int64_t{v} + 1);
    }
    for (std::size_t i = 0; i < c.colouring.size(); ++i)
      if (c.colouring[i].first >= 1 && c.colouring[i].first <= c.n) named_.push_back(c.colouring[i].first);
    std::sort(named_.begin(), named_.end());
    named_.erase(std::unique(named_.begin(), named_.end()), named_.end());
    size_ = named_.size();
  }

  std::size_t size() const { return size_; }
  // True when every vertex in 1..n is its own slot.
  bool direct() const { return !ranked_; }
  // For a vertex in 1..n that an edge or a colouring names.
  std::size_t operator()(std::int64_t vertex) const {
    if (!ranked_) return static_cast<std::size_t>(vertex);
    return static_cast<std::size_t>(std::lower_bound(named_.begin(), named_.end(), vertex) - named_.begin());
  }

 private:
  bool ranked_ = false;
  std::vector<std::int64_t> named_;
  std::size_t size_ = 0;
};

// One mark per vertex, 2 * block + colour, says which block's colouring the
// colour belongs to, so the colourings of all blocks are checked in
// O(n + their total size), or with a log factor and no n when n is large.
// Called once check_cover has passed: every block then holds an edge, so
// there are at most m < 2^31 of them, and each mark fits 32 bits, none of
// them all ones, the mark of no block.
//
// `direct` says that slot(vertex) is the vertex itself: the marks are then
// read in no order, and each is asked for `ahead` entries before its turn
// (ranking a vertex costs a search, which asking ahead would only repeat).
// The prefetches stand at their calls: g++ drops a function that does
// nothing else, taking it for one without effect.
template <bool direct, class Slot>
void check_marks(const BisplitCertificate& c, const std::vector<bisplit::Edge>& edges, std::size_t slots, Slot slot) {
  std::vector<std::uint32_t> mark(slots, ~std::uint32_t{0});
  constexpr std::size_t ahead = 16;
  const std::int64_t n = c.n;
  // The mark of a coloured vertex to be read soon; a number beyond n, which
  // will be reported when its turn comes, asks for the last one instead.
  // Every edge's ends lie in 1..n, as the instance reader requires.
  const auto mark_ahead = [&](std::uint64_t vertex) {
    return mark.data() + std::min(vertex, static_cast<std::uint64_t>(n));
  };
  for (std::size_t b = 0; b < c.blocks.size(); ++b) {
    const auto& block = c.blocks[b];
    const auto name = [b] { return "block " + text_of(static_cast<std::int64_t>(b + 1)); };
    const auto own = static_cast<std::uint32_t>(2 * b);
    c.colouring.packed_runs(block.colouring_begin, block.colouring_end,
                            [&](std::size_t first, const std::uint32_t* entries, std::size_t count) {
      for (std::size_t k = 0; k < count; ++k) {
        if (direct && k + ahead < count) __builtin_prefetch(mark_ahead(entries[k + ahead] / 2));
        const std::uint32_t entry = entries[k];
        std::int64_t vertex = entry / 2, side = entry % 2;
        if (entry == Colouring::other) std::tie(vertex, side) = c.colouring[first + k];
        if (vertex < 1 || vertex > n)
          violation(name() + ": coloured vertex " + text_of(vertex) + " is outside 1.." + text_of(n));
        if (side != 0 && side != 1)
          violation(name() + ": vertex " + text_of(vertex) + " has colour " + text_of(side) + ", not 0 or 1");
        auto& at = mark[slot(vertex)];
        if ((at & ~std::uint32_t{1}) == own) violation(name() + ": vertex " + text_of(vertex) + " is coloured twice");
        at = own + static_cast<std::uint32_t>(side);
      }
    });
    // The block's edges lie together; each end's mark is its own block's,
    // own or own + 1, exactly when it XOR own is at most 1.
    const bisplit::Edge* const block_edges = edges.data() + (block.first - 1);
    const auto count = static_cast<std::size_t>(block.last - block.first + 1);
    for (std::size_t k = 0; k < count; ++k) {
      if (direct && k + ahead < count) {
        const auto& [u_ahead, v_ahead] = block_edges[k + ahead];
        __builtin_prefetch(mark.data() + u_ahead + 1);
        __builtin_prefetch(mark.data() + v_ahead + 1);
      }
      const auto& [u, v] = block_edges[k];
      const std::uint32_t at_u = mark[slot(std::int64_t{u} + 1)], at_v = mark[slot(std::int64_t{v} + 1)];
      if (((at_u ^ own) | (at_v ^ own)) > 1) {
        const auto e = block.first + static_cast<std::int64_t>(k);
        for (const auto& [end, at] : {std::pair{u, at_u}, std::pair{v, at_v}})
          if ((at & ~std::uint32_t{1}) != own)
            violation(name() + ": vertex " + text_of(end + 1) + " of " + edge_text(edges, e) + " has no colour");
      }
      if (at_u == at_v)
        violation(name() + ": " + edge_text(edges, block.first + static_cast<std::int64_t>(k)) +
                  " joins two vertices of colour " + text_of(at_u - own));
    }
  }
}

void check_colourings(const BisplitCertificate& c, const std::vector<bisplit::Edge>& edges) {
  const VertexSlots slots(c, edges);
  if (slots.direct())
    check_marks<true>(c, edges, slots.size(), [](std::int64_t vertex) { return static_cast<std::size_t>(vertex); });
  else
    check_marks<false>(c, edges, slots.size(), slots);
}

// An odd closed walk inside edges first..cut shows those edges are not
// bipartite, so any split cuts somewhere after `first` and at or before `cut`.
void check_cuts(const BisplitCertificate& c, const std::vector<bisplit::Edge>& edges) {
  const std::size_t needed = c.blocks.empty() ? 0 : c.blocks.size() - 1;
  if (c.cuts.size() != needed)
    violation(text_of(static_cast<std::int64_t>(c.blocks.size())) + " blocks need " +
              text_of(static_cast<std::int64_t>(needed)) + " cuts, the certificate has " +
              text_of(static_cast<std::int64_t>(c.cuts.size())));
  for (std::size_t t = 0; t < c.cuts.size(); ++t) {
    const auto& cut = c.cuts[t];
    const std::string name = "cut " + text_of(static_cast<std::int64_t>(t + 1));
    const std::int64_t first = c.blocks[t].first;
    if (cut.edge != c.blocks[t + 1].first)
      violation(name + " is at edge " + text_of(cut.edge) + ", but block " + text_of(static_cast<std::int64_t>(t + 2)) +
                " starts at edge " + text_of(c.blocks[t + 1].first));
    const std::size_t k = cut.edges_end - cut.edges_begin;
    if (cut.vertices_end - cut.vertices_begin != k)
      violation(name + ": the walk has " + text_of(static_cast<std::int64_t>(cut.vertices_end - cut.vertices_begin)) +
                " vertices but " + text_of(static_cast<std::int64_t>(k)) + " edges");
    if (k % 2 == 0) violation(name + ": the walk has " + text_of(static_cast<std::int64_t>(k)) + " edges, an even number");
    for (std::size_t i = 0; i < k; ++i) {
      const std::int64_t e = c.walk_edges[cut.edges_begin + i];
      if (e < first || e > cut.edge)
        violation(name + ": walk edge " + text_of(e) + " lies outside edges " + text_of(first) + ".." +
                  text_of(cut.edge));
      const std::int64_t from = c.walk_vertices[cut.vertices_begin + i];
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

void check_bisplit(platform::TokenReader& in, CertificateStream& certificate_text) {
  const auto counts = bisplit::read_counts<std::int32_t>(in);
  bisplit::reject_negative_counts(counts);
  const auto edges = bisplit::read_edges_lowered(in, counts);
  const BisplitCertificate c = parse_bisplit(certificate_text);

  if (c.n != counts.n) violation("n is " + text_of(c.n) + " in the certificate but " + text_of(counts.n) + " in the instance");
  if (c.m != counts.m) violation("m is " + text_of(c.m) + " in the certificate but " + text_of(counts.m) + " in the instance");
  check_loops(c, edges);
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

SumchainCertificate parse_sumchain(CertificateStream& text) {
  JsonReader json(text);
  SumchainCertificate c;
  read_certificate(json, {"problem", "n", "L", "R", "answer", "chain"}, [&](const std::string& key) {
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
  const std::size_t width = std::max<std::size_t>(keys.size(), 1);
  std::vector<std::int64_t> longest(2 * width, 0);
  std::int64_t greatest = 0;
  for (const std::int64_t a : values) {
    // The format keeps L - a and R - a inside 64 bits.
    const auto lo_key = std::lower_bound(keys.begin(), keys.end(), L - a);
    const auto hi_key = std::upper_bound(keys.begin(), keys.end(), R - a);
    std::int64_t best = 0;
    if (lo_key < hi_key) {
      std::size_t lo = static_cast<std::size_t>(lo_key - keys.begin()) + width;
      std::size_t hi = static_cast<std::size_t>(hi_key - keys.begin()) + width;
      for (; lo < hi; lo >>= 1, hi >>= 1) {
        if (lo & 1) best = std::max(best, longest[lo++]);
        if (hi & 1) best = std::max(best, longest[--hi]);
      }
    }
    const std::int64_t here = best + 1;
    greatest = std::max(greatest, here);
    std::size_t leaf = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), a) - keys.begin()) + width;
    for (; leaf >= 1 && longest[leaf] < here; leaf >>= 1) longest[leaf] = here;
  }
  return greatest;
}

void check_sumchain(platform::TokenReader& in, CertificateStream& certificate_text, bool optimal) {
  const auto header = sumchain::read_header<std::int32_t>(in);
  if (header.n < 0) platform::fail("n is negative (%d)", header.n);
  const auto values = sumchain::read_values(in, header, 0);
  const SumchainCertificate c = parse_sumchain(certificate_text);

  if (c.n != header.n) violation("n is " + text_of(c.n) + " in the certificate but " + text_of(header.n) + " in the instance");
  if (c.L != header.L) violation("L is " + text_of(c.L) + " in the certificate but " + text_of(header.L) + " in the instance");
  if (c.R != header.R) violation("R is " + text_of(c.R) + " in the certificate but " + text_of(header.R) + " in the instance");
  const auto length = static_cast<std::int64_t>(c.chain.size());
  if (c.answer != length)
    violation("answer is " + text_of(c.answer) + " but the chain has " + text_of(length) + " position" +
              (length == 1 ? "" : "s"));
  if (c.n > 0 && c.chain.empty()) violation("the chain is empty, but any one of the " + text_of(c.n) + " values is a chain");
  for (std::size_t i = 0; i < c.chain.size(); ++i) {
    const std::int64_t p = c.chain[i];
    const std::string name = "chain position " + text_of(static_cast<std::int64_t>(i + 1));
    if (p < 1 || p > c.n) violation(name + ": " + text_of(p) + " is outside 1.." + text_of(c.n));
    if (i == 0) continue;
    const std::int64_t q = c.chain[i - 1];
    if (p <= q) violation(name + ": " + text_of(p) + " does not come after " + text_of(q));
    const std::int64_t a = values[static_cast<std::size_t>(q - 1)], b = values[static_cast<std::size_t>(p - 1)];
    const Wide sum = Wide{a} + b;
    if (sum < c.L || sum > c.R) {
      // The sum of two 64-bit values may need 65 bits to print.
      const bool negative = sum < 0;
      Wide magnitude = negative ? -sum : sum;
      std::string digits;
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
    if (length != greatest)
      violation("the chain has length " + text_of(length) + ", but the longest chain has length " + text_of(greatest));
    std::printf("valid: a chain of length %lld, the greatest\n", static_cast<long long>(length));
    return;
  }
  std::printf("valid: a chain of length %lld (not checked to be the greatest; --optimal checks that)\n",
              static_cast<long long>(length));
}

// ---------------------------------------------------------------------------

// A descriptor for `path`, "-" being standard input; as open_readable.
int open_input(const std::string& path, bool stdin_closed) {
  if (path == "-" && stdin_closed) throw std::runtime_error("cannot read standard input: " + std::string(std::strerror(EBADF)));
  return tooling::open_readable(path);
}

// What the body needs, run on the platform's own stack, and the error of a
// file that cannot be opened, which it leaves for run_command to report with
// status 2.
struct Run {
  const tooling::Invocation* invocation = nullptr;
  bool stdin_closed = false;
  std::exception_ptr deferred;
};
Run the_run;

void judge() {
  const tooling::Invocation& invocation = *the_run.invocation;
  const std::vector<std::string>& files = invocation.operands();
  // Both files are opened before either is judged, so that an unreadable one
  // is always status 2.
  const int instance_fd = open_input(files[0], the_run.stdin_closed);
  CertificateStream certificate(open_input(files[1], the_run.stdin_closed), tooling::source_name(files[1]));
  const std::string instance_name = tooling::source_name(files[0]);
  std::optional<platform::TokenReader> in;
  if (files[0] == "-")
    in.emplace();
  else
    in.emplace(instance_fd, instance_name.c_str());
  if (invocation.bisplit())
    check_bisplit(*in, certificate);
  else
    check_sumchain(*in, certificate, invocation.has("optimal"));
  if (std::fflush(stdout) != 0) platform::fail("cannot write standard output");
}

void judge_on_own_stack() {
  try {
    judge();
  } catch (const std::runtime_error&) {
    the_run.deferred = std::current_exception();
  }
}

int check(const tooling::Invocation& invocation) {
  const bool optimal = invocation.has("optimal");
  if (optimal && invocation.bisplit())
    throw tooling::UsageError("--optimal is for sumchain: a bisplit certificate always proves its count the fewest");
  const std::vector<std::string>& files = invocation.operands();
  if (files.size() != 2)
    throw tooling::UsageError("expected INSTANCE and CERTIFICATE, got " + std::to_string(files.size()) + " file" +
                              (files.size() == 1 ? "" : "s"));
  if (files[0] == "-" && files[1] == "-")
    throw tooling::UsageError("INSTANCE and CERTIFICATE cannot both be standard input");
  the_run.invocation = &invocation;
  the_run.stdin_closed = ::fcntl(STDIN_FILENO, F_GETFD) == -1 && errno == EBADF;
  // As the solvers run: a stack of its own whatever the caller's limit, and
  // every failed allocation "out of memory", status 1.
  const int status =
      platform::run_program(invocation.program().c_str(), judge_on_own_stack, platform::Recursion::shallow);
  if (the_run.deferred) std::rethrow_exception(the_run.deferred);
  return status;
}

}  // namespace

tooling::Subcommand tooling::check_subcommand(const std::string& problem) {
  if (problem == "bisplit")
    return {"check", "verify a certificate on its own", bisplit_usage, bisplit_details, {{"optimal", false, 0}}, check};
  return {"check", "verify a certificate on its own", sumchain_usage, sumchain_details, {{"optimal", false, 0}},
          check};
}
