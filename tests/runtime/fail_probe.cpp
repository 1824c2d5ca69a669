// fail_probe: fails with a hook set that itself meets a second fault, the
// way a program that writes on several threads can: in the hook itself
// (MODE inside) or in a thread the hook waits for (MODE beside). The run
// must end with one line and status 1, never wait for ever.
//
// Usage: fail_probe inside|beside

#include <cstring>
#include <thread>

#include "solver_run.hpp"

namespace {

bool beside = false;

void hook() {
  if (!beside) platform::fail("a fault inside the hook");
  std::thread writer([] { platform::fail("a fault in a thread the hook waits for"); });
  writer.join();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  beside = std::strcmp(argv[1], "beside") == 0;
  platform::set_program_name("fail_probe");
  platform::set_before_fail(hook);
  platform::fail("the first fault");
}
