// Black-box tests of `bisplit explain --stream`: the lines are the facts of
// `explain --json` for the same instance, block by block, on the families
// and the edge cases (no edges, one block, loops, the shortest blocks); a
// fault in the input ends the run after the lines already decided; and a
// block's line can be read while the writer of the edges still holds its
// end of the pipe open.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "certificate_files.hpp"
#include "certificate_runs.hpp"
#include "certified/bisplit/families.hpp"
#include "certified/rng.hpp"
#include "instance_text.hpp"
#include "sanitizers.hpp"

namespace {

// The top-level elements of the JSON array after "KEY": [ in `json`, as
// explain writes them (no brackets inside strings).
std::vector<std::string> elements(const std::string& json, const std::string& key) {
  std::vector<std::string> found;
  std::size_t at = json.find("\"" + key + "\": [");
  if (at == std::string::npos) return found;
  at = json.find('[', at) + 1;
  int depth = 0;
  std::size_t start = at;
  for (; at < json.size(); ++at) {
    const char c = json[at];
    if (c == '[' || c == '{') {
      if (depth++ == 0) start = at;
    } else if (c == ']' || c == '}') {
      if (depth == 0) break;
      if (--depth == 0) found.push_back(json.substr(start, at + 1 - start));
    }
  }
  return found;
}

// The stream that the --json certificate of an instance without loops
// stands for: its header, a line for each block with the cut that ends it,
// and the answer.
std::string stream_of(const std::string& json) {
  std::string stream = json.substr(0, json.find(", \"answer\"")) + "}\n";
  const std::vector<std::string> blocks = elements(json, "blocks"), cuts = elements(json, "cuts");
  for (std::size_t b = 0; b < blocks.size(); ++b)
    stream += "{\"block\": " + std::to_string(b + 1) + ", " + blocks[b].substr(1, blocks[b].size() - 2) +
              ", \"cut\": " + (b < cuts.size() ? cuts[b] : "null") + "}\n";
  return stream + "{\"answer\": " + answer_of(json) + "}\n";
}

// The families, seeded, small and large (a large one is read across many
// refills of the reader's buffer), and the cases at the edges: each stream
// as the --json certificate has it, from a file and from standard input.
TEST(BisplitExplainStream, HoldsTheFactsOfTheCertificate) {
  struct Case {
    std::string name, instance;
  };
  std::vector<Case> cases{
      {"no edges", "4 0\n"},
      {"one edge", "2 1\n1 2\n"},
      {"one block", "4 4\n1 2\n2 3\n3 4\n4 1\n"},
      {"the shortest blocks", "3 7\n1 2\n2 3\n3 1\n1 2\n2 3\n3 1\n1 2\n"},
      {"huge n", "2000000000 4\n1999999999 7\n7 5\n5 1999999999\n3 5\n"},
  };
  // Blocks and walks about the length up to which a block's line is written
  // in one piece: a path of k vertices cut by the edge that closes it into
  // an odd cycle.
  for (const int k : {63, 64, 65, 66}) {
    std::string instance = std::to_string(k) + " " + std::to_string(k) + "\n";
    for (int x = 1; x < k; ++x) instance += std::to_string(x) + " " + std::to_string(x + 1) + "\n";
    instance += std::to_string(k) + " " + (k % 2 == 1 ? "1" : "2") + "\n";
    cases.push_back({"a path of " + std::to_string(k) + " vertices closed", instance});
  }
  const std::vector<std::pair<std::string, std::pair<std::int64_t, std::int64_t>>> families{
      {"random", {50, 200}},      {"random", {100000, 300000}}, {"triangles", {40, 100}},
      {"triangles", {30000, 200000}}, {"bipartite", {60, 300}},  {"chain", {3001, 4000}},
      {"path", {2000, 5000}},
      // One block naming more vertices than are written in one run: its
      // colouring written in runs on several threads.
      {"path", {300001, 300000}}};
  for (const auto& [family, size] : families)
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
      certified::Rng rng(seed);
      cases.push_back({family + " n=" + std::to_string(size.first) + " seed " + std::to_string(seed),
                       tooling::to_text(certified::bisplit::make_instance(family, size.first, size.second, rng))});
    }
  for (const Case& c : cases) {
    const auto json = run("explain", {"bisplit", "--json"}, c.instance);
    ASSERT_TRUE(json.exited(0)) << c.name << ": " << describe(json);
    const std::string want = stream_of(json.out);
    const auto stream = run("explain", {"bisplit", "--stream"}, c.instance);
    EXPECT_TRUE(stream.exited(0) && stream.err.empty()) << c.name << ": " << describe(stream);
    EXPECT_EQ(stream.out, want) << c.name;
  }
  const auto file = run("explain", {"bisplit", "--stream", example("two_triangles.txt")});
  EXPECT_TRUE(file.exited(0) && file.err.empty()) << describe(file);
  EXPECT_EQ(file.out, stream_of(run("explain", {"bisplit", "--json"}, read_file(example("two_triangles.txt"))).out));
}

