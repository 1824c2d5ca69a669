// The fast path of bisplit check, certified/bisplit/verify_pieces.hpp,
// against the sequential check it stands in front of (read_certificate and
// verify): on explain's certificates of every family and of seeded random
// instances the two agree on the counts, with pieces so small that their
// edges fall on every byte (inside a pair, inside a walk, between the blocks
// and the cuts) and on 1, 2 and 7 threads; it never says valid where the
// sequential check rejects, for every single-byte change of a certificate,
// for the tampered certificates check's own tests name, and for changes
// spread through a certificate of many pieces; valid certificates in any
// other layout are left to the sequential check; and, through the command,
// faults deep inside a certificate of hundreds of pieces get the sequential
// check's exact message.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "certificate_files.hpp"
#include "certificate_runs.hpp"
#include "certified/bisplit/families.hpp"
#include "certified/bisplit/verify.hpp"
#include "certified/bisplit/verify_pieces.hpp"
#include "certified/invalid.hpp"
#include "certified/json/certificate_reader.hpp"
#include "certified/rng.hpp"
#include "instance_text.hpp"
#include "scratch_directory.hpp"

namespace {

using certified::bisplit::Edge;
using certified::bisplit::Verdict;

// An instance as both checks take it.
struct Instance {
  std::int64_t n = 0;
  std::vector<Edge> edges;  // lowered to 0 .. n-1
  std::string text;
};

Instance instance_of(const certified::bisplit::Instance& made) {
  Instance instance{made.n, {}, tooling::to_text(made)};
  for (const auto& [u, v] : made.edges) instance.edges.emplace_back(u - 1, v - 1);
  return instance;
}

Instance two_triangles() {
  certified::bisplit::Instance made{3, {{1, 2}, {2, 3}, {3, 1}, {1, 2}, {2, 3}, {3, 1}}};
  return instance_of(made);
}

std::string explained(const Instance& instance) {
  const auto json = run("explain", {"bisplit", "--json"}, instance.text);
  if (!json.exited(0)) throw std::runtime_error("explain failed: " + describe(json));
  return json.out;
}

std::int64_t m_of(const Instance& instance) { return static_cast<std::int64_t>(instance.edges.size()); }

// The sequential check's verdict, or nullopt where it rejects.
std::optional<Verdict> sequential(const Instance& instance, const std::string& certificate) {
  certified::json::CertificateStream text(certificate.data(), certificate.size(), "certificate");
  try {
    const auto read = certified::bisplit::read_certificate(text, instance.n, m_of(instance), instance.edges);
    return certified::bisplit::verify(instance.edges, read);
  } catch (const certified::Invalid&) {
    return std::nullopt;
  }
}

// The certificate in a file of its own, read by the fast path from a
// descriptor at offset `skipped`, after that many bytes of something else.
class CertificateFile {
 public:
  CertificateFile(const ScratchDirectory& scratch, const std::string& certificate, std::size_t skipped = 0)
      : fd_(::open(scratch.file("certificate.json", std::string(skipped, 'x') + certificate).c_str(), O_RDONLY)) {
    if (fd_ < 0 || ::lseek(fd_, static_cast<off_t>(skipped), SEEK_SET) < 0) throw std::runtime_error("cannot open");
  }
  ~CertificateFile() { ::close(fd_); }
  CertificateFile(const CertificateFile&) = delete;
  CertificateFile& operator=(const CertificateFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::optional<Verdict> in_pieces(const CertificateFile& file, const Instance& instance, unsigned threads,
                                 std::size_t piece) {
  return certified::bisplit::verify_in_pieces(file.fd(), instance.n, m_of(instance), instance.edges, threads, piece);
}

std::optional<Verdict> in_pieces(const ScratchDirectory& scratch, const Instance& instance,
                                 const std::string& certificate, unsigned threads, std::size_t piece) {
  return in_pieces(CertificateFile(scratch, certificate), instance, threads, piece);
}

std::string shown(const std::optional<Verdict>& verdict) {
  if (!verdict) return "none";
  return std::to_string(verdict->loops) + " loops, " + std::to_string(verdict->blocks) + " blocks, " +
         std::to_string(verdict->cuts) + " cuts";
}

// The fast path never says valid where the sequential check rejects, and
// where both accept they agree.
void expect_sound(const ScratchDirectory& scratch, const Instance& instance, const std::string& certificate,
                  const std::vector<std::pair<unsigned, std::size_t>>& runs) {
  const auto expected = sequential(instance, certificate);
  const CertificateFile file(scratch, certificate);
  for (const auto& [threads, piece] : runs) {
    const auto fast = in_pieces(file, instance, threads, piece);
    if (fast) {
      EXPECT_EQ(shown(fast), shown(expected)) << threads << " threads, pieces of " << piece;
    }
  }
}

// ---------------------------------------------------------------------------
// explain's certificates: the same counts, wherever the pieces' edges fall

// Every piece size from 1 byte to past a block and its cut, so that a
// piece's edge falls on every byte of the certificate, on 1, 2 and 7 threads.
TEST(BisplitCheckInPieces, AgreesWhereverThePiecesEdgesFall) {
  ScratchDirectory scratch;
  const Instance instance = two_triangles();
  const auto expected = sequential(instance, two_triangles_json);
  ASSERT_EQ(shown(expected), "0 loops, 3 blocks, 2 cuts");
  const CertificateFile file(scratch, two_triangles_json);
  for (const unsigned threads : {1U, 2U, 7U})
    for (std::size_t piece = 1; piece <= 90; ++piece)
      EXPECT_EQ(shown(in_pieces(file, instance, threads, piece)), shown(expected))
          << threads << " threads, pieces of " << piece;
}

// Each family, explain's seeded random instances of many short blocks and
// of one long one, and numbers of every length: the counts of the
// sequential check, in small pieces and in those chosen by the size.
TEST(BisplitCheckInPieces, AgreesOnTheCertificatesOfEveryFamily) {
  ScratchDirectory scratch;
  std::vector<std::pair<std::string, Instance>> instances;
  for (const auto& [family, n, m] : std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>{
           {"random", 50, 3000}, {"random", 20000, 20000}, {"triangles", 1000, 20000}, {"bipartite", 400, 3000},
           {"chain", 2000, 2000}, {"path", 3000, 2999}}) {
    certified::Rng rng(7);
    instances.emplace_back(family + " " + std::to_string(n) + " " + std::to_string(m),
                           instance_of(certified::bisplit::make_instance(family, n, m, rng)));
  }
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    certified::Rng rng(seed);
    certified::bisplit::Instance made;
    made.n = static_cast<int>(rng.between(2, 9));
    const auto m = rng.between(1, 40);
    for (std::int64_t i = 0; i < m; ++i) {
      const int u = static_cast<int>(rng.between(1, made.n));
      const int v = static_cast<int>(rng.between(1, made.n - 1));
      made.edges.emplace_back(u, v >= u ? v + 1 : v);
    }
    instances.emplace_back("seed " + std::to_string(seed), instance_of(made));
  }
  // Vertex numbers of 1 to 10 digits, the walk and colourings holding them.
  certified::bisplit::Instance digits{2147483647, {}};
  std::vector<int> vertices;
  for (std::int64_t v = 9; v <= 2147483647 / 10; v = v * 10 + 9) vertices.push_back(static_cast<int>(v));
  vertices.push_back(2147483647);
  for (int repeat = 0; repeat < 100; ++repeat)
    for (std::size_t i = 0; i < vertices.size(); ++i)
      digits.edges.emplace_back(vertices[i], vertices[(i + 1) % vertices.size()]);
  instances.emplace_back("numbers of every length", instance_of(digits));

  for (const auto& [name, instance] : instances) {
    SCOPED_TRACE(name);
    const std::string certificate = explained(instance);
    const auto expected = sequential(instance, certificate);
    ASSERT_TRUE(expected) << certificate;
    // Far beyond the vertices the edges name, the sequential check alone.
    const bool marked_by_number = instance.n <= 4 * m_of(instance) + 1024;
    const CertificateFile file(scratch, certificate);
    // Pieces of a few bytes only where they are a few thousand.
    const std::size_t smallest = certificate.size() < 20000 ? 3 : 61;
    for (const unsigned threads : {1U, 2U, 7U})
      for (const std::size_t piece : {smallest, std::size_t{1000}, std::size_t{0}})
        EXPECT_EQ(shown(in_pieces(file, instance, threads, piece)), marked_by_number ? shown(expected) : "none")
            << threads << " threads, pieces of " << piece;
  }
}

// The certificate from the descriptor's offset on, as standard input is
// read, and the offset left where it was for the sequential check.
TEST(BisplitCheckInPieces, ReadsFromTheDescriptorsOffsetAndLeavesIt) {
  ScratchDirectory scratch;
  const Instance instance = two_triangles();
  CertificateFile file(scratch, two_triangles_json, 100);
  EXPECT_EQ(shown(certified::bisplit::verify_in_pieces(file.fd(), 3, 6, instance.edges, 2, 7)),
            "0 loops, 3 blocks, 2 cuts");
  EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), 100);

