// The verifier's fast path: pieces of a certificate file, each parsed in
// explain's layout and verified on a thread, stitched in order. Every doubt
// is the exception NotSure, which ends the work; see verify_pieces.hpp for
// what is accepted and why that is sound.
#include "certified/bisplit/verify_pieces.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "certified/json/certificate_reader.hpp"
#include "certified/parallel.hpp"

namespace certified {
namespace bisplit {
namespace {

struct NotSure {};

[[noreturn]] void not_sure() { throw NotSure{}; }

// Bytes readable from the position at every step: the longest run of
// literals and numbers parsed between two looks at the buffer's end. Past
// the bytes read lie as many zeros, which match no literal and no digit.
constexpr std::size_t slack = 128;

// What a piece starts or ends before. A piece starts only before a block or
// a cut that follows another one: the first cut, after the list of blocks,
// is no such place.
enum class Place : std::uint8_t { header, block, cut, first_cut, end, none };

struct Cut {
  std::int32_t edge, lowest, highest;  // the cut's edge, its walk's lowest and highest edge
  std::uint32_t length;                // of its walk
};

// What a piece read, for the stitch.
struct Piece {
  Place starts = Place::none, ends = Place::none;
  std::uint64_t start = 0, end = 0;  // offsets in the certificate
  std::int64_t answer = 0;           // the header's, in the first piece
  std::vector<std::int32_t> firsts;  // of its blocks, in order, chained among themselves
  std::int64_t last = 0;             // of its last block
  bool blocks_end = false;           // the list of blocks ends in it
  std::vector<Cut> cuts;

  // Afresh, the tables' storage kept.
  void clear() {
    std::vector<std::int32_t> kept_firsts = std::move(firsts);
    std::vector<Cut> kept_cuts = std::move(cuts);
    *this = Piece();
    firsts = std::move(kept_firsts);
    cuts = std::move(kept_cuts);
    firsts.clear();
    cuts.clear();
  }
};

// One thread's tables, kept from piece to piece: a mark per vertex, 1 +
// its colour in the block being read, 0 for a vertex it has not coloured
// (every mark is 0 again once its block is judged); the vertices the block
// marked, up to a few; the piece's bytes; a walk's vertices.
struct Worker {
  struct Free {
    void operator()(std::uint8_t* table) const { std::free(table); }
  };
  std::unique_ptr<std::uint8_t[], Free> marks;
  std::vector<std::uint32_t> marked;
  std::unique_ptr<char[]> buffer;
  std::vector<std::int64_t> walk;
};

// The bytes a piece reads at a time.
constexpr std::size_t chunk = std::size_t{256} << 10;

// The workers not in use, one made for each thread that asks while none is.
class Workers {
 public:
  explicit Workers(std::int64_t n) : n_(n) {}

  std::unique_ptr<Worker> take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<Worker> worker = std::move(idle_.back());
        idle_.pop_back();
        return worker;
      }
    }
    auto worker = std::make_unique<Worker>();
    // Zeroed pages, taken only as marks are written.
    worker->marks.reset(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(n_), 1)));
    if (!worker->marks) not_sure();
    worker->buffer.reset(new char[chunk + 2 * slack]);
    return worker;
  }
  void give_back(std::unique_ptr<Worker> worker) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(worker));
  }


 private:
  std::int64_t n_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Worker>> idle_;
};

// The certificate as a file: `size` bytes from `base` on.
struct Source {
  int fd;
  std::uint64_t base, size;
};

// A piece's view of the certificate: the buffer holds its bytes from
// offset `at_` on, up to `end`, then zeros.
class Text {
 public:
  Text(const Source& source, char* buffer) : source_(source), data_(buffer) {}

  const char* p = nullptr;
  const char* end = nullptr;

  // The buffer filled from offset `at` on.
  void load(std::uint64_t at) {
    at_ = at;
    fill(0);
  }
  std::uint64_t offset(const char* q) const { return at_ + static_cast<std::uint64_t>(q - data_); }
  const char* at(std::uint64_t offset) const { return data_ + (offset - at_); }
  std::uint64_t first_offset() const { return at_; }

