// bisplit check: verifies a certificate of `bisplit explain --json` against
// its instance, or the stream of `bisplit explain --stream` as it reads both.
//
//   bisplit check [--stream] INSTANCE CERTIFICATE
//
// Trusts no solver and none of explain's code: it reads the instance as the
// solvers do and the certificate with the library's own verifier
// (certified/bisplit/verify.hpp). Prints "valid: ..." and exits 0, or names
// the first violation on standard error and exits 1; 2 for bad arguments or a
// file that cannot be read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "certified/bisplit/verify.hpp"
#include "certified/bisplit/verify_pieces.hpp"
#include "certified/json/certificate_reader.hpp"
#include "certified/parallel.hpp"
#include "cli.hpp"
#include "edge_input.hpp"
#include "edge_pieces.hpp"
#include "input_files.hpp"
#include "solver_run.hpp"
#include "token_pieces.hpp"
#include "token_reader.hpp"

namespace tooling {
namespace {

constexpr const char* usage = "usage: bisplit check [--stream] INSTANCE CERTIFICATE\n";

constexpr const char* details =
    "Verifies a certificate written by `bisplit explain --json` against its\n"
    "instance, without any solver: the blocks cover edges 1..m in order, each\n"
    "colouring is proper, and every cut carries an odd closed walk inside its\n"
    "range, so the count is the fewest; or every loop is named. Either file may\n"
    "be - for standard input.\n"
    "\n"
    "  --stream  the certificate is the stream of `bisplit explain --stream`,\n"
    "            one line a block: it is verified as it arrives, reading the\n"
    "            instance beside it, in memory by n, not by m\n"
    "\n"
    "Exit status: 0 valid (one line \"valid: ...\"); 1 a violation, a malformed\n"
    "instance or certificate (\"bisplit check: ...\" on standard error); 2 bad\n"
    "arguments or a file that cannot be read.\n"
    "\n"
    "Example:\n"
    "  printf '3 6\\n1 2\\n2 3\\n3 1\\n1 2\\n2 3\\n3 1\\n' > two_triangles.txt\n"
    "  bisplit explain --json two_triangles.txt > blocks.json\n"
    "  bisplit check two_triangles.txt blocks.json\n"
    "  # valid: 3 blocks, the fewest (2 forced cuts)\n"
    "See bisplit-check(1).\n";

// The instance's edges for check --stream, lowered to 0 .. n-1: read(out,
// most) as the lines ask for them, each checked as the solvers check it,
// with their messages (read_edge's: an unplain token read byte by byte,
// a vertex outside 1..n refused); and at_hand(out, most), the edges after
// them that the reader already holds as plain tokens within 1..n, taken
// without any read and without a fault, so that the verifier asks for
// many edges at a time and the faults still come where the lines need them.
// The verifier never asks beyond the m.
class StreamEdges {
 public:
  StreamEdges(platform::TokenReader& in, const bisplit::Counts<std::int32_t>& counts)
      : in_(in), n_(counts.n), m_(counts.m) {}

  std::size_t read(certified::bisplit::Edge* out, std::size_t most) {
    for (std::size_t k = 0; k < most; ++k, ++read_) {
      const std::int32_t u = next(), v = next();
      out[k] = {u - 1, v - 1};
    }
    return most;
  }

  std::size_t at_hand(certified::bisplit::Edge* out, std::size_t most) {
    std::size_t k = 0;
    for (; k < most; ++k, ++read_) {
      if (held_ - taken_ < 2) {
        hold();
        if (held_ - taken_ < 2) break;
      }
      const std::int32_t u = values_[taken_], v = values_[taken_ + 1];
      if (!within(u) || !within(v)) break;
      taken_ += 2;
      handed_ += 2;
      out[k] = {u - 1, v - 1};
    }
    return k;
  }

 private:
  bool within(std::int32_t vertex) const { return vertex >= 1 && vertex <= n_; }

  // The next token of the edge being read, from those held or, when none
  // is, as the solvers read it.
  std::int32_t next() {
    if (taken_ == held_) hold();
    ++handed_;
    if (taken_ == held_) return in_.read_item_within<std::int32_t>("edge", read_, m_, "vertex", 1, n_);
    const std::int32_t vertex = values_[taken_++];
    if (!within(vertex)) platform::TokenReader::fail_outside("edge", read_, "vertex", vertex, 1, n_);
    return vertex;
  }

  // More plain tokens after those held, no more than the edges left have;
  // a token left over from an edge cut short is kept first.
  void hold() {
    const std::size_t left = held_ - taken_;
    std::copy(values_ + taken_, values_ + held_, values_);
    taken_ = 0;
    held_ = left;
    const std::int64_t tokens_left = std::max<std::int64_t>(2 * m_ - handed_ - static_cast<std::int64_t>(left), 0);
    const auto room = static_cast<std::size_t>(std::min<std::int64_t>(tokens_left, capacity - static_cast<std::int64_t>(left)));
    if (room > 0) held_ += in_.read_plain(values_ + left, room);
  }

