// The strict reader of the certificates that `explain --json` writes, shared
// by the verifiers of both problems: the certificate's bytes as they arrive
// (CertificateStream), a JSON pull reader over them (JsonReader), where a
// value stands (Path), and the escaping of certificate text in messages.
//
// Reads in one pass, holding no more of the certificate than the value being
// read; the integers and pairs that fill a certificate's lists are taken
// eight bytes at a time. Every malformed byte throws certified::Invalid
// naming the line and column (invalid.hpp); a failing read throws
// std::runtime_error "cannot read SOURCE: reason".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "certified/invalid.hpp"

namespace certified {
namespace json {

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

// `bytes` as a JSON string writes them in plain ASCII, cut after about
// `shown` characters of the escaped form with "...": quotes, backslashes and
// every character outside 0x20-0x7e escaped (\n, \u001b, \u00e9, \u202e,
// and a pair of surrogates such as \ud83d\ude00 beyond the first plane), so
// that a message naming text from a certificate stays one line of printable
// text that no terminal acts on or shows in another order. A byte that is
// not part of valid UTF-8 shows as '?'.
std::string escaped(std::string_view bytes, std::size_t shown = 64);

// escaped(bytes) between double quotes.
std::string quoted(std::string_view bytes);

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

  // Reads `fd`, which it closes at the end unless it is standard input;
  // `source` names it in the message of a failing read.
  CertificateStream(int fd, std::string source);
  // Reads the `size` bytes at `bytes`, which must stay as they are until the
  // reading ends: a certificate a program holds in memory, taken a buffer at
  // a time as a file is, so that it is judged and reported alike.
  CertificateStream(const char* bytes, std::size_t size, std::string source);
  ~CertificateStream();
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
  std::pair<std::uint64_t, std::uint64_t> where() const;

  // The descriptor read, or -1 for bytes in memory: for a reader that takes
  // pieces of a regular file apart (pread), leaving this stream's place.
  int descriptor() const { return fd_; }

  // For a regular file: the reading goes on at byte `offset`, the first of
  // line `lines_before` + 1, as if every byte before it had been read here
  // (its line and column in messages counted so), for a reader that judged
  // those bytes by other means. What was buffered is dropped.
  void restart_at(std::uint64_t offset, std::uint64_t lines_before);

 private:
  static constexpr std::size_t buffer_size = std::size_t{1} << 16;

  // Called with the whole buffer judged. A failing read throws
  // std::runtime_error "cannot read SOURCE: reason", as the opening of a
  // certificate that cannot be read does.
  bool refill();