// Standard input a pipe rather than a file: --json and --stream give the
// same bytes as from a file, for an n the tables are set up for at once
// and for one so large that --json reads the edges first.
TEST(BisplitExplainStream, AsMuchFromAPipeAsFromAFile) {
  certified::Rng rng(5);
  const std::vector<std::string> instances{
      tooling::to_text(certified::bisplit::make_instance("triangles", 30, 200, rng)),
      "2000000000 4\n1999999999 7\n7 5\n5 1999999999\n3 5\n",
      "2000000000 3\n1 2\n2 2\n9 9\n",
  };
  for (const std::string& instance : instances)
    for (const std::string format : {"--json", "--stream"}) {
      const auto file = run("explain", {"bisplit", format}, instance);
      ASSERT_TRUE(file.exited(0)) << describe(file);
      const auto piped = tooling::run("/bin/sh", {"-c", "cat | \"$0\" explain " + format, solver_path("bisplit")},
                                      instance);
      EXPECT_TRUE(piped.exited(0) && piped.err.empty()) << describe(piped);
      EXPECT_EQ(piped.out, file.out) << format << " of " << instance.substr(0, 40);
    }
}

// The first loop drops the open block; the blocks before it stay, each
// loop has its line, and the answer is null. The lines a fault finds
// written stay, with the message and status 1, and no answer line.
TEST(BisplitExplainStream, LoopsAndFaultsAfterSomeBlocks) {
  const std::string header = "{\"problem\": \"bisplit\", \"n\": 3, \"m\": ";
  const std::string first_block =
      "{\"block\": 1, \"first\": 1, \"last\": 2, \"colouring\": [[1, 1], [2, 0], [3, 1]], \"cut\": {\"edge\": 3, "
      "\"walk\": {\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]}}}\n";
  struct Case {
    std::string name, instance, out, err;
    int status;
  };
  const std::vector<Case> cases{
      {"loops only", "3 2\n2 2\n3 3\n", header + "2}\n{\"loop\": 1}\n{\"loop\": 2}\n{\"answer\": null}\n", "", 0},
      {"a loop after a block", "3 6\n1 2\n2 3\n3 1\n1 3\n1 1\n2 3\n",
       header + "6}\n" + first_block + "{\"loop\": 5}\n{\"answer\": null}\n", "", 0},
      {"a vertex outside", "3 5\n1 2\n2 3\n3 1\n1 2\n2 4\n", header + "5}\n" + first_block,
       "bisplit explain: edge 5: vertex 4 is outside 1..3\n", 1},
      {"a token that is no number", "3 5\n1 2\n2 3\n3 1\n1 2\nx 3\n", header + "5}\n" + first_block,
       "bisplit explain: edge 5: \"x\" is not a 32-bit integer\n", 1},
      {"the input ended", "3 9\n1 2\n2 3\n3 1\n1 2\n", header + "9}\n" + first_block,
       "bisplit explain: input ended after 4 of 9 edges\n", 1},
      {"a fault before any edge", "3 -1\n", "", "bisplit explain: m is negative (-1)\n", 1},
  };
  for (const Case& c : cases) {
    const auto got = run("explain", {"bisplit", "--stream"}, c.instance);
    EXPECT_TRUE(got.exited(c.status)) << c.name << ": " << describe(got);
    EXPECT_EQ(got.out, c.out) << c.name;
    EXPECT_EQ(got.err, c.err) << c.name;
  }
  const auto both = run("explain", {"bisplit", "--stream", "--json"}, "1 0\n");
  EXPECT_TRUE(both.exited(2) && both.out.empty()) << describe(both);
  EXPECT_EQ(both.err.substr(0, both.err.find('\n')), "bisplit explain: --json and --stream exclude each other");
}

