// sumchain check: verifies a certificate of `sumchain explain --json` against
// its instance.
//
//   sumchain check [--optimal] INSTANCE CERTIFICATE
//
// Trusts no solver and none of explain's code: it reads the instance as the
// solvers do and the certificate with the library's own verifier
// (certified/sumchain/verify.hpp), which has its own longest-chain method.
// Prints "valid: ..." and exits 0, or names the first violation on standard
// error and exits 1; 2 for bad arguments or a file that cannot be read.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "certified/json/certificate_reader.hpp"
#include "certified/sumchain/verify.hpp"
#include "cli.hpp"
#include "input_files.hpp"
#include "solver_run.hpp"
#include "token_reader.hpp"
#include "value_input.hpp"

namespace tooling {
namespace {

constexpr const char* usage = "usage: sumchain check [--optimal] INSTANCE CERTIFICATE\n";

constexpr const char* details =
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
    "  printf '5 3 4\\n1 2 3 1 2\\n' > values.txt\n"
    "  sumchain explain --json values.txt > chain.json\n"
    "  sumchain check --optimal values.txt chain.json\n"
    "  # valid: a chain of length 4, the greatest\n"
    "See sumchain-check(1).\n";

// What the body needs on the platform's own stack.
struct Run {
  const Invocation* invocation = nullptr;
};
Run the_run;

void judge() {
  const Invocation& invocation = *the_run.invocation;
  const std::vector<std::string>& files = invocation.operands();
  const std::string instance_name = source_name(files[0]);
  std::optional<platform::TokenReader> in;
  certified::json::CertificateStream certificate(open_check_files(files, instance_name, in),
                                                 source_name(files[1]));

  const auto header = sumchain::read_header<std::int32_t>(*in);
  if (header.n < 0) platform::fail("n is negative (%d)", header.n);
  const auto values = sumchain::read_values(*in, header, 0);
  const certified::sumchain::Certificate c =
      certified::sumchain::read_certificate(certificate, header.n, header.L, header.R, values);
  const certified::sumchain::Verdict verdict =
      certified::sumchain::verify(header.L, header.R, values, c, invocation.has("optimal"));
  if (verdict.greatest)
    std::printf("valid: a chain of length %lld, the greatest\n", static_cast<long long>(verdict.length));
  else
    std::printf("valid: a chain of length %lld (not checked to be the greatest; --optimal checks that)\n",
                static_cast<long long>(verdict.length));
  if (std::fflush(stdout) != 0) platform::fail("cannot write standard output");
}

int check(const Invocation& invocation) {
  require_instance_and_certificate(invocation.operands());
  the_run.invocation = &invocation;
  // As the solvers run: a stack of its own whatever the caller's limit, and
  // every failed allocation "out of memory", status 1.
  return run_on_own_stack(invocation.program(), judge);
}

}  // namespace

Subcommand sumchain_check_subcommand() {
  return {"check", "verify a certificate on its own", usage, details, {{"optimal", false, 0}}, check};
}

}  // namespace tooling
