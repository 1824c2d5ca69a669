// run_on_own_stack: the run of explain and check, as the solvers run.
#include <exception>
#include <stdexcept>
#include <string>

#include "cli.hpp"
#include "solver_run.hpp"

namespace tooling {
namespace {

// What the run needs, on the platform's own stack, and the error it leaves
// for run_command: a file that cannot be opened or read.
struct Run {
  void (*body)() = nullptr;
  std::exception_ptr deferred;
};
Run the_run;

void body_keeping_read_errors() {
  try {
    the_run.body();
  } catch (const std::runtime_error&) {
    the_run.deferred = std::current_exception();
  }
}

}  // namespace

int run_on_own_stack(const std::string& program, void (*body)()) {
  the_run.body = body;
  the_run.deferred = nullptr;
  const int status = platform::run_program(program.c_str(), body_keeping_read_errors, platform::Recursion::shallow);
  if (the_run.deferred) std::rethrow_exception(the_run.deferred);
  return status;
}

}  // namespace tooling