// The lines of `stream` (a whole stream of an instance without loops) of
// the blocks cut before edge `edge` (1-based): what is decided before it.
std::string cut_before(const std::string& stream, std::int64_t edge) {
  std::string kept;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t end = stream.find('\n', at) + 1;
    const std::string line = stream.substr(at, end - at);
    at = end;
    const std::string cut_edge = "\"cut\": {\"edge\": ";
    const std::size_t cut = line.find(cut_edge);
    if (line.rfind("{\"problem\"", 0) == 0 ||
        (cut != std::string::npos && std::stoll(line.substr(cut + cut_edge.size())) < edge))
      kept += line;
  }
  return kept;
}

// An instance of many thousands of blocks, read as a regular file, from a
// pipe, and with one usable processor: every block's line in order across
// the many pieces they are written in; a fault near the end after every
// line decided before it, then the message; a loop after many blocks, its
// line after theirs. With one processor the lines are written as the
// splitter hands the blocks over, the same bytes.
TEST(BisplitExplainStream, ManyPiecesInOrderAndWhatAFaultFindsWritten) {
  certified::Rng rng(11);
  const auto triangles = certified::bisplit::make_instance("triangles", 30000, 200000, rng);
  const std::string text = tooling::to_text(triangles);
  const std::string whole = stream_of(run("explain", {"bisplit", "--json"}, text).out);
  // The text with edge `k` (1-based) written as `edge`, and the m edges.
  const auto with_edge = [&](std::int64_t k, const std::string& edge) {
    std::size_t at = 0;
    for (std::int64_t line = 0; line < k; ++line) at = text.find('\n', at) + 1;
    return text.substr(0, at) + edge + text.substr(text.find('\n', at));
  };
  // Its first k edges, `announced` said in the header.
  const auto first_edges = [&](std::int64_t k, std::int64_t announced) {
    const std::size_t edges_at = text.find('\n') + 1;
    std::size_t at = edges_at;
    for (std::int64_t line = 0; line < k; ++line) at = text.find('\n', at) + 1;
    return "30000 " + std::to_string(announced) + "\n" + text.substr(edges_at, at - edges_at);
  };
  // A regular file's edges go to the cutting thread in buffers of 65,536:
  // the faults and the end on either side of a buffer's last edge.
  const std::string two_buffers = first_edges(131072, 131072);
  struct Case {
    std::string name, instance, out, err;
    int status;
  };
  const std::vector<Case> cases{
      {"every block", text, whole, "", 0},
      {"the edges end with a buffer", two_buffers, stream_of(run("explain", {"bisplit", "--json"}, two_buffers).out),
       "", 0},
      {"a vertex outside, a buffer's last edge", with_edge(131072, "1 30001"), cut_before(whole, 131072),
       "bisplit explain: edge 131072: vertex 30001 is outside 1..30000\n", 1},
      {"a vertex outside, the next buffer's first edge", with_edge(131073, "30001 1"), cut_before(whole, 131073),
       "bisplit explain: edge 131073: vertex 30001 is outside 1..30000\n", 1},
      {"the input ended with a buffer", first_edges(196608, 200000),
       cut_before(whole, 196609), "bisplit explain: input ended after 196608 of 200000 edges\n", 1},
      {"a vertex outside", with_edge(150000, "1 30001"), cut_before(whole, 150000),
       "bisplit explain: edge 150000: vertex 30001 is outside 1..30000\n", 1},
      {"a token that is no number", with_edge(199999, "5 x"), cut_before(whole, 199999),
       "bisplit explain: edge 199999: \"x\" is not a 32-bit integer\n", 1},
      {"the input ended", text.substr(0, text.size() - 40), cut_before(whole, 199997),
       "bisplit explain: input ended after 199996 of 200000 edges\n", 1},
      {"a loop after many blocks", with_edge(180000, "7 7"),
       cut_before(whole, 180000) + "{\"loop\": 180000}\n{\"answer\": null}\n", "", 0},
  };
  const std::string bisplit = solver_path("bisplit");
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, tooling::Outcome>> runs;
    runs.emplace_back("file", run("explain", {"bisplit", "--stream"}, c.instance));
    runs.emplace_back("pipe", tooling::run("/bin/sh", {"-c", "cat | \"$0\" explain --stream", bisplit}, c.instance));
    runs.emplace_back("one processor", tooling::run("/bin/sh", {"-c", "exec taskset -c 0 \"$0\" explain --stream", bisplit},
                                                    c.instance));
#ifndef SOLVERS_UNDER_ASAN
    // Under a memory limit on one thread: each writer's stack and arena
    // would take what the tables need (under ulimit -v 98304 no writer
    // could be started: "Resource temporarily unavailable").
    for (const std::string limit : {"ulimit -v 98304", "ulimit -d 98304"})
      runs.emplace_back(limit, tooling::run("/bin/sh", {"-c", limit + " && exec \"$0\" explain --stream", bisplit},
                                            c.instance));
#endif
    for (const auto& [how, got] : runs) {
      EXPECT_TRUE(got.exited(c.status)) << c.name << ", " << how << ": " << got.status_text();
      EXPECT_TRUE(got.out == c.out) << c.name << ", " << how << ": " << got.out.size() << " bytes for "
                                    << c.out.size();
      EXPECT_EQ(got.err, c.err) << c.name << ", " << how;
    }
  }
}

