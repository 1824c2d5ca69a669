// explain: the answer of one instance together with the evidence for it.
//
//   bisplit explain [--json | --stream | --dot [--block K]] [FILE]
//
// Works on the problem as defined, not on any solver's reading of its
// edges: an instance with a loop has no split at all, m = 0 has zero
// blocks. The instance is read as the solvers read it, with their messages
// ("bisplit explain: edge 2: vertex 9 is outside 1..3", exit 1). `--json` writes the
// certificate that `check` verifies without trusting this program. The split
// itself is certified::bisplit::split_of's (certified/bisplit/split.hpp), or,
// with `--stream`, the Splitter's (splitter.hpp), which writes each block the
// moment its cut is read (explain_stream.cpp); here are the arguments, the
// reading and the writing.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "certified/bisplit/certificate_pieces.hpp"
#include "certified/bisplit/split.hpp"
#include "cli.hpp"
#include "input_files.hpp"
#include "edge_input.hpp"
#include "edge_pieces.hpp"
#include "explain_stream.hpp"
#include "solver_run.hpp"
#include "text_output.hpp"
#include "token_reader.hpp"

namespace {

constexpr const char* bisplit_usage = "usage: bisplit explain [--json | --stream | --dot [--block K]] [FILE]\n";

constexpr const char* bisplit_details =
    "Reads one instance (FILE, - or none for standard input) and shows its\n"
    "answer with a certificate: the fewest blocks, each with a two-colouring of\n"
    "its vertices, and for every cut an odd closed walk over the finished block\n"
    "and the cut edge, which forces that cut; a loop leaves no split at all.\n"
    "\n"
    "  --json       the certificate as one JSON object, for `bisplit check`\n"
    "  --stream     the certificate as JSON lines, read as it comes: a line for\n"
    "               each block the moment the edge that cuts it is read, and\n"
    "               the answer when the input ends; memory by n, not by m\n"
    "  --dot        the blocks, or the loops, as a Graphviz graph (dot -Tsvg);\n"
    "               at most 2000 edges are drawn, so beyond that:\n"
    "  --block K    draw only block K and the cut that ends it\n"
    "\n"
    "Exit status: 0 explained (a loop too: the instance is fine, it has no\n"
    "split); 1 input that is not an instance (one line on standard error);\n"
    "2 bad arguments or a file that cannot be read.\n"
    "\n"
    "Example:\n"
    "  printf '3 6\\n1 2\\n2 3\\n3 1\\n1 2\\n2 3\\n3 1\\n' > two_triangles.txt\n"
    "  bisplit explain --json two_triangles.txt > blocks.json\n"
    "  bisplit check two_triangles.txt blocks.json\n"
    "See bisplit-explain(1).\n";

constexpr std::size_t drawable_edges = 2000;

using certified::bisplit::Block;
using certified::bisplit::Split;
using certified::bisplit::Walk;
using tooling::plural;
using tooling::shown_blocks;
using tooling::shown_items;
using tooling::Text;
using tooling::write_rest;

// (u, v), both 0-based: the instance's edges as the reader gives them.
using Edge = bisplit::Edge;

void write_bisplit_text(Text& out, std::int32_t n, const std::vector<Edge>& edges, const Split& split) {
  const auto edge_text = [&](std::int32_t e) {
    const Edge& edge = edges[static_cast<std::size_t>(e)];
    return "edge " + std::to_string(e + 1) + " (" + std::to_string(edge.first + 1) + " " +
           std::to_string(edge.second + 1) + ")";
  };
  out << "bisplit: " << n << (n == 1 ? " vertex, " : " vertices, ") << edges.size() << " edge"
      << plural(static_cast<std::int64_t>(edges.size()))
      << '\n';
  if (!split.loops.empty()) {
    out << "answer: none (no split exists: a loop, u = u, lies in no bipartite block)\n"
        << split.loops.size() << " loop" << plural(static_cast<std::int64_t>(split.loops.size())) << ':';
    for (std::size_t i = 0; i < std::min(split.loops.size(), shown_items); ++i)
      out << (i ? ", " : " ") << edge_text(split.loops[i]);
    write_rest(out, split.loops.size(), shown_items, "loops");
    out << '\n';
    return;
  }
  if (edges.empty()) {
    out << "answer: 0 blocks (no edges)\n";
    return;
  }
  const std::size_t blocks = split.blocks.size();
  out << "answer: " << blocks << " block" << plural(static_cast<std::int64_t>(blocks)) << ", the fewest\n";
  if (blocks > 1)
    out << "each cut is forced: the edges from the first of its block to the cut edge hold an odd cycle,\n"
           "and these ranges do not overlap, so every split needs at least "
        << blocks - 1 << " cut" << plural(static_cast<std::int64_t>(blocks - 1)) << '\n';
  for (std::size_t b = 0; b < std::min(blocks, shown_blocks); ++b) {
    const Block& block = split.blocks[b];
    const std::size_t coloured = block.colouring_end - block.colouring_begin;
    out << "block " << b + 1 << ": edges " << block.first + 1 << ".." << block.last + 1 << ", " << coloured
        << " vertices coloured";
    for (std::size_t i = 0; i < std::min(coloured, shown_items); ++i) {
      const std::size_t at = block.colouring_begin + i;
      out << ' ' << split.coloured[at] + 1 << ':' << static_cast<int>(split.colour[at]);
    }
    write_rest(out, coloured, shown_items, "vertices");
    out << '\n';
    if (b + 1 == blocks) break;
    const Walk walk = split.cut_walks[b];
    const std::size_t k = walk.k;
    out << "  cut at " << edge_text(split.blocks[b + 1].first) << ": odd cycle of " << k << " edges,";
    for (std::size_t i = 0; i < std::min(k, shown_items); ++i) out << (i ? " - " : " ") << walk.vertices[i] + 1;
    if (k <= shown_items)
      out << " - " << walk.vertices[0] + 1;
    else
      write_rest(out, k, shown_items, "vertices");
    out << ", edges";
    for (std::size_t i = 0; i < std::min(k, shown_items); ++i) out << (i ? ", " : " ") << walk.edges[i] + 1;
    write_rest(out, k, shown_items, "edges");
    out << '\n';
  }
  if (blocks > shown_blocks)
    out << "... (" << blocks - shown_blocks << " more blocks; --json lists them all)\n";
}

// One cluster per block; vertex nodes are per block ("b2v7" is vertex 7 in
// block 2), since a vertex can take another colour in the next block.
void write_bisplit_dot(Text& out, std::int32_t n, const std::vector<Edge>& edges, const Split& split,
                       std::optional<std::int64_t> only_block) {
  const auto node = [](std::size_t b, std::int32_t x) { return "b" + std::to_string(b + 1) + "v" + std::to_string(x + 1); };
  out << "graph bisplit {\n"
      << "  labelloc=t;\n  fontname=\"Helvetica\";\n"
      << "  node [shape=circle, style=filled, fontname=\"Helvetica\", fontsize=11, width=0.3];\n"
      << "  edge [fontname=\"Helvetica\", fontsize=10];\n";
  if (!split.loops.empty()) {
    const auto loops = static_cast<std::int64_t>(split.loops.size());
    out << "  label=\"no split: " << loops << " loop" << plural(loops) << " (u = u) " << (loops == 1 ? "lies" : "lie")
        << " in no bipartite block\";\n";
    std::vector<std::int32_t> drawn;
    for (const std::int32_t e : split.loops) {
      const std::int32_t x = edges[static_cast<std::size_t>(e)].first;
      if (std::find(drawn.begin(), drawn.end(), x) == drawn.end()) {
        drawn.push_back(x);
        out << "  v" << x + 1 << " [label=\"" << x + 1 << "\", fillcolor=\"#eeeeee\"];\n";
      }
      out << "  v" << x + 1 << " -- v" << x + 1 << " [label=\"" << e + 1 << "\", color=\"#d62728\", penwidth=2.5];\n";
    }
    out << "}\n";
    return;
  }
  const std::size_t blocks = split.blocks.size();
  out << "  label=\"" << blocks << " block" << plural(static_cast<std::int64_t>(blocks)) << " (n = " << n
      << ", m = " << edges.size()
      << ")\\nfill: the two colour sides of a block; red: the odd cycle that forces a cut, dashed: the cut edge\";\n";
  for (std::size_t b = 0; b < blocks; ++b) {
    if (only_block && static_cast<std::size_t>(*only_block - 1) != b) continue;
    const Block& block = split.blocks[b];
    out << "  subgraph cluster_" << b + 1 << " {\n    label=\"block " << b + 1 << " of " << blocks << ": edges " << block.first + 1
        << ".." << block.last + 1 << "\";\n    color=\"#888888\";\n";
    for (std::size_t i = block.colouring_begin; i < block.colouring_end; ++i)
      out << "    " << node(b, split.coloured[i]) << " [label=\"" << split.coloured[i] + 1 << "\", fillcolor=\""
          << (split.colour[i] ? "#fdd0a2" : "#9ecae1") << "\"];\n";
    std::vector<std::int32_t> on_cycle;
    if (b + 1 < blocks) {
      const Walk walk = split.cut_walks[b];
      on_cycle.assign(walk.edges, walk.edges + walk.k);
      std::sort(on_cycle.begin(), on_cycle.end());
    }
    for (std::int32_t e = block.first; e <= block.last; ++e) {
      const Edge& edge = edges[static_cast<std::size_t>(e)];
      out << "    " << node(b, edge.first) << " -- " << node(b, edge.second) << " [label=\"" << e + 1 << '"';
      if (std::binary_search(on_cycle.begin(), on_cycle.end(), e)) out << ", color=\"#d62728\", penwidth=2.5";
      out << "];\n";
    }
    if (b + 1 < blocks) {
      const std::int32_t cut = split.blocks[b + 1].first;
      const Edge& edge = edges[static_cast<std::size_t>(cut)];
      // dot sets an edge's label against the edge itself, so that the dashed
      // line ran through the cut's number; a padded cell holds it clear.
      out << "    " << node(b, edge.first) << " -- " << node(b, edge.second)
          << " [label=<<table border=\"0\" cellpadding=\"4\"><tr><td>" << cut + 1
          << " (cut)</td></tr></table>>, color=\"#d62728\", fontcolor=\"#d62728\", style=dashed, penwidth=2.5];\n";
    }
    out << "  }\n";
  }
  out << "}\n";
}

enum class Format { text, json, stream, dot };

struct Request {
  Format format = Format::text;
  std::optional<std::int64_t> block;
  std::optional<std::string> file;
};

// A drawing with more than drawable_edges edges is refused: what is drawn is
// the loops of an instance that has them, block K with --block K, or else
// every block. Too large is a finding about the instance, status 1 with the
// message alone, since the arguments were fine; a block K that the instance
// does not have is a bad argument, status 2 with the usage.
void require_drawable(const std::vector<Edge>& edges, const Split& split, std::optional<std::int64_t> block) {
  const std::size_t blocks = split.blocks.size();
  const auto too_large = [](const std::string& message) { platform::fail("%s", message.c_str()); };
  if (block) {
    if (blocks == 0 || static_cast<std::uint64_t>(*block) > blocks)
      throw tooling::UsageError("--block " + std::to_string(*block) + ": the instance has " + std::to_string(blocks) +
                                " block" + plural(static_cast<std::int64_t>(blocks)));
    const Block& asked = split.blocks[static_cast<std::size_t>(*block - 1)];
    const auto size = static_cast<std::size_t>(asked.last - asked.first) + 1;
    if (size > drawable_edges)
      too_large("--block " + std::to_string(*block) + ": block " + std::to_string(*block) + " of " +
                std::to_string(blocks) + " has " + std::to_string(size) + " edges, too many to draw (at most " +
                std::to_string(drawable_edges) + ")");
    return;
  }
  if (!split.loops.empty()) {
    if (split.loops.size() > drawable_edges)
      too_large(std::to_string(split.loops.size()) + " loops are too many to draw (at most " +
                std::to_string(drawable_edges) + ")");
    return;
  }
  if (edges.size() <= drawable_edges) return;
  if (blocks == 1)
    too_large(std::to_string(edges.size()) + " edges are too many to draw (at most " + std::to_string(drawable_edges) +
              "), and they are all one block");
  too_large(std::to_string(edges.size()) + " edges are too many to draw at once (at most " +
            std::to_string(drawable_edges) + "); choose one of the " + std::to_string(blocks) +
            " blocks with --block K");
}

// Whether --json splits the edges as they are read rather than after: when
// the splitter's tables, sized by n and the announced m, are sure to be
// what the instance needs. A regular file bounds the edges it can hold (two
// tokens and two separators an edge, but for the last one's): one that
// cannot hold m edges ends in "input ended" unless it grows meanwhile, so it
// is read first, as from a pipe with a large n, whose tables would
// otherwise be set up before a single edge shows that they are needed.
bool json_as_read(const platform::TokenReader& in, const bisplit::Counts<std::int32_t>& counts) {
  const std::optional<std::uint64_t> left = in.bytes_left();
  if (!left) return counts.n <= std::int32_t{1} << 24;
  return static_cast<std::uint64_t>(counts.m) <= (*left + 1) / 4;
}

void explain_bisplit(platform::TokenReader& in, const Request& request, Text& out) {
  const auto counts = bisplit::read_counts<std::int32_t>(in);
  bisplit::reject_negative_counts(counts);
  if (request.format == Format::stream) {
    tooling::stream_bisplit(in, counts, out);
    return;
  }
  if (request.format == Format::json) {
    // Many blocks are split and written in pieces on several threads; few
    // are split as the edges are read, none held.
    const unsigned threads = tooling::threads_for_pieces();
    const auto sink = [&out](const char* bytes, std::size_t size) { out.write(bytes, size); };
    if (json_as_read(in, counts)) {
      // Room for the colourings ahead only where a file holds the m edges; a
      // pipe's lists grow with what comes.
      const bool counted = in.bytes_left().has_value();
      certified::bisplit::CertificateInPieces certificate(counts.n, static_cast<std::uint64_t>(counts.m), threads,
                                                           counted ? static_cast<std::size_t>(counts.m) : 0);
      bisplit::read_edges_as_they_come(in, counts, [&](const Edge* edges, std::size_t count, bool) {
        certificate.push(edges, count);
      });
      certificate.write(sink);
      return;
    }
    const std::vector<Edge> edges = bisplit::read_edges_lowered(in, counts);
    certified::bisplit::write_certificate_in_pieces(counts.n, edges.data(), edges.size(), threads, sink);
    return;
  }
  const std::vector<Edge> edges = tooling::read_edges_in_pieces(in, counts);

  const Split split = certified::bisplit::split_of(counts.n, edges);
  switch (request.format) {
    case Format::text: write_bisplit_text(out, counts.n, edges, split); break;
    case Format::json:
    case Format::stream: break;  // written above
    case Format::dot:
      require_drawable(edges, split, request.block);
      write_bisplit_dot(out, counts.n, edges, split, request.block);
      break;
  }
}

Request parse_request(const tooling::Invocation& invocation) {
  Request request;
  bool json = false, stream = false, dot = false;
  for (const auto& [name, value] : invocation.options()) {
    if (name == "json") json = true;
    else if (name == "stream") stream = true;
    else if (name == "dot") dot = true;
    else request.block = tooling::parse_integer(value, "--block", 1, std::numeric_limits<std::int32_t>::max());
  }
  request.file = tooling::instance_file(invocation.operands());
  if (json && dot) throw tooling::UsageError("--json and --dot exclude each other");
  if (stream && (json || dot)) throw tooling::UsageError(std::string(json ? "--json" : "--dot") + " and --stream exclude each other");
  if (request.block && !dot) throw tooling::UsageError("--block needs --dot");
  request.format = json ? Format::json : stream ? Format::stream : dot ? Format::dot : Format::text;
  return request;
}

// What the body needs, run on the platform's own stack. The error of a file
// that cannot be opened, or of a block that the instance does not have (a
// UsageError), is a std::runtime_error, which run_on_own_stack leaves for
// run_command to report with status 2.
struct Run {
  const Request* request = nullptr;
};
Run the_run;

void explain_instance() {
  const Request& request = *the_run.request;
  std::optional<platform::TokenReader> in;
  tooling::open_instance(in, request.file);
  Text out;
  explain_bisplit(*in, request, out);
  out.finish();
}

int explain(const tooling::Invocation& invocation) {
  const Request request = parse_request(invocation);
  the_run.request = &request;
  // As the solvers run: a stack of its own whatever the caller's limit, and
  // every failed allocation "out of memory", status 1.
  const int status = tooling::run_on_own_stack(invocation.program(), explain_instance);
  the_run.request = nullptr;  // the request ends with this call
  return status;
}

}  // namespace

tooling::Subcommand tooling::bisplit_explain_subcommand() {
  return {"explain", "show the answer of an instance with a certificate", bisplit_usage, bisplit_details,
          {{"json", false, 0}, {"stream", false, 0}, {"dot", false, 0}, {"block", true, 0}}, explain};
}