  int fd_;  // -1 for bytes in memory
  const char* memory_ = nullptr;  // what is left of them
  std::size_t memory_left_ = 0;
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
// certificate's JSON ends the reading, and the verifiers judge each value
// against their instance as it ends.

// Eight bytes at a time. A word holds the bytes from `p` on in their order
// from its lowest byte up, whatever the machine's byte order, so that "the
// first bytes" are the low ones.
inline std::uint64_t load_word(const char* p) {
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

inline constexpr std::uint64_t powers_of_ten[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Where a value stands in the certificate, e.g. blocks[2].colouring[0][1]:
// built on the stack as the reader descends, spelt out only for a message.
struct Path {
  const Path* parent = nullptr;
  const char* key = nullptr;  // a member's key, or nullptr for an element
  std::size_t key_length = 0;
  std::size_t index = 0;

  Path member(const char* name) const { return {this, name, std::strlen(name), 0}; }
  // A key read from the certificate, which may hold any bytes: spelt
  // escaped, as a message quotes certificate text.
  Path member(std::string_view name) const { return {this, name.data(), name.size(), 0}; }
  Path element(std::size_t i) const { return {this, nullptr, 0, i}; }

  std::string text() const {
    const std::string spelt = spell();
    return spelt.empty() ? "the certificate" : spelt;
  }

 private:
  std::string spell() const {
    if (!parent) return "";
    std::string out = parent->spell();
    if (key) return (out.empty() ? out : out + ".") + escaped({key, key_length});
    return out + "[" + std::to_string(index) + "]";
  }
};

inline constexpr Path root_path{};

// What the reader keeps of a string it reads: its first `kept` bytes (as
// decoded), its length, and a digest of all of it, so that a string of any
// length costs a bounded amount. No key or value a certificate defines is
// longer than `kept`, and a message shows fewer of a string's bytes.
class StringHead {
 public:
  static constexpr std::size_t kept = 80;

  void push(char c) {
    if (length_ < kept) text_ += c;
    if (length_ == 16) start_digest();
    if (length_ >= 16) digest(c);
    ++length_;
  }
  void append(std::string_view bytes) {
    // Most keys are short and arrive in one piece: kept as they are, with
    // no digest, which only keys beyond 16 bytes need.
    if (length_ == 0 && bytes.size() <= 16) {
      text_.assign(bytes.data(), bytes.size());
      length_ = bytes.size();
      return;
    }
    for (const char c : bytes) push(c);
  }

  // The first `kept` bytes: the whole string when it is no longer.
  const std::string& text() const { return text_; }
  std::uint64_t length() const { return length_; }

  // What tells two keys apart: a key of up to 16 bytes by its bytes, a
  // longer one by its length and its digest, whose seeds are drawn once per
  // run, so that no certificate can be made to give two keys one digest
  // other than by the chance of 2^-128.
  struct Id {
    std::uint64_t length, first, second;
    bool operator<(const Id& other) const {
      return std::tie(length, first, second) < std::tie(other.length, other.first, other.second);
    }
    bool operator==(const Id& other) const {
      return length == other.length && first == other.first && second == other.second;
    }
  };
  Id id() const {
    if (length_ > 16) return {length_, low_, high_};
    return short_id(text_);
  }
  // The Id of a key of at most 16 bytes: its bytes from the lowest up, put
  // together in registers, so that the Id of a key known when compiled is a
  // constant, and no byte stores are read back as a word (which stalls the
  // taking of every member).
  __attribute__((always_inline)) static Id short_id(std::string_view key) {
    Id id{key.size(), 0, 0};
    for (std::size_t i = 0; i < key.size(); ++i) {
      const auto byte = std::uint64_t{static_cast<unsigned char>(key[i])};
      (i < 8 ? id.first : id.second) |= byte << (8 * (i % 8));
    }
    return id;
  }

 private:
  // Over the first 16 bytes, kept, once the string is known to be longer.
  void start_digest() {
    low_ = seed(0);
    high_ = seed(1);
    for (std::size_t i = 0; i < 16; ++i) digest(text_[i]);
  }
  void digest(char c) {
    const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(c));
    low_ = (low_ ^ byte) * 0x9e3779b97f4a7c15;
    low_ ^= low_ >> 29;
    high_ = (high_ + byte) * 0xc2b2ae3d27d4eb4f;
    high_ ^= high_ >> 31;
  }

  static std::uint64_t seed(int lane);
  std::string text_;
  std::uint64_t length_ = 0;
  std::uint64_t low_ = 0, high_ = 0;
};

// The keys of the objects open so far, to find a key given twice, each kept
// once as its StringHead::Id. A certificate's objects have a handful, kept in
// place and compared one by one; an added object with more keys puts the
// rest in an ordered set, so that K keys cost O(K log K) comparisons whatever
// they are. (A hash set degrades to O(K^2) on keys of one hash value, which
// anyone can compute for a fixed hash.) All the objects open at once hold at
// most `most_held` keys: an added object may be as large as it likes, but no
// larger than what a reader can afford to remember of it.
class KeySet {
 public:
  static constexpr std::size_t most_held = std::size_t{1} << 18;

  // Counts into `held`, the keys of every object open, and gives them back
  // when the object ends.
  // few_ is written before it is read: only its first count_ entries count.
  // cppcheck-suppress uninitMemberVar
  explicit KeySet(std::size_t& held) : held_(held) {}
  ~KeySet() { held_ -= count_; }
  KeySet(const KeySet&) = delete;
  KeySet& operator=(const KeySet&) = delete;

  enum class Added { fresh, twice, too_many };
  // The few compared in a loop of its own, inline: std::find is left a call.
  __attribute__((always_inline)) Added insert(const StringHead::Id& key) {
    const std::size_t in_place = std::min(count_, std::size(few_));
    for (std::size_t i = 0; i < in_place; ++i)
      if (few_[i] == key) return Added::twice;
    if (held_ == most_held) return Added::too_many;
    if (count_ < std::size(few_))
      few_[count_] = key;
    else if (!more_.insert(key).second)
      return Added::twice;
    ++count_;
    ++held_;
    return Added::fresh;
  }

 private:
  std::size_t& held_;
  StringHead::Id few_[6];
  std::size_t count_ = 0;
  std::set<StringHead::Id> more_;
};

class JsonReader {
 public:
  explicit JsonReader(CertificateStream& in) : in_(in) {}

  [[noreturn]] void error(const std::string& what) const { error_at(in_.offset(), what); }

  // For a message about the text from `offset` on, which holds no line feed
  // up to the position.
  [[noreturn]] void error_at(std::uint64_t offset, const std::string& what) const;

  // Past spaces, tabs, line feeds and carriage returns. The one space after
  // a comma or a colon is passed here, inline; a longer run, or one that
  // reaches the end of the buffer, in skip_more_space.
  __attribute__((always_inline)) void skip_space() {
    const char* p = in_.cursor();
    p += is_space(*p);
    in_.move_to(p);
    if (is_space(*p) || p == in_.limit()) skip_more_space();
  }

  __attribute__((always_inline)) bool peek_is(char c) {
    skip_space();
    return in_.peek() == c;
  }

  // The bulk readers of a list. Each takes as many elements as lie whole in
  // the buffer, each with the comma after it, handing them to take(...), and
  // returns their count; it stops, with nothing of the element read, at the
  // first one that is not plain (integers as integer_in_window takes them,
  // any spaces), or past the last one and the bracket that closes the list,
  // which array() then ends at. Every element it does not take is left to
  // array()'s own reading, which words any message: what the bulk readers
  // take it reads the same.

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
        [](const char*, std::int64_t&, bool&) -> const char* { return nullptr; },
        [](const char*& q, const char* limit, std::int64_t& value) { return plain_integer(q, limit, value); }, take);
  }

