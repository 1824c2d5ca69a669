// The run of a solver: the program name and the one-line error exit, the
// standard descriptors held open when they were closed at start, the deep
// stack with its guard and the handler that turns an overflow into a message,
// and the command line every solver shares. Under AddressSanitizer, new and
// delete go through malloc and free so that exhausted memory still ends in
// the program's own exit.
#include "solver_run.hpp"

#include "address_sanitizer.hpp"
#include "command_line.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#ifndef SOLVER_STACK_BYTES
#define SOLVER_STACK_BYTES (std::size_t{256} << 20)
#endif
#if !defined(SUITE_VERSION) || !defined(SUITE_PACKAGE)
#error "SUITE_VERSION and SUITE_PACKAGE must name the suite's version and package"
#endif

#ifdef PLATFORM_UNDER_ASAN
// A failed allocation must reach the program's own out-of-memory exit, as in
// every other build, not end in the sanitizer's report. The sanitizer's
// allocator may return null, but its operator new still reports and aborts,
// so new and delete go through malloc and free, which it checks all the same.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

void* operator new(std::size_t size) {
  for (;;) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#endif

namespace platform {
namespace {

// What fail calls before its message (set_before_fail).
std::atomic<void (*)()> before_fail{nullptr};
const char* program_name = "solver";
void (*solver_body)() = nullptr;

// Standard descriptors that were closed at start. Each is held open on
// /dev/null so that no file the run opens can take its number; reading or
// writing through it still fails, as it would have.
bool stdin_was_closed = false;
bool stdout_was_closed = false;

// False when some of it could not be written.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool write_text(int fd, const char* text) { return write_all(fd, text, std::strlen(text)); }

[[noreturn]] void out_of_memory() { fail("out of memory"); }

// The end of every solver's usage text.
constexpr const char* exit_statuses =
    "\n"
    "Exit status: 0 answered; 1 input it cannot answer (one line on standard\n"
    "error, nothing on standard output, also for a read error, an answer or\n"
    "a help that cannot be written and exhausted memory); 2 an argument other\n"
    "than -h, --help and --version.\n";

void hold_closed_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) continue;
    if (fd == 0) stdin_was_closed = true;
    if (fd == 1) stdout_was_closed = true;
  }
}

// The deep stack: a mapping of its own with an inaccessible guard region at
// its low end. A recursion that runs into the guard faults there; the handler,
// on an alternate stack of its own, ends the run with a message prepared
// beforehand (a handler may only write and exit).
struct DeepStack {
  char* base = nullptr;  // the guard's first byte
  std::size_t guard = 0;
  std::size_t usable = 0;
};

DeepStack deep_stack;
char overflow_message[160];
std::size_t overflow_message_length = 0;
struct sigaction previous_segv_action;

constexpr std::size_t guard_bytes = std::size_t{1} << 16;
constexpr std::size_t smallest_stack = std::size_t{1} << 18;
constexpr std::size_t shallow_stack_under_limit = std::size_t{8} << 20;

bool in_guard(const void* address) {
  const auto* byte = static_cast<const char*>(address);
  return byte >= deep_stack.base && byte < deep_stack.base + deep_stack.guard;
}

void on_segv(int signal, siginfo_t* info, void* context) {
  if (in_guard(info->si_addr)) {
    write_all(STDERR_FILENO, overflow_message, overflow_message_length);
    ::_exit(1);
  }
  // Not the stack: a fault like any other, for whoever handled it before
  // (the default, or a sanitizer's report) once the instruction runs again.
  (void)signal;
  (void)context;
  ::sigaction(SIGSEGV, &previous_segv_action, nullptr);
}

// What this process already uses, from /proc/self/statm: its whole address
// space and its data (the private writable mappings that a data limit
// counts, the stack among them); zeros if that cannot be read.
struct InUse {
  std::size_t space = 0, data = 0;
};
InUse memory_in_use() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[128] = {};
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return {};
  // size resident shared text lib data dt, in pages
  unsigned long long fields[7] = {};
  char* at = text;
  for (unsigned long long& field : fields) field = std::strtoull(at, &at, 10);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return {static_cast<std::size_t>(fields[0]) * page, static_cast<std::size_t>(fields[5]) * page};
}