  // A pipe is no regular file.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(::write(ends[1], two_triangles_json.data(), two_triangles_json.size()),
            static_cast<ssize_t>(two_triangles_json.size()));
  ::close(ends[1]);
  EXPECT_EQ(shown(certified::bisplit::verify_in_pieces(ends[0], 3, 6, instance.edges, 2, 7)), "none");
  ::close(ends[0]);
}

// ---------------------------------------------------------------------------
// Certificates the sequential check rejects, and layouts it alone reads

// Every byte of the certificate deleted, doubled, or replaced by each byte
// its grammar holds and a few others: whatever the sequential check says,
// the fast path says valid only with its counts, with pieces whose edges
// fall near the change.
TEST(BisplitCheckInPieces, NeverAcceptsASingleByteChangeTheSequentialCheckRejects) {
  ScratchDirectory scratch;
  const Instance instance = two_triangles();
  const std::string replacements = "0123456789 ,:[]{}\"-.e\nx";
  // The threads share nothing but the stitch: one thread meets every piece
  // edge that several do, and a few more runs stand for the rest.
  const std::vector<std::pair<unsigned, std::size_t>> runs{{1, 1000}, {1, 11}, {1, 2}, {3, 29}};
  for (std::size_t at = 0; at < two_triangles_json.size(); ++at) {
    std::vector<std::string> mutants{two_triangles_json.substr(0, at) + two_triangles_json.substr(at + 1),
                                     two_triangles_json.substr(0, at + 1) + two_triangles_json.substr(at)};
    for (const char c : replacements)
      if (c != two_triangles_json[at]) {
        mutants.push_back(two_triangles_json);
        mutants.back()[at] = c;
      }
    for (const std::string& mutant : mutants) {
      SCOPED_TRACE(mutant);
      expect_sound(scratch, instance, mutant, runs);
    }
  }
}