  // The loop of both: regular(p, element, closed) matches the layout
  // explain writes in one piece, element and comma (or, setting `closed`,
  // the list's closing bracket), and returns the position after them, or
  // nullptr for anything else, which parse(q, limit, element) then reads
  // from q on, moving q past it, or says it is not plain; the element is
  // taken once the comma after it is seen too. The last element, with the
  // bracket after it, is taken too, and then the array is past its end: a
  // walk or a colouring of a few elements, a cut every few edges, is read
  // whole here, not its last element by the general reading.
  template <class Element, class Regular, class Parse, class Take>
  std::size_t plain_elements(Regular regular, Parse parse, Take take) {
    const char* const limit = in_.limit();
    const char* p = in_.cursor();
    std::size_t count = 0;
    for (;; ++count) {
      Element element;
      bool closed = false;
      if (const char* const next = regular(p, element, closed)) {
        take(element);
        p = next;
        if (!closed) continue;
        closed_by_bulk_ = true;
        break;
      }
      const char* q = past_spaces(p);
      if (!parse(q, limit, element)) break;
      q = past_spaces(q);
      if (*q == ']') {
        take(element);
        p = q + 1;
        closed_by_bulk_ = true;
        break;
      }
      if (*q != ',') break;
      take(element);
      p = q + 1;
    }
    in_.move_to(p);
    return count;
  }

