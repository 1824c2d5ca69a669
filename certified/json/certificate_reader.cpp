// The certificate reader's cold parts: the escaping of messages, the
// refilling of the stream and the line count, and the reading of what a
// certificate as explain writes it never holds (escapes, added fields) and of
// every error.
#include "certified/json/certificate_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <cstring>
#include <stdexcept>

namespace certified {
namespace json {
namespace {

// The line feeds in [from, to), eight bytes at a time: a byte of a word
// XOR "\n\n..." is zero exactly at a line feed, and the classic zero-byte
// test marks each such byte with its top bit, without carries between
// bytes.
//
// Sixteen bytes at a time first, each compare's lanes (all ones at a line
// feed) subtracted from a counter per lane for up to 255 steps and summed
// once: a stream has a line every few hundred bytes, so every buffer of it
// is counted, and a word at a time was a cost of its own.
std::uint64_t count_line_feeds(const char* from, const char* to) {
  using Lanes = unsigned char __attribute__((vector_size(16)));
  // Three loops share the range: batches of 16 bytes, then words of 8, then single bytes, each
  // taking up where the one before stopped. For 45 bytes that is 32, then 8, then 5.
  std::uint64_t count = 0;
  while (to - from >= 16) {
    Lanes counted = {};
    // Each lane is an 8-bit counter that grows by at most one a step, so 255 steps, 4080 bytes, is
    // the most it can take before it would wrap to 0.
    for (int steps = 0; steps < 255 && to - from >= 16; ++steps, from += 16) {
      Lanes bytes;
      std::memcpy(&bytes, from, sizeof bytes);
      // A matching lane is 255, which is -1 modulo 256, so subtracting it adds one to that lane's
      // counter.
      counted -= reinterpret_cast<Lanes>(bytes == '\n');
    }
    for (int lane = 0; lane < 16; ++lane) count += counted[lane];
  }
  constexpr std::uint64_t ones = 0x0101010101010101, low7 = 0x7f7f7f7f7f7f7f7f, feeds = ones * '\n';
  for (; to - from >= 8; from += 8) {
    std::uint64_t word;
    std::memcpy(&word, from, 8);
    const std::uint64_t x = word ^ feeds;
    const std::uint64_t zero_bytes = ~(((x & low7) + low7) | x) & ~low7;
    // Each marked byte becomes 1, and the product gathers their sum in its top byte. The sum is at
    // most 8, so it cannot overflow that byte.
    count += ((zero_bytes >> 7) * ones) >> 56;
  }
  for (; from < to; ++from) count += *from == '\n';
  return count;
}

// "\\u" and the four hexadecimal digits of a UTF-16 code unit.
void append_code_unit(std::string& out, int unit) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\u";
  // The most significant digit comes first, with leading zeros kept: 0xe9 gives 0, 0, e, 9.
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xf];
}

}  // namespace

std::string escaped(std::string_view bytes, std::size_t shown) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    // Tested before a character is added, so an escape is never cut in half; the result can pass
    // `shown` by the last character's escape and the dots.
    if (out.size() >= shown) {
      out += "...";
      break;
    }
    // Through unsigned char, so that bytes from 0x80 up do not turn negative where char is signed.
    const int c = static_cast<unsigned char>(bytes[i]);
    const Utf8Lead lead = utf8_lead(c);
    // The length is tested against the bytes left before the loop below reads them, so a sequence
    // cut off at the end counts as invalid.
    bool valid = lead.length > 0 && i + static_cast<std::size_t>(lead.length) <= bytes.size();
    int code = c;
    for (int k = 1; valid && k < lead.length; ++k) {
      const int next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
      valid = k == 1 ? next >= lead.second_low && next <= lead.second_high : next >= 0x80 && next <= 0xbf;
      // The mask keeps the lead's payload bits: for C3 A9 the length is 2, so 0xc3 & 0x1f gives 3,
      // and 3 << 6 | 0x29 gives 0xe9.
      code = k == 1 ? (c & (0x7f >> lead.length)) << 6 | (next & 0x3f) : code << 6 | (next & 0x3f);
    }
    // One byte is passed over, not the whole claimed sequence, so a valid character that starts
    // right after a bad lead is still shown.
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
        if (code >= 0x20 && code < 0x7f) {
          out += static_cast<char>(code);
        } else if (code < 0x10000) {
          append_code_unit(out, code);
        } else {
          // Beyond the first plane: its UTF-16 surrogate pair, as JSON has it.
          append_code_unit(out, 0xd800 + ((code - 0x10000) >> 10));
          // For U+1F600 the remainder is 0xf600: its upper bits, 0x3d, gave d83d above, and its
          // lower ten, 0x200, give de00 here.
          append_code_unit(out, 0xdc00 + ((code - 0x10000) & 0x3ff));
        }
    }
    i += static_cast<std::size_t>(lead.length);
  }
  return out;
}

