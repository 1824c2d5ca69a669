// The certificate made in pieces on several threads against the one written
// whole from split_of: the same bytes for every family, thread count and
// piece size, from a table and pushed as read in pieces of any size, the
// cases that keep the whole split (loops, no edges, one block, few large
// blocks) and the sparse numbering of a huge n; and explain --json of the
// real binary, from a file and a pipe and under limits of the address space
// and of the data, on instances large enough for pieces.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "certificate_runs.hpp"
#include "certified/bisplit/blocks.hpp"
#include "certified/bisplit/certificate_json.hpp"
#include "certified/bisplit/certificate_pieces.hpp"
#include "certified/bisplit/families.hpp"
#include "certified/bisplit/split.hpp"
#include "certified/rng.hpp"
#include "instance_text.hpp"
#include "process.hpp"
#include "sanitizers.hpp"
#include "scratch_directory.hpp"
#include "solver_paths.hpp"

namespace {

using certified::bisplit::Edge;

// An output of the certificate writers into a string.
struct StringOut {
  std::string text;
  std::size_t used = 0;
  char* room(std::size_t bytes) {
    text.resize(used + bytes);
    return text.data() + used;
  }
  void done(const char* end) {
    used = static_cast<std::size_t>(end - text.data());
    text.resize(used);
  }
};

std::string whole_certificate(std::int32_t n, const std::vector<Edge>& edges) {
  StringOut out;
  certified::bisplit::write_certificate(out, n, edges.size(), certified::bisplit::split_of(n, edges));
  return out.text;
}

std::string in_pieces(std::int32_t n, const std::vector<Edge>& edges, unsigned threads, std::size_t piece_edges) {
  std::string text;
  certified::bisplit::write_certificate_in_pieces(
      n, edges.data(), edges.size(), threads, [&text](const char* bytes, std::size_t size) { text.append(bytes, size); },
      piece_edges);
  return text;
}

// The edges pushed `run` at a time, as the command pushes them as read.
std::string pushed(std::int32_t n, const std::vector<Edge>& edges, unsigned threads, std::size_t piece_edges,
                   std::size_t run, bool counted) {
  certified::bisplit::CertificateInPieces certificate(n, edges.size(), threads, counted ? edges.size() : 0,
                                                      piece_edges);
  for (std::size_t at = 0; at < edges.size(); at += run)
    certificate.push(edges.data() + at, std::min(run, edges.size() - at));
  std::string text;
  certificate.write([&text](const char* bytes, std::size_t size) { text.append(bytes, size); });
  return text;
}

std::vector<Edge> lowered(const certified::bisplit::Instance& instance) {
  std::vector<Edge> edges;
  for (const auto& [u, v] : instance.edges) edges.push_back({u - 1, v - 1});
  return edges;
}

struct Shape {
  std::string name;
  std::int32_t n;
  std::vector<Edge> edges;
};

// Blocks of every size: many small ones (triangles, two edges each; random
// over few vertices), one (bipartite, path), few large ones (random over
// many), and the mixes where the first edges mislead: one large block, then
// many small ones, and the other way round.
std::vector<Shape> shapes() {
  std::vector<Shape> shapes;
  const auto family = [&](const std::string& name, std::int64_t n, std::int64_t m, std::uint64_t seed) {
    certified::Rng rng(seed);
    shapes.push_back({name + " n=" + std::to_string(n) + " m=" + std::to_string(m) + " seed=" + std::to_string(seed),
                      static_cast<std::int32_t>(n), lowered(certified::bisplit::make_instance(name, n, m, rng))});
  };
  for (std::uint64_t seed = 1; seed <= 2; ++seed) {
    family("triangles", 300, 2000, seed);
    family("random", 12, 3000, seed);
    family("random", 3000, 3000, seed);
    family("bipartite", 500, 2000, seed);
    family("path", 2001, 2000, seed);
    family("chain", 1001, 1000, seed);
  }
  const auto joined = [&](const std::string& name, const Shape& a, const Shape& b) {
    Shape shape{name, std::max(a.n, b.n), a.edges};
    shape.edges.insert(shape.edges.end(), b.edges.begin(), b.edges.end());
    shapes.push_back(shape);
  };
  const Shape path = shapes[4], triangles = shapes[0];
  joined("path then triangles", path, triangles);
  joined("triangles then path", triangles, path);
  // The triangles over vertex numbers near 2^31: each piece's splitter
  // numbers the vertices it names as they appear.
  constexpr std::int32_t scale = std::numeric_limits<std::int32_t>::max() / 300;
  Shape spread{"triangles spread over 2^31 vertices", 300 * scale, {}};
  for (const auto& [u, v] : triangles.edges) spread.edges.push_back({u * scale, v * scale});
  shapes.push_back(spread);
  return shapes;
}

TEST(CertificateInPieces, TheBytesOfTheWholeCertificate) {
  for (const Shape& shape : shapes()) {
    const std::string want = whole_certificate(shape.n, shape.edges);
    for (const unsigned threads : {1U, 2U, 7U})
      for (const std::size_t piece_edges : {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{1000}}) {
        const std::string where =
            shape.name + ", threads=" + std::to_string(threads) + ", piece_edges=" + std::to_string(piece_edges);
        EXPECT_EQ(in_pieces(shape.n, shape.edges, threads, piece_edges), want) << where;
        for (const std::size_t run : {std::size_t{1}, std::size_t{97}, shape.edges.size()}) {
          EXPECT_EQ(pushed(shape.n, shape.edges, threads, piece_edges, run, true), want)
              << where << ", pushed " << run << " at a time";
          EXPECT_EQ(pushed(shape.n, shape.edges, threads, piece_edges, run, false), want)
              << where << ", pushed " << run << " at a time, uncounted";
        }
      }
  }
}

// Splits into few large blocks, too large for one thread to write: their
// colourings written in parts on the pool, the same bytes, a block's
// colouring cut in the middle included.
TEST(CertificateInPieces, LargeBlocksWrittenInParts) {
  struct Case {
    std::string family;
    std::int64_t n, m;
  };
  for (const Case& c : std::vector<Case>{{"random", 300000, 300000}, {"path", 300001, 300000},
                                         {"bipartite", 200000, 300000}}) {
    certified::Rng rng(2);
    const std::vector<Edge> edges = lowered(certified::bisplit::make_instance(c.family, c.n, c.m, rng));
    const auto n = static_cast<std::int32_t>(c.n);
    const std::string want = whole_certificate(n, edges);
    for (const unsigned threads : {2U, 7U}) {
      const std::string where = c.family + ", threads=" + std::to_string(threads);
      EXPECT_TRUE(in_pieces(n, edges, threads, certified::bisplit::default_piece_edges) == want) << where;
      EXPECT_TRUE(pushed(n, edges, threads, certified::bisplit::default_piece_edges, 4096, true) == want) << where;
    }
  }
}

// The block starts found as the edges come, in runs of any size: blocks_of's,
// and a loop anywhere ends them.
TEST(CertificateInPieces, BlockFinderGivesTheStartsOfBlocksOf) {
  for (const Shape& shape : shapes()) {
    if (shape.n > 1000000) continue;  // the finder numbers the vertices as they are
    const auto want = certified::bisplit::blocks_of(shape.n, shape.edges.data(), shape.edges.size()).starts;
    for (const std::size_t run : {std::size_t{1}, std::size_t{3}, std::size_t{100}, shape.edges.size()}) {
      certified::bisplit::BlockFinder finder(shape.n);
      for (std::size_t at = 0; at < shape.edges.size(); at += run)
        finder.push(shape.edges.data() + at, std::min(run, shape.edges.size() - at));
      EXPECT_FALSE(finder.looped()) << shape.name;
      EXPECT_EQ(finder.starts(), want) << shape.name << ", runs of " << run;
    }
    std::vector<Edge> looped = shape.edges;
    looped[looped.size() / 2] = {1, 1};
    certified::bisplit::BlockFinder finder(shape.n);
    finder.push(looped.data(), looped.size());
    EXPECT_TRUE(finder.looped()) << shape.name;
  }
}

// What never comes in pieces: loops (before, among and after many blocks),
// no edges, a single edge.
TEST(CertificateInPieces, LoopsNoEdgesAndOneEdge) {
  certified::Rng rng(5);
  const std::vector<Edge> triangles = lowered(certified::bisplit::make_instance("triangles", 30, 400, rng));
  std::vector<std::vector<Edge>> cases{{}, {{0, 1}}, {{3, 3}}};
  for (const std::size_t at : {std::size_t{0}, std::size_t{200}, triangles.size()}) {
    std::vector<Edge> looped = triangles;
    looped.insert(looped.begin() + static_cast<std::ptrdiff_t>(at), Edge{7, 7});
    cases.push_back(looped);
  }
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const std::string want = whole_certificate(30, cases[c]);
    for (const unsigned threads : {1U, 2U, 7U})
      for (const std::size_t piece_edges : {std::size_t{1}, std::size_t{8}}) {
        const std::string where = "case " + std::to_string(c) + ", threads=" + std::to_string(threads) +
                                  ", piece_edges=" + std::to_string(piece_edges);
        EXPECT_EQ(in_pieces(30, cases[c], threads, piece_edges), want) << where;
        EXPECT_EQ(pushed(30, cases[c], threads, piece_edges, 13, true), want) << where;
      }
  }
}