  // A pair as explain writes it, "[vertex, colour]," after at most one
  // space: a vertex of one to seven digits that starts with no zero, a
  // colour 0 or 1, and the comma, or for the last pair the list's closing
  // bracket, which sets `closed`; the digits are found in one word and the
  // five bytes after them compared as one, with no loop over the bytes. What
  // it takes, plain_pairs' general reading takes the same, and anything else
  // is left to that reading. Its words stay within the buffer's padding: p
  // is at most the limit, and the 16 zero bytes after it match none of the
  // pattern's bytes, so a pattern matched lies wholly inside the buffer.
  static const char* regular_pair(const char* p, std::pair<std::int64_t, std::int64_t>& pair, bool& closed) {
    p += *p == ' ';
    if (*p != '[') return nullptr;
    const std::uint64_t vertex = load_word(p + 1);
    const std::size_t digits = digit_run(vertex);
    if (digits == 0 || digits == 8 || p[1] == '0') return nullptr;
    const char* const tail = p + 1 + digits;
    // ", C]," in its first five bytes, bit 0 of the colour's left out.
    constexpr std::uint64_t shape = std::uint64_t{','} | std::uint64_t{' '} << 8 | std::uint64_t{'0'} << 16 |
                                    std::uint64_t{']'} << 24 | std::uint64_t{','} << 32;
    constexpr std::uint64_t last_shape = (shape & 0xffffffff) | std::uint64_t{']'} << 32;
    const std::uint64_t rest = load_word(tail), form = rest & 0xfffffeffff;
    closed = form == last_shape;
    if (form != shape && !closed) return nullptr;
    pair = {static_cast<std::int64_t>(digits_value(vertex, digits)), static_cast<std::int64_t>(rest >> 16 & 1)};
    return tail + 5;
  }

  // Past the spaces and tabs after a stream's line, and its line feed (or a
  // carriage return and line feed): each line holds one value. False at the
  // end of the certificate.
  bool line_end() {
    for (int c = in_.peek();; c = in_.peek()) {
      if (c == CertificateStream::end) return false;
      if (c != ' ' && c != '\t' && c != '\r') break;
      in_.advance();
    }
    if (in_.peek() != '\n') error("expected the end of the line after its object, found " + found());
    in_.advance();
    return true;
  }

  // True when only spaces, tabs, line feeds and carriage returns are left.
  bool at_end() {
    skip_space();
    return in_.peek() == CertificateStream::end;
  }

  void expect_end() {
    skip_space();
    if (in_.peek() != CertificateStream::end) error("text after the certificate's object: " + found());
  }

  // Calls field(key) for each member of an object, with the reader at its value.
  template <class Field>
  void object(const Path& path, Field field) {
    KeySet keys(keys_held_);
    whole_object(path, keys, field);
  }

  // object(path, field), where the members explain writes first, in the
  // layout it writes them, may be read by lead(keys) instead, which is
  // called at the object's start: it takes each with take_member, reads its
  // value, and returns whether it took any. What it leaves, the object's
  // other members and its end, and anything in another layout, is read as
  // object() reads it, with the same messages.
  template <class Lead, class Field>
  void object(const Path& path, Lead lead, Field field) {
    KeySet keys(keys_held_);
    if (!lead(keys)) return whole_object(path, keys, field);
    if (peek_is(',')) {
      in_.advance();
      return members(path, keys, field);
    }
    expect_at('}', "after a member of", path);
  }

  // For a lead: when the bytes at the position are `literal` (the '{' or
  // ", " before a key of at most 16 bytes, the key and ": "), wholly in the
  // buffer, it is past them, with `key` among the object's keys, and true.
  __attribute__((always_inline)) bool take_member(KeySet& keys, std::string_view literal, std::string_view key) {
    const char* const at = in_.cursor();
    if (static_cast<std::size_t>(in_.limit() - at) < literal.size() || std::memcmp(at, literal.data(), literal.size()) != 0)
      return false;
    if (keys.insert(StringHead::short_id(key)) != KeySet::Added::fresh) return false;
    in_.skip(literal.size());
    return true;
  }

  // Calls element(i) for each element of an array, with the reader at it.  // Calls element(i) for each element of an array, with the reader at it.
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
      if (closed_by_bulk_) {
        closed_by_bulk_ = false;
        return;
      }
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

  // A string value at `path`, of which no more than `longest` bytes can be
  // valid: read until it ends or is known to be longer, into `head`. True
  // when it has ended (its whole length is head.length()), false when it
  // is longer than `longest`, and read no further.
  bool string_at_most(const Path& path, std::size_t longest, StringHead& head) {
    return read_string(path, &head, longest);
  }