  // At least `slack` bytes from p on, unless the certificate ends first.
  void need() {
    if (end - p < static_cast<std::ptrdiff_t>(slack)) refill();
  }

  // The bytes from p on, then as many more as the buffer holds.
  void refill() {
    const auto kept = static_cast<std::size_t>(end - p);
    std::memmove(data_, p, kept);
    at_ = offset(p);
    fill(kept);
  }

 private:
  void fill(std::size_t kept) {
    std::size_t filled = kept;
    const std::uint64_t from = at_ + kept;
    const std::uint64_t left = from < source_.size ? source_.size - from : 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk + slack - kept, left));
    while (filled < kept + wanted) {
      const ssize_t got = ::pread(source_.fd, data_ + filled, kept + wanted - filled,
                                  static_cast<off_t>(source_.base + at_ + filled));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) not_sure();  // an error, or a file that shrank
      filled += static_cast<std::size_t>(got);
    }
    std::memset(data_ + filled, 0, slack);
    p = data_;
    end = data_ + filled;
  }

  const Source& source_;
  char* data_;
  std::uint64_t at_ = 0;
};

// The first bytes of `text` (at most 8) in a word, as load_word reads them.
template <std::size_t N>
constexpr std::uint64_t word_of(const char (&text)[N]) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i + 1 < N && i < 8; ++i) word |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  return word;
}

// Past `literal` at p, or not sure.
template <std::size_t N>
inline void expect(const char*& p, const char (&literal)[N]) {
  if (std::memcmp(p, literal, N - 1) != 0) not_sure();
  p += N - 1;
}

template <std::size_t N>
inline bool next_is(const char* p, const char (&literal)[N]) {
  return std::memcmp(p, literal, N - 1) == 0;
}

// A number of 1 to 10 digits with no leading zero (or 0), moving p past
// it: every number an instance within 32 bits has a certificate hold, read
// in one or two words.
inline std::int64_t number(const char*& p) {
  const std::uint64_t word = json::load_word(p);
  const std::size_t digits = json::digit_run(word);
  if (digits == 0 || (digits > 1 && *p == '0')) not_sure();
  if (digits < 8) {
    p += digits;
    return static_cast<std::int64_t>(json::digits_value(word, digits));
  }
  const std::uint64_t next = json::load_word(p + 8);
  const std::size_t more = json::digit_run(next);
  if (more > 2) not_sure();
  std::uint64_t value = json::digits_value(word, 8);
  if (more > 0) value = value * json::powers_of_ten[more] + json::digits_value(next, more);
  p += 8 + more;
  return static_cast<std::int64_t>(value);
}

// A number within 1..most.
inline std::int64_t number_within(const char*& p, std::int64_t most) {
  const std::int64_t value = number(p);
  if (value < 1 || value > most) not_sure();
  return value;
}

// The reading of one piece.
class Reading {
 public:
  Reading(const Source& source, Worker& worker, std::int64_t n, std::int64_t m, const std::vector<Edge>& edges)
      : text_(source, worker.buffer.get()),
        source_(source),
        worker_(worker),
        n_(n),
        m_(m),
        edges_(edges.data()),
        marked_most_(static_cast<std::size_t>(std::max<std::int64_t>(n / 64, 1024))) {}

  // Piece k of those of `piece` bytes, into `out`.
  void read(std::uint64_t k, std::uint64_t piece, Piece& out) {
    const std::uint64_t from = k * piece, to = std::min(from + piece, source_.size);
    if (k == 0) {
      text_.load(0);
      out.starts = Place::header;
    } else {
      out.starts = find_start(from, to);
      if (out.starts == Place::none) return;
    }
    out.start = text_.offset(text_.p);
    Place place = out.starts;
    if (place == Place::header) place = header(out);
    // Places at or after `to` end the piece.
    while (place != Place::end) {
      place = place == Place::block ? block(out) : cut(out);
      if (place == Place::first_cut)
        place = Place::cut;
      else if (place != Place::end && text_.offset(text_.p) >= to)
        break;
    }
    out.ends = place;
    out.end = text_.offset(text_.p);
  }

