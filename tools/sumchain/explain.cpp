// explain: the answer of one instance together with the evidence for it.
//
//   sumchain explain [--json] [FILE]
//
// The instance is read as the solvers read it, with their messages
// ("sumchain explain: value 2: \"x\" is not a 64-bit integer", exit 1). `--json`
// writes the certificate that `check` verifies without trusting this program.
// The chain itself is certified::sumchain::longest_chain's
// (certified/sumchain/chain.hpp); here are the arguments, the reading and the
// writing.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "certified/sumchain/certificate_json.hpp"
#include "certified/sumchain/chain.hpp"
#include "cli.hpp"
#include "input_files.hpp"
#include "solver_run.hpp"
#include "text_output.hpp"
#include "token_reader.hpp"
#include "value_input.hpp"
#include "value_pieces.hpp"

namespace {

constexpr const char* sumchain_usage = "usage: sumchain explain [--json] [FILE]\n";

constexpr const char* sumchain_details =
    "Reads one instance (FILE, - or none for standard input) and shows its\n"
    "answer with a certificate: the greatest chain length and one chain that\n"
    "has it.\n"
    "\n"
    "  --json       the certificate as one JSON object, for `sumchain check`\n"
    "\n"
    "Exit status: 0 explained; 1 input that is not an instance (one line on\n"
    "standard error); 2 bad arguments or a file that cannot be read.\n"
    "\n"
    "Example:\n"
    "  printf '5 3 4\\n1 2 3 1 2\\n' > values.txt\n"
    "  sumchain explain --json values.txt > chain.json\n"
    "  sumchain check --optimal values.txt chain.json\n"
    "See sumchain-explain(1).\n";

using tooling::plural;
using tooling::shown_blocks;
using tooling::shown_items;
using tooling::Text;
using tooling::write_rest;

enum class Format { text, json };

struct Request {
  Format format = Format::text;
  std::optional<std::string> file;
};

// Positions (1-based) that sumchain_window tests for element p: the leading
// window 1..min(p - 1, 499) and the trailing window max(1, p - 499)..p - 1.
bool window_sees(std::int64_t earlier, std::int64_t p) {
  return earlier <= std::min<std::int64_t>(p - 1, 499) || earlier >= std::max<std::int64_t>(1, p - 499);
}

constexpr std::int32_t window_exact_below = 1000;

void write_sumchain_text(Text& out, const sumchain::Header<std::int32_t>& header,
                         const std::vector<std::int64_t>& values, const std::vector<std::int32_t>& chain) {
  out << "sumchain: " << header.n << " value" << plural(header.n) << ", L = " << header.L << ", R = " << header.R
      << '\n';
  if (chain.empty()) {
    out << "answer: 0 (no values)\n";
    return;
  }
  out << "answer: " << chain.size() << ", the greatest chain length; one chain that has it:\n";
  const auto value_at = [&](std::int32_t p) { return values[static_cast<std::size_t>(p)]; };
  const std::size_t shown = std::min(chain.size(), shown_blocks);
  for (std::size_t i = 0; i < shown; ++i) {
    out << "  position " << chain[i] + 1 << ", value " << value_at(chain[i]);
    if (i > 0) {
      __extension__ using Wide = __int128;
      const Wide sum = Wide{value_at(chain[i - 1])} + value_at(chain[i]);
      // A sum beyond 64 bits cannot lie in [L, R]; every step's sum fits.
      out << ", sum with the one before " << static_cast<std::int64_t>(sum);
    }
    out << '\n';
  }
  if (chain.size() > shown) out << "  ... (" << chain.size() - shown << " more positions; --json lists them all)\n";

  if (header.n < window_exact_below) return;
  std::vector<std::size_t> unseen;
  for (std::size_t i = 1; i < chain.size(); ++i)
    if (!window_sees(chain[i - 1] + 1, chain[i] + 1)) unseen.push_back(i);
  if (unseen.empty()) {
    out << "sumchain_window (exact only for n <= 999) sees every step of this chain\n";
    return;
  }
  out << "sumchain_window (exact only for n <= 999) may print less: " << unseen.size() << " step"
      << plural(static_cast<std::int64_t>(unseen.size())) << " of this chain lie"
      << (unseen.size() == 1 ? "s" : "") << " outside its windows:";
  for (std::size_t i = 0; i < std::min(unseen.size(), shown_items); ++i) {
    const std::size_t step = unseen[i];
    out << (i ? "," : "") << " position " << chain[step - 1] + 1 << " to " << chain[step] + 1;
  }
  write_rest(out, unseen.size(), shown_items, "steps");
  out << '\n';
}

void explain_sumchain(platform::TokenReader& in, const Request& request, Text& out) {
  const auto header = sumchain::read_header<std::int32_t>(in);
  if (header.n < 0) platform::fail("n is negative (%d)", header.n);
  const auto values = tooling::read_values_in_pieces(in, header, 0);
  const auto chain = certified::sumchain::longest_chain(header.L, header.R, values);
  if (request.format == Format::text) {
    write_sumchain_text(out, header, values, chain);
    return;
  }
  certified::sumchain::write_certificate(out, header.n, header.L, header.R, chain.data(), chain.size());
}

Request parse_request(const tooling::Invocation& invocation) {
  Request request;
  request.file = tooling::instance_file(invocation.operands());
  request.format = invocation.has("json") ? Format::json : Format::text;
  return request;
}

// What the body needs, run on the platform's own stack. The error of a file
// that cannot be opened is a std::runtime_error, which run_on_own_stack
// leaves for run_command to report with status 2.
struct Run {
  const Request* request = nullptr;
};
Run the_run;

void explain_instance() {
  const Request& request = *the_run.request;
  std::optional<platform::TokenReader> in;
  tooling::open_instance(in, request.file);
  Text out;
  explain_sumchain(*in, request, out);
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

tooling::Subcommand tooling::sumchain_explain_subcommand() {
  return {"explain", "show the answer of an instance with a certificate", sumchain_usage, sumchain_details,
          {{"json", false, 0}}, explain};
}