std::string quoted(std::string_view bytes) { return "\"" + escaped(bytes) + "\""; }

CertificateStream::CertificateStream(int fd, std::string source)
    : fd_(fd),
      source_(std::move(source)),
      buffer_(new char[buffer_size + padding]),
      pos_(buffer_.get()),
      end_(buffer_.get()) {
  // The buffer starts empty, so its padding starts at its first byte. The rest stays uninitialised
  // until refill writes it.
  std::memset(buffer_.get(), 0, padding);
}

// A descriptor of -1 marks a stream over memory. The bytes are not copied here but a buffer at a
// time in refill, so they must outlive the reading.
CertificateStream::CertificateStream(const char* bytes, std::size_t size, std::string source)
    : CertificateStream(-1, std::move(source)) {
  memory_ = bytes;
  memory_left_ = size;
}

// The stream owns its descriptor and closes it, except for standard input and the -1 of a memory
// stream.
CertificateStream::~CertificateStream() {
  if (fd_ != STDIN_FILENO && fd_ != -1) ::close(fd_);
}

// Line and column of the next unread byte, both from 1, the column in bytes. The totals kept by
// refill cover dropped buffers, and the current buffer is scanned up to `pos_`. With `before_`
// 100, a line feed at index 2 puts the line's start at 103, so offset 104 is column 2.
std::pair<std::uint64_t, std::uint64_t> CertificateStream::where() const {
  std::uint64_t line = lines_before_ + 1;
  std::uint64_t line_start = line_start_;
  for (const char* p = buffer_.get(); p < pos_; ++p) {
    if (*p != '\n') continue;
    ++line;
    line_start = before_ + static_cast<std::uint64_t>(p - buffer_.get()) + 1;
  }
  return {line, offset() - line_start + 1};
}

// Moves reading to `offset`, which must be the first byte of a line, as columns are counted from
// it; `lines_before` is the number of line feeds ahead of it. Throws for a memory stream and for a
// descriptor that cannot seek.
void CertificateStream::restart_at(std::uint64_t offset, std::uint64_t lines_before) {
  if (fd_ == -1 || ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
    throw std::runtime_error("cannot read " + source_ + ": " + (fd_ == -1 ? "not a file" : std::strerror(errno)));
  before_ = offset;
  lines_before_ = lines_before;
  line_start_ = offset;
  // Without this, refill would report the end without reading again once the end had been seen.
  at_end_ = false;
  pos_ = end_ = buffer_.get();
  std::memset(buffer_.get(), 0, padding);
}

// Replaces the buffer's contents with the next bytes, false at the end. Whatever the buffer holds
// counts as read, so it must be used up before the call.
bool CertificateStream::refill() {
  const std::size_t held = static_cast<std::size_t>(end_ - buffer_.get());
  // A certificate as explain writes it is one line: most buffers hold no
  // line feed, and the search for the last one, which is fast, says so.
  if (const void* last = ::memrchr(buffer_.get(), '\n', held)) {
    const char* const after_last = static_cast<const char*>(last) + 1;
    lines_before_ += count_line_feeds(buffer_.get(), after_last);
    // Uses `before_` as the offset of the buffer's first byte, so it has to come before the
    // addition below.
    line_start_ = before_ + static_cast<std::uint64_t>(after_last - buffer_.get());
  }
  before_ += held;
  pos_ = end_ = buffer_.get();
  // Zeroed before any read, so that the buffer is empty and padded even when this returns false or
  // throws.
  std::memset(buffer_.get(), 0, padding);
  if (fd_ == -1) {
    const std::size_t got = std::min(memory_left_, buffer_size);
    if (got == 0) return false;
    std::memcpy(buffer_.get(), memory_, got);
    memory_ += got;
    memory_left_ -= got;
    end_ = buffer_.get() + got;
    std::memset(buffer_.get() + got, 0, padding);
    return true;
  }
  // The end is remembered: after one read of zero bytes, later calls return false without touching
  // the descriptor.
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
      // A poll that fails for another reason than a signal also ends this wait; the outer loop
      // then reads again, and that read decides.
      while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
      }
    } else if (errno != EINTR) {
      throw std::runtime_error("cannot read " + source_ + ": " + std::strerror(errno));
    }
  }
  return false;
}