  // Any JSON value, checked and ignored: a field a certificate may add, at
  // `path`, which its messages name. Nothing of it is kept but the keys of
  // the objects it has open, for the key given twice; a value nested more
  // than max_depth levels inside it is refused, so that its reading needs a
  // bounded stack.
  void skip_value(const Path& path, int depth = 0);
  static constexpr int max_depth = 200;

 private:
  template <class Field>
  void whole_object(const Path& path, KeySet& keys, Field field) {
    expect_at('{', "at the start of", path);
    if (peek_is('}')) {
      in_.advance();
      return;
    }
    members(path, keys, field);
  }

  // The members from the position on, then the object's end.
  template <class Field>
  void members(const Path& path, KeySet& keys, Field field) {
    for (;;) {
      skip_space();
      const std::uint64_t key_start = in_.offset();
      StringHead head;
      read_key(path, head);
      const std::string& key = head.text();
      switch (keys.insert(head.id())) {
        case KeySet::Added::fresh: break;
        case KeySet::Added::twice: error_at(key_start, path.text() + ": the key " + json::quoted(key) + " twice");
        case KeySet::Added::too_many:
          error_at(key_start, path.text() + ": more than " + std::to_string(KeySet::most_held) +
                                  " keys in the objects open at once");
      }
      if (!peek_is(':')) error("expected ':' after the key " + json::quoted(key) + ", found " + found());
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
  __attribute__((always_inline)) bool integer_in_window(std::int64_t& value) {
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

  __attribute__((always_inline)) void expect_at(char c, const char* where, const Path& path) {
    if (!peek_is(c)) expected(c, where, path);
    in_.advance();
  }

  [[noreturn]] void expected(char c, const char* where, const Path& path);

  // A word where an integer should be, of which `word` has been read from
  // `start` on: shown up to the next separator, at most word_shown bytes.
  [[noreturn]] void not_an_integer(const Path& path, std::uint64_t start, std::string word);

  // A key of the object at `path`, into `head`. Most keys are plain and lie
  // in the buffer: taken in one piece.
  void read_key(const Path& path, StringHead& head) {
    const std::string_view window = in_.window();
    if (!window.empty() && window[0] == '"') {
      std::size_t i = 1;
      while (i < window.size() && window[i] != '"' && window[i] != '\\' && static_cast<unsigned char>(window[i]) >= 0x20 &&
             static_cast<unsigned char>(window[i]) < 0x80)
        ++i;
      if (i < window.size() && window[i] == '"') {
        head.append(window.substr(1, i - 1));
        in_.skip(i + 1);
        return;
      }
    }
    read_string(path, &head);
  }

  // A string, from its opening quote on, into `out` unless that is null;
  // with `longest`, only until more than that many bytes have been read
  // (false then, the rest unread).
  bool read_string(const Path& path, StringHead* out,
                   std::uint64_t longest = std::numeric_limits<std::uint64_t>::max());

  // After the backslash at `start`.
  void escape(std::uint64_t start, StringHead* out);
  unsigned hex4();
  static void append_utf8(StringHead& out, unsigned code);

  // The number grammar of JSON: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  void skip_json_number();

  std::string found();

  CertificateStream& in_;
  std::size_t keys_held_ = 0;  // by the KeySets of the objects open
  bool closed_by_bulk_ = false;  // a bulk reader took a list's last element and its end
};

// Reads the top-level object, requires each of `required` (at most 64 keys)
// exactly once, and hands every member to field(key).
template <class Field>
void read_certificate(JsonReader& json, const std::vector<std::string>& required, Field field) {
  std::uint64_t seen = 0;
  json.object(root_path, [&](const std::string& key) {
    const auto known = std::find(required.begin(), required.end(), key);
    if (known != required.end()) seen |= std::uint64_t{1} << (known - required.begin());
    field(key);
  });
  json.expect_end();
  for (std::size_t i = 0; i < required.size(); ++i)
    if ((seen >> i & 1) == 0) json.error("the certificate has no \"" + required[i] + "\"");
}

// Reads the string at "problem" and requires it to be `problem`.
void require_problem(JsonReader& json, const std::string& problem);

}  // namespace json
}  // namespace certified