 private:
  // The first '{' at an offset in from..to - 1 that stands after `]]}, `
  // before `"first": ` or after `]}}, ` before `"edge": `, with the
  // position at it; or none.
  Place find_start(std::uint64_t from, std::uint64_t to) {
    text_.load(from - std::min<std::uint64_t>(from, 5));
    for (std::uint64_t next = from;;) {
      // A '{' is judged with the 5 bytes before it and the 10 after it in
      // the buffer, or with the certificate's end among the latter.
      const std::uint64_t loaded = text_.offset(text_.end);
      const std::uint64_t judged = std::min(to, loaded == source_.size ? loaded : loaded - 10);
      for (const char* q = text_.at(next); q < text_.at(judged); ++q) {
        q = static_cast<const char*>(std::memchr(q, '{', static_cast<std::size_t>(text_.at(judged) - q)));
        if (!q) break;
        if (text_.offset(q) < 5) continue;
        if (next_is(q - 5, "]]}, {\"first\": ")) {
          text_.p = q;
          return Place::block;
        }
        if (next_is(q - 5, "]}}, {\"edge\": ")) {
          text_.p = q;
          return Place::cut;
        }
      }
      if (judged == to) return Place::none;
      next = judged;
      text_.p = text_.at(next - 5);
      text_.refill();
    }
  }

  Place header(Piece& out) {
    text_.need();
    const char*& p = text_.p;
    expect(p, "{\"problem\": \"bisplit\", \"n\": ");
    if (number(p) != n_) not_sure();
    expect(p, ", \"m\": ");
    if (number(p) != m_) not_sure();
    expect(p, ", \"answer\": ");
    out.answer = number(p);
    text_.need();
    expect(p, ", \"loops\": [], \"blocks\": [");
    return Place::block;
  }

  // {"first": F, "last": L, "colouring": [...]} and the ", " or "], \"cuts\": ["
  // after it.
  Place block(Piece& out) {
    text_.need();
    const char*& p = text_.p;
    expect(p, "{\"first\": ");
    const std::int64_t first = number_within(p, m_);
    expect(p, ", \"last\": ");
    const std::int64_t last = number_within(p, m_);
    if (last < first) not_sure();
    expect(p, ", \"colouring\": [");
    std::uint8_t* const marks = worker_.marks.get();
    std::vector<std::uint32_t>& marked = worker_.marked;
    const auto most = static_cast<std::uint64_t>(2 * (last - first + 1));
    std::uint64_t pairs = 0;
    const auto colour = [&](std::int64_t vertex, int c) {
      std::uint8_t& mark = marks[vertex - 1];
      if (mark != 0 || pairs == most) not_sure();
      mark = static_cast<std::uint8_t>(1 + c);
      ++pairs;
      if (marked.size() < marked_most_) marked.push_back(static_cast<std::uint32_t>(vertex - 1));
    };
    // As explain writes a pair, "[V, C], " or the last one "[V, C]]}", V of
    // 1 to 7 digits: matched in two words. Any other form is read token by
    // token below.
    constexpr std::uint64_t pair_shape = word_of(", 0], ");
    constexpr std::uint64_t last_shape = word_of(", 0]]}");
    constexpr std::uint64_t shape_mask = 0xfffffffeffff;  // six bytes, the colour's low bit left out
    for (;;) {
      text_.need();
      if (p[0] == '[' && p[1] != '0') {
        const std::uint64_t word = json::load_word(p + 1);
        const std::size_t digits = json::digit_run(word);
        const std::uint64_t rest = json::load_word(p + 1 + digits);
        const std::uint64_t form = rest & shape_mask;
        if (digits - 1 < 7 && (form == pair_shape || form == last_shape)) {
          const auto vertex = static_cast<std::int64_t>(json::digits_value(word, digits));
          if (vertex > n_) not_sure();
          colour(vertex, static_cast<int>(rest >> 16 & 1));
          p += 1 + digits + 6;
          if (form == pair_shape) continue;
          break;
        }
      }
      expect(p, "[");
      const std::int64_t vertex = number_within(p, n_);
      expect(p, ", ");
      const char c = *p;
      if (c != '0' && c != '1') not_sure();
      ++p;
      expect(p, "]");
      colour(vertex, c - '0');
      if (next_is(p, ", ")) {
        p += 2;
        continue;
      }
      expect(p, "]}");
      break;
    }
    // Coloured 1 and 2: their XOR is 3 exactly when both are coloured, apart.
    for (const Edge* e = edges_ + (first - 1); e != edges_ + last; ++e)
      if ((marks[e->first] ^ marks[e->second]) != 3) not_sure();
    if (pairs > marked.size())
      std::memset(marks, 0, static_cast<std::size_t>(n_));
    else
      for (const std::uint32_t vertex : marked) marks[vertex] = 0;
    marked.clear();
    if (out.firsts.empty() ? false : first != out.last + 1) not_sure();
    out.firsts.push_back(static_cast<std::int32_t>(first));
    out.last = last;
    if (next_is(p, ", ")) {
      p += 2;
      return Place::block;
    }
    expect(p, "], \"cuts\": [");
    out.blocks_end = true;
    if (*p == ']') return finish();
    return Place::first_cut;
  }