// The tampered certificates of check's own tests, each a fault of a kind
// verify.cpp names, and others that no single byte makes: the sequential
// check rejects each, and the fast path is not sure.
TEST(BisplitCheckInPieces, IsNotSureOfTamperedCertificates) {
  ScratchDirectory scratch;
  const Instance instance = two_triangles();
  const std::vector<std::pair<std::string, std::string>> changes{
      {"[[1, 1], [2, 0]", "[[1, 1], [2, 1]"},  // an edge between one colour
      {"[3, 0]", "[3, 2]"},
      {", [3, 1]]}, {\"first\": 3", "]}, {\"first\": 3"},  // an uncoloured vertex
      {"\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]", "\"vertices\": [1, 2], \"edges\": [1, 1]"},
      {"\"edges\": [4, 3, 5]", "\"edges\": [1, 3, 5]"},  // a walk edge before its block
      {"\"edges\": [2, 1, 3]", "\"edges\": [2, 1, 1]"},  // a walk that does not close
      {"\"edges\": [2, 1, 3]", "\"edges\": [1, 1, 3]"},
      {"\"vertices\": [2, 1, 3]", "\"vertices\": [2, 1, 3, 2]"},
      {"\"vertices\": [3, 2, 1]", "\"vertices\": [3, 2, 1, 3, 2]"},  // more vertices than edges, each joined
      {"\"edges\": [2, 1, 3]", "\"edges\": [2, 1, 3, 1]"},
      {"{\"first\": 3, \"last\": 4", "{\"first\": 4, \"last\": 4"},
      {"{\"first\": 3, \"last\": 4", "{\"first\": 2, \"last\": 4"},
      {"{\"first\": 5, \"last\": 6, \"colouring\": [[2, 1], [3, 0], [1, 1]]}",
       "{\"first\": 5, \"last\": 5, \"colouring\": [[2, 1], [3, 0]]}"},  // edge 6 in no block
      {"{\"first\": 5, \"last\": 6", "{\"first\": 5, \"last\": 5"},      // more pairs than ends
      {"{\"first\": 5, \"last\": 6", "{\"first\": 5, \"last\": 7"},      // beyond m
      {"{\"first\": 3, \"last\": 4", "{\"first\": 3, \"last\": 2"},      // a block ending before it starts
      {"{\"edge\": 5", "{\"edge\": 4"},
      {"{\"edge\": 5", "{\"edge\": 6"},  // a walk edge beyond its cut
      {"\"answer\": 3", "\"answer\": 2"},
      {"\"answer\": 3", "\"answer\": 4"},
      {"\"m\": 6", "\"m\": 7"},
      {"\"n\": 3", "\"n\": 4"},
      {"\"loops\": []", "\"loops\": [4]"},
      {"\"bisplit\"", "\"sumchain\""},
      {"[[1, 1], [2, 0], [3, 1]]", "[[1, 1], [2, 0], [2, 0]]"},  // a vertex twice
      {"\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]",
       "\"vertices\": [3, 2, 1, 2, 1, 2, 1], \"edges\": [2, 1, 1, 1, 1, 1, 3]"},  // a walk longer than m
      // A cut too many, one too few, and a block given twice.
      {"]}}]}", "]}}, {\"edge\": 5, \"walk\": {\"vertices\": [2, 1, 3], \"edges\": [4, 3, 5]}}]}"},
      {", {\"edge\": 5, \"walk\": {\"vertices\": [2, 1, 3], \"edges\": [4, 3, 5]}}", ""},
      {"]}], \"cuts\"", "]}, {\"first\": 5, \"last\": 6, \"colouring\": [[2, 1], [3, 0], [1, 1]]}], \"cuts\""},
      // The list of blocks after the cuts' place, the cuts in the blocks'.
      {"], \"cuts\": [{\"edge\": 3", "], \"blocks\": [{\"edge\": 3"},
      {"\"blocks\": [{\"first\": 1", "\"cuts\": [{\"first\": 1"},
  };
  const std::vector<std::pair<unsigned, std::size_t>> runs{{1, 1000}, {2, 5}, {7, 13}, {7, 64}};
  for (const auto& [from, to] : changes) {
    const std::string tampered = replaced(two_triangles_json, from, to);
    SCOPED_TRACE(tampered);
    const bool still_valid = sequential(instance, tampered).has_value();
    for (const auto& [threads, piece] : runs) {
      const auto fast = in_pieces(scratch, instance, tampered, threads, piece);
      if (still_valid)
        EXPECT_EQ(shown(fast), shown(sequential(instance, tampered)));
      else
        EXPECT_EQ(shown(fast), "none") << threads << " threads, pieces of " << piece;
    }
  }
}