// The memory left under the address-space limit (RLIMIT_AS) and the data
// limit (RLIMIT_DATA, which counts every private writable mapping, the deep
// stack's too), the smaller where both are set; nullopt under neither.
std::optional<std::size_t> memory_limit_room() {
  std::optional<std::size_t> room;
  std::optional<InUse> in_use;  // read only under a limit
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
    if (!in_use) in_use = memory_in_use();
    const std::size_t used = resource == RLIMIT_AS ? in_use->space : in_use->data;
    const auto cap = static_cast<std::size_t>(limit.rlim_cur);
    const std::size_t left = cap > used ? cap - used : 0;
    room = room ? std::min(*room, left) : left;
  }
  return room;
}

// The full size without a memory limit. Under one, half of what the limit
// leaves: the other half stays for the tables, which are as large as the
// recursion they feed in the solvers that recurse deeply. A shallow
// recursion needs far less than that.
std::size_t stack_size_to_reserve(Recursion recursion, std::optional<std::size_t> room) {
  if (!room) return SOLVER_STACK_BYTES;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t half = (*room / 2) / page * page;
  const std::size_t wanted = recursion == Recursion::deep ? SOLVER_STACK_BYTES : shallow_stack_under_limit;
  return std::max(smallest_stack, std::min<std::size_t>(wanted, half));
}

void reserve_deep_stack(Recursion recursion, std::optional<std::size_t> room) {
  const std::size_t usable = stack_size_to_reserve(recursion, room);
  void* region = ::mmap(nullptr, guard_bytes + usable, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
  if (region == MAP_FAILED) out_of_memory();
  deep_stack.base = static_cast<char*>(region);
  deep_stack.guard = guard_bytes;
  deep_stack.usable = usable;
  if (::mprotect(deep_stack.base, guard_bytes, PROT_NONE) != 0) out_of_memory();

  const int length = std::snprintf(overflow_message, sizeof overflow_message,
                                   "%s: out of memory: the recursion outgrew its stack of %zu KiB\n", program_name,
                                   usable >> 10);
  overflow_message_length = length > 0 ? std::min(static_cast<std::size_t>(length), sizeof overflow_message - 1) : 0;
}

void* run_body(void*) {
  // The handler needs a stack of its own: the faulting one is full. A
  // sanitizer runtime may have given the thread one already, and owns it.
  static char alternate[std::size_t{64} << 10];
  stack_t current{};
  bool ready = ::sigaltstack(nullptr, &current) == 0;
  if (ready && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t handler_stack{};
    handler_stack.ss_sp = alternate;
    handler_stack.ss_size = sizeof alternate;
    ready = ::sigaltstack(&handler_stack, nullptr) == 0;
  }
  struct sigaction action {};
  action.sa_sigaction = on_segv;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  if (!ready || ::sigaction(SIGSEGV, &action, &previous_segv_action) != 0)
    fail("cannot set up the stack overflow handler: %s", std::strerror(errno));

  try {
    solver_body();
  } catch (const std::bad_alloc&) {
    out_of_memory();
  } catch (const std::exception& error) {
    fail("%s", error.what());
  }
  return nullptr;
}

}  // namespace

void set_before_fail(void (*hook)()) { before_fail.store(hook); }

void set_program_name(const char* program) { program_name = program; }

bool standard_input_was_closed() { return stdin_was_closed; }

void announce_terminal_input(int fd, const char* what) {
  if (::isatty(fd) != 1) return;
  write_text(STDERR_FILENO,
             (std::string(program_name) + ": reading " + what + " from the terminal; end it with Ctrl-D\n").c_str());
}