  // {"edge": E, "walk": {"vertices": [...], "edges": [...]}} and the ", "
  // or the certificate's end after it.
  Place cut(Piece& out) {
    text_.need();
    const char*& p = text_.p;
    expect(p, "{\"edge\": ");
    const std::int64_t edge = number_within(p, m_);
    expect(p, ", \"walk\": {\"vertices\": [");
    std::vector<std::int64_t>& vertices = worker_.walk;
    vertices.clear();
    for (;;) {
      text_.need();
      if (vertices.size() == static_cast<std::uint64_t>(m_)) not_sure();
      vertices.push_back(number(p));
      if (next_is(p, ", ")) {
        p += 2;
        continue;
      }
      expect(p, "], \"edges\": [");
      break;
    }
    const std::size_t k = vertices.size();
    if (k % 2 == 0) not_sure();
    std::int64_t lowest = m_, highest = 1;
    for (std::size_t i = 0;; ++i) {
      text_.need();
      if (i == k) not_sure();
      const std::int64_t e = number_within(p, m_);
      lowest = std::min(lowest, e);
      highest = std::max(highest, e);
      const Edge& joined = edges_[e - 1];
      const std::int64_t a = std::int64_t{joined.first} + 1, b = std::int64_t{joined.second} + 1;
      const std::int64_t from = vertices[i], to = vertices[(i + 1) % k];
      if (!((a == from && b == to) || (a == to && b == from))) not_sure();
      if (next_is(p, ", ")) {
        p += 2;
        continue;
      }
      expect(p, "]}}");
      if (i + 1 != k) not_sure();
      break;
    }
    out.cuts.push_back({static_cast<std::int32_t>(edge), static_cast<std::int32_t>(lowest),
                        static_cast<std::int32_t>(highest), static_cast<std::uint32_t>(k)});
    if (next_is(p, ", ")) {
      p += 2;
      return Place::cut;
    }
    return finish();
  }

  // "]}\n" and the end of the certificate.
  Place finish() {
    expect(text_.p, "]}\n");
    if (text_.offset(text_.p) != source_.size) not_sure();
    return Place::end;
  }

  Text text_;
  const Source& source_;
  Worker& worker_;
  std::int64_t n_, m_;
  const Edge* edges_;
  // A block that colours more vertices has all marks cleared at once, in
  // fewer bytes than its list would take.
  std::size_t marked_most_;
};

// The pieces taken in order: each must go on exactly where the ones before
// it ended; then what spans pieces.
class Stitch {
 public:
  Stitch(std::int64_t m, std::uint64_t size, std::uint64_t piece) : m_(m), size_(size), piece_(piece) {}