// Certificates that break only a bound on a list's length, which the
// sequential check sets so that an invalid certificate holds no more than a
// valid one could: more pairs in a colouring than the ends of its block's
// edges (one of them a vertex on no edge), and walks, each within m, that
// together hold more than 2m edges.
TEST(BisplitCheckInPieces, IsNotSureWhereOnlyALengthBoundIsBroken) {
  ScratchDirectory scratch;
  std::vector<std::pair<Instance, std::string>> cases;
  certified::bisplit::Instance one_edge{5, {{1, 2}}};
  cases.emplace_back(instance_of(one_edge), replaced(explained(instance_of(one_edge)), "[2, 0]", "[2, 0], [5, 1]"));
  // Three triangles over the same vertices: four cuts, each walk of 3 edges
  // made 5 by going round its first edge twice more. Three such walks and a
  // short one hold 2m = 18 edges, the most there may be.
  certified::bisplit::Instance triangles{3, {}};
  for (int repeat = 0; repeat < 3; ++repeat) triangles.edges.insert(triangles.edges.end(), {{1, 2}, {2, 3}, {3, 1}});
  const std::string three_triangles = explained(instance_of(triangles));
  const auto lengthened = [&](int walks) {
    std::string text = three_triangles;
    std::size_t at = 0;
    for (int walk = 0; walk < walks; ++walk) {
      at = text.find("\"vertices\": [", at + 1);
      const std::size_t vertices = at + 13, edges = text.find("\"edges\": [", at) + 10;
      const std::size_t second = text.find(", ", vertices) + 2;
      const std::string a = text.substr(vertices, second - 2 - vertices);
      const std::string b = text.substr(second, text.find(", ", second) - second);
      const std::string x = text.substr(edges, text.find(", ", edges) - edges);
      text.insert(text.find(']', edges), ", " + x + ", " + x);
      text.insert(text.find(']', vertices), ", " + a + ", " + b);
    }
    return text;
  };
  cases.emplace_back(instance_of(triangles), lengthened(4));
  for (const auto& [instance, certificate] : cases) {
    SCOPED_TRACE(certificate);
    ASSERT_EQ(shown(sequential(instance, certificate)), "none");
    for (const auto& [threads, piece] : std::vector<std::pair<unsigned, std::size_t>>{{1, 1000}, {2, 17}})
      EXPECT_EQ(shown(in_pieces(scratch, instance, certificate, threads, piece)), "none");
  }
  const std::string within = lengthened(3);
  ASSERT_EQ(shown(sequential(instance_of(triangles), within)), "0 loops, 5 blocks, 4 cuts") << within;
  EXPECT_EQ(shown(in_pieces(scratch, instance_of(triangles), within, 2, 17)), "0 loops, 5 blocks, 4 cuts");
}