// Reads from `fd` until `text` has arrived or the child's output ends;
// a wait of at most `seconds` for each piece.
std::string read_until(int fd, const std::string& text, int seconds) {
  std::string got;
  while (got.find(text) == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, seconds * 1000) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// The writer keeps the pipe open after the cut edge: the block's line comes
// all the same, and the next one once its cut is written.
TEST(BisplitExplainStream, ABlockArrivesWhileTheWriterStillRuns) {
  int to_child[2], from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  const std::string program = solver_path("bisplit");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    for (const int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
    ::execl(program.c_str(), "bisplit", "explain", "--stream", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  const auto write_all = [&](const std::string& text) {
    ASSERT_EQ(::write(to_child[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };
  // The edges one write at a time, as a slow writer sends them.
  write_all("3 100\n");
  EXPECT_EQ(read_until(from_child[0], "\n", 20), "{\"problem\": \"bisplit\", \"n\": 3, \"m\": 100}\n");
  write_all("1 2\n");
  write_all("2 3\n");
  write_all("3 1\n");
  EXPECT_EQ(read_until(from_child[0], "}}}\n", 20),
            "{\"block\": 1, \"first\": 1, \"last\": 2, \"colouring\": [[1, 1], [2, 0], [3, 1]], \"cut\": {\"edge\": 3, "
            "\"walk\": {\"vertices\": [3, 2, 1], \"edges\": [2, 1, 3]}}}\n");
  write_all("1 2\n2 3\n");
  EXPECT_EQ(read_until(from_child[0], "}}}\n", 20),
            "{\"block\": 2, \"first\": 3, \"last\": 4, \"colouring\": [[3, 1], [1, 0], [2, 1]], \"cut\": {\"edge\": 5, "
            "\"walk\": {\"vertices\": [2, 1, 3], \"edges\": [4, 3, 5]}}}\n");
  ::close(to_child[1]);
  EXPECT_EQ(read_until(from_child[0], "no such text", 20), "");
  ::close(from_child[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The input ended before the 100 edges it announced.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