// The column is stepped back from the current position by the bytes read since `offset`, so both
// must lie on one line: at column 20, an offset five bytes back is reported as column 15.
void JsonReader::error_at(std::uint64_t offset, const std::string& what) const {
  const auto [line, column] = in_.where();
  throw Invalid("certificate, line " + std::to_string(line) + ", column " +
                std::to_string(column - (in_.offset() - offset)) + ": " + what);
}

void JsonReader::skip_value(const Path& path, int depth) {
  // The recursion follows the nesting of the input, so this bound keeps a deeply nested value from
  // exhausting the stack.
  if (depth > max_depth) error("values nested too deeply");
  skip_space();
  const int c = in_.peek();
  if (c == CertificateStream::end) error("the certificate ends where a value should be");
  if (c == '{') {
    object(path, [&](const std::string& key) { skip_value(path.member(std::string_view(key)), depth + 1); });
  } else if (c == '[') {
    array(path, [&](std::size_t i) { skip_value(path.element(i), depth + 1); });
  } else if (c == '"') {
    // With no head to fill, the string is still checked in full, escapes and UTF-8 included, but
    // not kept.
    read_string(path, nullptr);
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    skip_json_number();
  } else if (c == 't' || c == 'f' || c == 'n') {
    const char* const word = c == 't' ? "true" : c == 'f' ? "false" : "null";
    const std::uint64_t start = in_.offset();
    for (const char* w = word; *w != '\0'; ++w) {
      // The fault is placed at the word's first letter, wherever the mismatch is: "trux" is
      // reported at its 't'.
      if (in_.peek() != *w) error_at(start, std::string("expected a value, found '") + static_cast<char>(c) + "'");
      in_.advance();
    }
  } else {
    error("expected a value, found " + found());
  }
}

void JsonReader::expected(char c, const char* where, const Path& path) {
  error(std::string("expected '") + c + "' " + where + " " + path.text() + ", found " + found());
}

// Extends `word` up to a delimiter, the end or the length shown, then throws with the position
// `start`. The search also matches the terminating zero of its delimiter list, so a zero byte ends
// the word too.
void JsonReader::not_an_integer(const Path& path, std::uint64_t start, std::string word) {
  for (int c = in_.peek(); word.size() < word_shown && c != CertificateStream::end &&
                           std::strchr(",]}: \t\r\n", c) == nullptr;
       c = in_.peek()) {
    word += static_cast<char>(c);
    in_.advance();
  }
  if (word.size() > word_shown) word.resize(word_shown);
  // An empty word means that a delimiter or the end stands here, so that is named instead.
  error_at(start, path.text() + ": " + (word.empty() ? found() : quoted(word)) + " is not an integer written in full");
}

// Reads a string into `out`, or just checks it when `out` is null. True means the closing quote
// has been passed; false means that more than `longest` was gathered, and the stream is left
// inside the string.
bool JsonReader::read_string(const Path& path, StringHead* out, std::uint64_t longest) {
  skip_space();
  if (in_.peek() != '"') error("expected a string in " + path.text() + ", found " + found());
  in_.advance();
  for (;;) {
    // Tested before the next byte is looked at, so a string of exactly `longest` still reaches its
    // closing quote and gives true.
    if (out && out->length() > longest) return false;
    const int c = in_.peek();
    if (c == CertificateStream::end) error("a string that does not end");
    // Kept so that a fault in an escape or a multi-byte character is reported at its first byte.
    const std::uint64_t at = in_.offset();
    in_.advance();
    if (c == '"') return true;
    if (c < 0x20) error("a control character inside a string");
    if (c == '\\') {
      escape(at, out);
      continue;
    }
    if (out) out->push(static_cast<char>(c));
    if (c < 0x80) continue;
    const Utf8Lead lead = utf8_lead(c);
    if (lead.length == 0) error_at(at, "a byte that is not UTF-8 inside a string");
    for (int k = 1; k < lead.length; ++k) {
      const int next = in_.peek();
      const bool fits = k == 1 ? next >= lead.second_low && next <= lead.second_high : next >= 0x80 && next <= 0xbf;
      if (!fits) error_at(at, "a byte that is not UTF-8 inside a string");
      if (out) out->push(static_cast<char>(next));
      in_.advance();
    }
  }
}

