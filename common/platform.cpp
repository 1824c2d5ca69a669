/*
 * Runs a solver's body on a thread with its own large stack and turns failures into one line on
 * standard error and exit status 1. run_solver stores the name and body in globals before creating
 * the thread, because run_body and fail read them there.
 */
#include "platform.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>

#ifndef SOLVER_STACK_BYTES
#define SOLVER_STACK_BYTES (std::size_t{256} << 20)
#endif

namespace platform {
namespace {

const char* program_name = "solver";
void (*solver_body)() = nullptr;

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

[[noreturn]] void out_of_memory() { fail("out of memory"); }

// An exception leaving a thread's start function would terminate the process, so both handlers end
// in fail instead.
void* run_body(void*) {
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

void fail(const char* format, ...) {
  char line[512];
  int length = std::snprintf(line, sizeof line, "%s: ", program_name);
  va_list args;
  va_start(args, format);
  const int body = std::vsnprintf(line + length, sizeof line - static_cast<std::size_t>(length), format, args);
  va_end(args);
  if (body > 0) length += body;
  // vsnprintf returns the untruncated length, so a 600-byte message is cut to 510 here, leaving
  // room for the line feed.
  if (length > static_cast<int>(sizeof line) - 2) length = static_cast<int>(sizeof line) - 2;
  line[length++] = '\n';
  write_all(STDERR_FILENO, line, static_cast<std::size_t>(length));
  // _exit, not exit: buffered standard output must not reach the caller.
  ::_exit(1);
}

int run_solver(const char* program, void (*body)()) {
  program_name = program;
  solver_body = body;
  std::set_new_handler(out_of_memory);

  pthread_attr_t attributes;
  pthread_t solver;
  if (pthread_attr_init(&attributes) != 0 ||
      pthread_attr_setstacksize(&attributes, SOLVER_STACK_BYTES) != 0 ||
      pthread_create(&solver, &attributes, run_body, nullptr) != 0) {
    out_of_memory();  // the only way these fail on a valid size is lack of memory
  }
  pthread_join(solver, nullptr);
  pthread_attr_destroy(&attributes);

  // Buffered output may fail only when flushed, so the stream is tested afterwards, once the join
  // has ended the body's writing.
  std::cout.flush();
  if (!std::cout) fail("cannot write the answer to standard output");
  return 0;
}

}  // namespace platform