// Changes spread through a certificate of many blocks and many pieces: a
// digit of a colouring, a walk, a block's range or a cut, a pair's comma or
// bracket, each somewhere at random, on several threads.
TEST(BisplitCheckInPieces, NeverAcceptsAChangeTheSequentialCheckRejectsInACertificateOfManyPieces) {
  ScratchDirectory scratch;
  certified::Rng draw(11);
  const Instance instance = instance_of(certified::bisplit::make_instance("random", 40, 2000, draw));
  const std::string certificate = explained(instance);
  ASSERT_GT(sequential(instance, certificate)->blocks, 50U);
  const std::vector<std::pair<unsigned, std::size_t>> runs{{2, 97}, {7, 1024}};
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    certified::Rng rng(seed);
    std::string mutant = certificate;
    const auto at = static_cast<std::size_t>(rng.below(mutant.size()));
    const char c = mutant[at];
    if (c >= '0' && c <= '9')
      mutant[at] = static_cast<char>('0' + (c - '0' + 1 + static_cast<int>(rng.below(9))) % 10);
    else if (rng.one_in(2))
      mutant.erase(at, 1);
    else
      mutant.insert(at, 1, c);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", at " + std::to_string(at));
    expect_sound(scratch, instance, mutant, runs);
  }
}

// Valid certificates in other layouts than explain's: the sequential check
// accepts each, and the fast path leaves it to that check.
TEST(BisplitCheckInPieces, LeavesOtherLayoutsToTheSequentialCheck) {
  ScratchDirectory scratch;
  const Instance instance = two_triangles();
  const std::vector<std::pair<std::string, std::string>> layouts{
      {"{\"problem\"", "{\"added\": 1, \"problem\""},
      {"{\"first\": 3,", "{\"x\": [1], \"first\": 3,"},
      {"{\"edge\": 5,", "{\"edge\": 5, \"x\": null,"},
      {"]}}]}", "]}}], \"note\": \"}, {\\\"first\\\": 2, ]]}, {\\\"edge\\\": \"}"},
      {"\"n\": 3, \"m\": 6", "\"m\": 6, \"n\": 3"},
      {"\"loops\": [], \"blocks\"", "\"loops\": [],  \"blocks\""},
      {"[[1, 1], [2, 0]", "[[1, 1],[2, 0]"},
      {"{\"first\": 3, \"last\": 4", "{\"first\": 3,\n\"last\": 4"},
      {"]}}]}\n", "]}}]}"},
      {"]}}]}\n", "]}}]}\r\n"},
      {"]}}]}\n", "]}}]}\n\n"},
      {"], \"cuts\": [", "], \"cuts\": [ "},
  };
  std::vector<std::string> texts;
  texts.reserve(layouts.size());
  for (const auto& [from, to] : layouts) texts.push_back(replaced(two_triangles_json, from, to));
  // The cuts before the blocks.
  const std::size_t blocks = two_triangles_json.find("\"blocks\": ["), cuts = two_triangles_json.find(", \"cuts\": [");
  texts.push_back(two_triangles_json.substr(0, blocks) + two_triangles_json.substr(cuts + 2, two_triangles_json.size() - 2 - cuts - 2) +
                  ", " + two_triangles_json.substr(blocks, cuts - blocks) + "}\n");
  for (const std::string& layout : texts) {
    SCOPED_TRACE(layout);
    ASSERT_EQ(shown(sequential(instance, layout)), "0 loops, 3 blocks, 2 cuts");
    for (const auto& [threads, piece] : std::vector<std::pair<unsigned, std::size_t>>{{1, 1000}, {2, 9}, {7, 40}})
      EXPECT_EQ(shown(in_pieces(scratch, instance, layout, threads, piece)), "none");
  }
}