// Called with the backslash already consumed and `start` at its offset. Appends the character
// meant, if there is a head to fill.
void JsonReader::escape(std::uint64_t start, StringHead* out) {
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
    if (out) out->push(plain);
    return;
  }
  unsigned code = hex4();
  const auto unpaired = [&] {
    static constexpr char hex[] = "0123456789abcdef";
    std::string spelt = "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) spelt += hex[(code >> shift) & 0xf];
    error_at(start, "an unpaired surrogate " + spelt + " in a string");
  };
  // A low surrogate may come only second, so one met first has no partner.
  if (code >= 0xdc00 && code <= 0xdfff) unpaired();
  if (code >= 0xd800 && code <= 0xdbff) {
    if (in_.peek() != '\\') unpaired();
    in_.advance();
    if (in_.peek() != 'u') unpaired();
    in_.advance();
    const unsigned low = hex4();
    if (low < 0xdc00 || low > 0xdfff) unpaired();
    // Ten bits from each half: d83d and de00 give 0x10000 + 0xf400 + 0x200, which is 0x1f600.
    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
  }
  if (out) append_utf8(*out, code);
}

unsigned JsonReader::hex4() {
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

// Expects a code point up to 0x10ffff that is no surrogate, which escape ensures by joining or
// rejecting surrogates first. For 0xe9 the second branch gives c3 a9, and for 0x20ac the third
// gives e2 82 ac.
void JsonReader::append_utf8(StringHead& out, unsigned code) {
  if (code < 0x80) {
    out.push(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push(static_cast<char>(0xc0 | (code >> 6)));
    out.push(static_cast<char>(0x80 | (code & 0x3f)));
  } else if (code < 0x10000) {
    out.push(static_cast<char>(0xe0 | (code >> 12)));
    out.push(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push(static_cast<char>(0x80 | (code & 0x3f)));
  } else {
    out.push(static_cast<char>(0xf0 | (code >> 18)));
    out.push(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
    out.push(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push(static_cast<char>(0x80 | (code & 0x3f)));
  }
}

// Passes over a number by JSON's grammar without computing its value, so its size does not matter.
void JsonReader::skip_json_number() {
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
  // Looked at before digits() consumes it. A lone 0 passes, while 01 has two digits and is
  // refused; the fraction and the exponent may start with zeros.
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

// Describes the next byte for a message without consuming it.
std::string JsonReader::found() {
  const int c = in_.peek();
  if (c == CertificateStream::end) return "the end of the certificate";
  if (c < 0x20 || c > 0x7e) return "a byte that is not text";
  return std::string("'") + static_cast<char>(c) + "'";
}

void require_problem(JsonReader& json, const std::string& problem) {
  // Read no further than shows that it is not the name: a valid one is
  // that short, and a message shows no more of a longer one.
  StringHead named;
  const bool whole = json.string_at_most(root_path.member("problem"), StringHead::kept, named);
  // `whole` is tested first because a name that was cut short must not match on its head alone.
  if (!whole || named.text() != problem)
    throw Invalid("the certificate is for " + quoted(named.text()) + ", not " + problem);
}

// One of two process-wide seeds: lane 0 takes the first, any other lane the second. The static is
// initialised once, even when several threads arrive together.
std::uint64_t StringHead::seed(int lane) {
  // Drawn once per run; where no source of randomness is offered, the
  // clock and an address stand in.
  static const std::pair<std::uint64_t, std::uint64_t> seeds = [] {
    std::uint64_t drawn[2] = {0, 0};
    try {
      std::random_device device;
      // The device yields 32 bits a call, so two calls fill each seed.
      for (auto& d : drawn) d = std::uint64_t{device()} << 32 ^ device();
    } catch (const std::exception&) {
      const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      drawn[0] = now * 0x9e3779b97f4a7c15;
      drawn[1] = reinterpret_cast<std::uintptr_t>(&drawn) ^ (now << 17);
    }
    // The lowest bit is set so that both seeds are odd, and so never zero.
    return std::pair{drawn[0] | 1, drawn[1] | 1};
  }();
  return lane == 0 ? seeds.first : seeds.second;
}

}  // namespace json
}  // namespace certified