  static constexpr std::int64_t capacity = 512;
  platform::TokenReader& in_;
  std::int32_t n_;
  std::int64_t m_;
  std::int64_t read_ = 0;    // edges handed out
  std::int64_t handed_ = 0;  // tokens handed out
  std::int32_t values_[capacity] = {};
  std::size_t taken_ = 0, held_ = 0;
};

// An index of the instance for check --stream's threads: its tokens after
// the counts, counted per 64 KiB of the file (a few bytes for each), so
// that a thread reads the edges its piece of the stream spans from the
// nearest count on, as TokenPieces scans them. Only for a regular file, with
// more than one processor and no memory limit to share with the
// sequential reading; nothing where the file's first 2m tokens are not all
// plain for sure (the lines are then judged as ever).
std::optional<TokenPieces> stream_index(const platform::TokenReader& in, const bisplit::Counts<std::int32_t>& counts) {
  const unsigned threads = threads_for_pieces();
  if (threads < 2 || counts.m <= 0) return std::nullopt;
  constexpr std::size_t index_piece_bytes = std::size_t{64} << 10;
  return TokenPieces::counted(in, Cutting{threads, index_piece_bytes}, 2 * static_cast<std::uint64_t>(counts.m));
}

// What the body needs on the platform's own stack.
struct Run {
  const Invocation* invocation = nullptr;
};
Run the_run;

// The verdict of the fast path (certified/bisplit/verify_pieces.hpp), with
// more than one processor to run it on and no memory limit to share
// with the sequential check; nullopt when it is not sure, and the
// certificate is then read from the start as ever, for its exact verdict or
// message. Its failed allocations are a "not sure" too, not the end of the
// run: the sequential check, which needs less, meets its own.
std::optional<certified::bisplit::Verdict> valid_in_pieces(int certificate_fd, std::int64_t n, std::int64_t m,
                                                           const std::vector<certified::bisplit::Edge>& edges) {
  const unsigned threads = threads_for_pieces();
  if (threads < 2) return std::nullopt;
  const std::new_handler handler = std::set_new_handler(nullptr);
  const auto verdict = certified::bisplit::verify_in_pieces(certificate_fd, n, m, edges, threads);
  std::set_new_handler(handler);
  return verdict;
}

void judge() {
  const std::vector<std::string>& files = the_run.invocation->operands();
  const std::string instance_name = source_name(files[0]);
  std::optional<platform::TokenReader> in;
  const int certificate_fd = open_check_files(files, instance_name, in);
  certified::json::CertificateStream certificate(certificate_fd, source_name(files[1]));

  const auto counts = bisplit::read_counts<std::int32_t>(*in);
  bisplit::reject_negative_counts(counts);
  certified::bisplit::Verdict verdict;
  if (the_run.invocation->has("stream")) {
    StreamEdges edges(*in, counts);
    const certified::bisplit::EdgeSource source = [&](certified::bisplit::Edge* out, std::size_t most) {
      return edges.read(out, most);
    };
    const certified::bisplit::EdgeSource at_hand = [&](certified::bisplit::Edge* out, std::size_t most) {
      return edges.at_hand(out, most);
    };
    const std::optional<TokenPieces> index = stream_index(*in, counts);
    certified::bisplit::EdgeRange ranged;
    if (index)
      ranged = [&index, n = counts.n](std::int64_t first, std::size_t count, certified::bisplit::Edge* out) {
        std::size_t end = 0;  // of the edges' ends, the next one written
        return index->values_at(2 * static_cast<std::uint64_t>(first - 1), 2 * std::uint64_t{count},
                                [&](const std::int64_t* vertices, std::size_t tokens) {
                                  for (std::size_t k = 0; k < tokens; ++k, ++end) {
                                    if (vertices[k] < 1 || vertices[k] > n) return false;
                                    auto& edge = out[end / 2];
                                    (end % 2 == 0 ? edge.first : edge.second) = static_cast<std::int32_t>(vertices[k] - 1);
                                  }
                                  return true;
                                });
      };
    verdict = certified::bisplit::check_stream(certificate, counts.n, counts.m, source, at_hand, ranged);
  } else {
    // A regular file's edges on several threads, with the solvers' results.
    const auto edges = read_edges_in_pieces(*in, counts);
    if (const auto sure = valid_in_pieces(certificate_fd, counts.n, counts.m, edges)) {
      verdict = *sure;
    } else {
      const certified::bisplit::Certificate c =
          certified::bisplit::read_certificate(certificate, counts.n, counts.m, edges);
      verdict = certified::bisplit::verify(edges, c);
    }
  }
  if (verdict.loops > 0)
    std::printf("valid: no split exists; every loop is named (%zu loop%s)\n", verdict.loops,
                verdict.loops == 1 ? "" : "s");
  else if (verdict.blocks == 0)
    std::printf("valid: 0 blocks (no edges)\n");
  else
    std::printf("valid: %zu block%s, the fewest (%zu forced cut%s)\n", verdict.blocks, verdict.blocks == 1 ? "" : "s",
                verdict.cuts, verdict.cuts == 1 ? "" : "s");
  if (std::fflush(stdout) != 0) platform::fail("cannot write standard output");
}

int check(const Invocation& invocation) {
  if (invocation.has("optimal"))
    throw UsageError("--optimal is for sumchain: a bisplit certificate always proves its count the fewest");
  require_instance_and_certificate(invocation.operands());
  the_run.invocation = &invocation;
  // As the solvers run: a stack of its own whatever the caller's limit, and
  // every failed allocation "out of memory", status 1.
  return run_on_own_stack(invocation.program(), judge);
}

}  // namespace

// --optimal is taken as sumchain check takes it, to be refused with a reason
// rather than as an unknown option.
Subcommand bisplit_check_subcommand() {
  return {"check", "verify a certificate on its own", usage, details, {{"optimal", false, 0}, {"stream", false, 0}}, check};
}

}  // namespace tooling