void fail(const char* format, ...) {
  // One line whichever thread fails first: a program that works on several
  // threads may have two fail at once (two allocations refused), and the
  // later one waits for the exit that the first one makes. But while the
  // first one's hook runs, a fault within the hook itself (out of memory)
  // or in a thread the hook waits for (a writer that cannot write) cannot
  // be waited for: the first such fault ends the run with its own line.
  static std::atomic_flag failing = ATOMIC_FLAG_INIT;
  static std::atomic<bool> hooking{false};
  static std::atomic_flag during_hook = ATOMIC_FLAG_INIT;
  if (failing.test_and_set()) {
    while (!hooking.load() || during_hook.test_and_set()) ::usleep(1000);
  } else if (void (*const hook)() = before_fail.exchange(nullptr)) {
    // Taken, so that the hook is never called twice.
    hooking.store(true);
    hook();
    // A fault met while the hook ran may be writing its line: that one is
    // the run's, and the exit it makes is waited for. Otherwise the gate
    // stays closed to any fault after it.
    while (during_hook.test_and_set()) ::usleep(1000);
  }
  char line[512];
  int length = std::snprintf(line, sizeof line, "%s: ", program_name);
  va_list args;
  va_start(args, format);
  const int body = std::vsnprintf(line + length, sizeof line - static_cast<std::size_t>(length), format, args);
  va_end(args);
  if (body > 0) length += body;
  if (length > static_cast<int>(sizeof line) - 2) length = static_cast<int>(sizeof line) - 2;
  line[length++] = '\n';
  write_all(STDERR_FILENO, line, static_cast<std::size_t>(length));
  // _exit, not exit: buffered standard output must not reach the caller.
  ::_exit(1);
}

int run_solver(int argc, char** argv, const char* program, const char* usage, void (*body)(),
               Recursion recursion) {
  // The usual run, with no arguments, leaves the option parser's code unread.
  program_name = program;
  if (argc <= 1) {
    announce_terminal_input(STDIN_FILENO, "the instance");
    return run_program(program, body, recursion);
  }
  enum : std::size_t { help, version };
  static const std::vector<command_line::Option> options{command_line::help_option, command_line::version_option};
  const command_line::Parsed parsed = command_line::parse(argc, argv, options);
  std::string complaint = parsed.error;
  if (complaint.empty() && !parsed.operands.empty()) {
    const std::string& operand = parsed.operands.front();
    complaint = "unexpected argument \"" + operand.substr(0, 400) + "\"";
    // Most filters take a file as an argument; a solver reads standard
    // input alone, so the message says how to give it the file.
    struct stat status {};
    if (::stat(operand.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
      complaint += "; the instance comes on standard input: " + std::string(program) + " < " + operand;
  }
  if (!complaint.empty()) {
    // One line of complaint and one of where to look, as coreutils have it:
    // the whole usage would bury the line that matters.
    write_text(STDERR_FILENO, (std::string(program) + ": " + complaint + "\n").c_str());
    write_text(STDERR_FILENO, (std::string("Try '") + program + " --help' for more information.\n").c_str());
    return 2;
  }
  if (parsed.options.empty()) {
    announce_terminal_input(STDIN_FILENO, "the instance");
    return run_program(program, body, recursion);
  }
  // The first of --help and --version wins, as in the tools. Text that never
  // arrived is no success, as for the answer and for every tool.
  const std::string text = parsed.options.front().option == help
                               ? std::string(usage) + exit_statuses
                               : std::string(program) + " (" SUITE_PACKAGE ") " SUITE_VERSION "\n";
  if (!write_text(STDOUT_FILENO, text.c_str())) {
    write_text(STDERR_FILENO, (std::string(program) + ": cannot write standard output\n").c_str());
    return 1;
  }
  return 0;
}

int run_program(const char* program, void (*body)(), Recursion recursion) {
  program_name = program;
  solver_body = body;
  hold_closed_descriptors();
  std::set_new_handler(out_of_memory);
  // Under an address-space or a data limit, one allocation arena: a
  // thread's own arena reserves 64 MiB of address space up front, which the
  // limit cannot spare. Without one the default stays; the main arena's
  // trimming of its top costs the solvers that free and take storage block
  // by block.
  const std::optional<std::size_t> room = memory_limit_room();
  if (room) ::mallopt(M_ARENA_MAX, 1);

  reserve_deep_stack(recursion, room);
  pthread_attr_t attributes;
  pthread_t solver;
  if (pthread_attr_init(&attributes) != 0 ||
      pthread_attr_setstack(&attributes, deep_stack.base + deep_stack.guard, deep_stack.usable) != 0 ||
      pthread_create(&solver, &attributes, run_body, nullptr) != 0) {
    out_of_memory();  // the only way these fail on a valid stack is lack of memory
  }
  pthread_join(solver, nullptr);
  pthread_attr_destroy(&attributes);

  std::cout.flush();
  if (!std::cout || stdout_was_closed) fail("cannot write the answer to standard output");
  return 0;
}

}  // namespace platform