  void take(std::uint64_t k, const Piece& in) {
    if (in.starts == Place::none) {
      // Inside what an earlier piece parsed.
      if (at_ < std::min((k + 1) * piece_, size_)) not_sure();
      return;
    }
    if (in.starts != place_ || in.start != at_) not_sure();
    place_ = in.ends;
    at_ = in.end;
    if (k == 0) {
      answer_ = in.answer;
      // Room for the blocks the answer counts (at most m), taken as it is
      // written.
      firsts_.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(answer_, 0, m_)));
    }
    if (!in.firsts.empty()) {
      if (in.firsts.front() != (firsts_.empty() ? 1 : last_ + 1)) not_sure();
      firsts_.insert(firsts_.end(), in.firsts.begin(), in.firsts.end());
      last_ = in.last;
    }
    if (in.blocks_end) {
      if (last_ != m_) not_sure();
      blocks_end_ = true;
    }
    for (const Cut& cut : in.cuts) {
      const std::size_t t = cuts_++;
      if (!blocks_end_ || t + 1 >= firsts_.size()) not_sure();
      if (cut.edge != firsts_[t + 1] || cut.lowest < firsts_[t] || cut.highest > cut.edge) not_sure();
      walks_ += cut.length;
      if (walks_ > static_cast<std::uint64_t>(2 * m_)) not_sure();
    }
  }

  Verdict verdict() const {
    if (place_ != Place::end || !blocks_end_ || answer_ != static_cast<std::int64_t>(firsts_.size()) ||
        cuts_ + 1 != firsts_.size())
      not_sure();
    return {0, firsts_.size(), cuts_};
  }

 private:
  std::int64_t m_;
  std::uint64_t size_, piece_;
  Place place_ = Place::header;
  std::uint64_t at_ = 0;
  std::int64_t answer_ = 0, last_ = 0;
  std::vector<std::int32_t> firsts_;
  bool blocks_end_ = false;
  std::size_t cuts_ = 0;
  std::uint64_t walks_ = 0;
};

constexpr std::uint64_t table_budget = std::uint64_t{1} << 30;

}  // namespace

std::optional<Verdict> verify_in_pieces(int fd, std::int64_t n, std::int64_t m, const std::vector<Edge>& edges,
                                        unsigned threads, std::size_t piece_bytes) {
  try {
    if (n < 1 || m < 1 || static_cast<std::uint64_t>(n) > 4 * static_cast<std::uint64_t>(m) + 1024 ||
        edges.size() != static_cast<std::uint64_t>(m))
      return std::nullopt;
    struct stat status;
    const off_t base = ::lseek(fd, 0, SEEK_CUR);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || base < 0 || status.st_size <= base) return std::nullopt;
    const Source source{fd, static_cast<std::uint64_t>(base), static_cast<std::uint64_t>(status.st_size - base)};

    const auto table = static_cast<std::uint64_t>(n);
    threads = static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, table_budget / table)));
    const std::uint64_t piece =
        piece_bytes > 0 ? piece_bytes
                        : std::clamp<std::uint64_t>(source.size / (8 * std::uint64_t{threads}), std::uint64_t{64} << 10,
                                                    std::uint64_t{4} << 20);
    const std::uint64_t count = (source.size + piece - 1) / piece;
    Workers workers(n);
    // The tables of pieces already stitched, for the pieces to come: each
    // keeps its storage, so that what a piece writes lands on pages already
    // taken.
    Spares<Piece> spare;
    Stitch stitch(m, source.size, piece);
    in_order(
        static_cast<std::size_t>(count), threads, 4 * std::size_t{threads},
        [&](std::size_t k) {
          std::unique_ptr<Worker> worker = workers.take();
          Piece out = spare.take();
          Reading(source, *worker, n, m, edges).read(k, piece, out);
          workers.give_back(std::move(worker));
          return out;
        },
        [&](std::size_t k, Piece in) {
          stitch.take(k, in);
          spare.give(std::move(in));
        });
    const Verdict verdict = stitch.verdict();
    // Nothing after the bytes read: the file has not grown meanwhile.
    char after;
    if (::pread(fd, &after, 1, static_cast<off_t>(source.base + source.size)) != 0) return std::nullopt;
    return verdict;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace bisplit
}  // namespace certified