#ifndef SOLVERS_UNDER_ASAN
tooling::Limits limited_time() {
  tooling::Limits limits;
  limits.timeout_seconds = 120;
  return limits;
}
#endif

// The command itself, with the pieces of its own size: instances of many
// blocks past the size where it cuts them, from a file and from a pipe,
// against the whole certificate.
TEST(CertificateInPieces, ExplainJsonGivesTheWholeCertificate) {
  ScratchDirectory scratch;
  struct Case {
    std::string family;
    std::int64_t n, m;
  };
  for (const Case& c : std::vector<Case>{{"triangles", 200000, 600000}, {"random", 2000, 600000}}) {
    certified::Rng rng(3);
    const auto instance = certified::bisplit::make_instance(c.family, c.n, c.m, rng);
    const std::string want = whole_certificate(static_cast<std::int32_t>(c.n), lowered(instance));
    const std::string text = tooling::to_text(instance);
    const std::string path = scratch.file("instance.txt", text);
    const auto from_file = run("explain", {"bisplit", "--json", path});
    EXPECT_TRUE(from_file.exited(0) && from_file.err.empty()) << c.family << ": " << describe(from_file);
    EXPECT_TRUE(from_file.out == want) << c.family << " from a file: " << from_file.out.size() << " bytes, "
                                        << want.size() << " wanted";
    const auto from_pipe = run("explain", {"bisplit", "--json"}, text);
    EXPECT_TRUE(from_pipe.exited(0) && from_pipe.err.empty()) << c.family << ": " << describe(from_pipe);
    EXPECT_TRUE(from_pipe.out == want) << c.family << " from a pipe: " << from_pipe.out.size() << " bytes, "
                                        << want.size() << " wanted";
#ifndef SOLVERS_UNDER_ASAN
    // Under an address-space limit that one thread's tables fit in, and a
    // thread's stack and allocator arena for every processor would not.
    tooling::Limits limited = limited_time();
    limited.address_space = 150 << 20;
    const auto under_limit = tooling::run(solver_path("bisplit"), {"explain", "--json", path}, "", limited);
    EXPECT_TRUE(under_limit.exited(0) && under_limit.err.empty()) << c.family << ": " << describe(under_limit);
    EXPECT_TRUE(under_limit.out == want) << c.family << " under an address-space limit: " << under_limit.out.size()
                                          << " bytes, " << want.size() << " wanted";
    // And under as small a limit of the data (ulimit -d, in KiB), set by
    // the shell, which counts the deep stack's mapping too.
    const auto under_data_limit = tooling::run(
        "/bin/sh", {"-c", "ulimit -d 153600 && exec \"$0\" explain --json \"$1\"", solver_path("bisplit"), path}, "",
        limited_time());
    EXPECT_TRUE(under_data_limit.exited(0) && under_data_limit.err.empty()) << c.family << ": "
                                                                              << describe(under_data_limit);
    EXPECT_TRUE(under_data_limit.out == want) << c.family << " under a data limit: " << under_data_limit.out.size()
                                               << " bytes, " << want.size() << " wanted";
#endif
  }
}

}  // namespace