// ---------------------------------------------------------------------------
// Through the command

// Faults far inside a certificate of hundreds of pieces (triangles of 2*10^5
// edges, 20 MB): check names each exactly as the sequential check does, and
// the certificate itself is valid.
TEST(BisplitCheckInPieces, NamesAFaultDeepInACertificateOfManyPiecesAsTheSequentialCheckDoes) {
  ScratchDirectory scratch;
  const auto made = run("gen", {"bisplit", "triangles", "--n", "100000", "--m", "200000"});
  ASSERT_TRUE(made.exited(0)) << describe(made);
  const std::string instance = scratch.file("instance.txt", made.out);
  const auto json = run("explain", {"bisplit", "--json", instance});
  ASSERT_TRUE(json.exited(0)) << describe(json);
  const std::string& certificate = json.out;

  const auto valid = run("check", {"bisplit", instance, scratch.file("valid.json", certificate)});
  EXPECT_TRUE(valid.exited(0) && valid.err.empty()) << describe(valid);
  EXPECT_EQ(valid.out, "valid: 100000 blocks, the fewest (99999 forced cuts)\n");

  // The block, the cut and the walk edge named by each message.
  const std::string block = "{\"first\": 150001, \"last\": 150002, \"colouring\": [[";
  const std::string cut = "{\"edge\": 170001, \"walk\": {\"vertices\": [";
  const std::size_t at_block = certificate.find(block), at_cut = certificate.find(cut);
  ASSERT_NE(at_block, std::string::npos);
  ASSERT_NE(at_cut, std::string::npos);
  const std::size_t at_walk_edges = certificate.find("\"edges\": [", at_cut) + 10;
  const auto changed = [&](std::size_t at, std::size_t length, const std::string& to) {
    std::string text = certificate;
    return text.replace(at, length, to);
  };
  struct Case {
    std::string name, certificate, message;
  };
  const std::vector<Case> cases{
      {"a block that starts one edge late", changed(at_block + 10, 6, "150002"),
       "block 75001 starts at edge 150002: edge 150001 lies in no block"},
      {"a cut at the wrong edge", changed(at_cut + 9, 6, "170003"),
       "cut 85000 is at edge 170003, but block 85001 starts at edge 170001"},
      {"a walk edge outside its range", changed(at_walk_edges, 6, "169998"),
       "cut 85000: walk edge 169998 lies outside edges 169999..170001"},
      {"the answer one short", changed(certificate.find("\"answer\": 100000"), 16, "\"answer\": 99999"),
       "answer is 99999 but 100000 blocks are given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verdict = run("check", {"bisplit", instance, scratch.file("tampered.json", c.certificate)});
    EXPECT_TRUE(verdict.exited(1) && verdict.out.empty()) << describe(verdict);
    EXPECT_EQ(verdict.err, "bisplit check: " + c.message + "\n");
  }
}

}  // namespace
