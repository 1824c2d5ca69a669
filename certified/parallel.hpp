// Work in pieces on several threads, its results taken in order: for the
// writers and readers of certificates, whose pieces (a run of blocks, a run
// of lines) are made apart and must come out in the order they stand.
//
//   usable_processors()        the processors this process may run on
//   in_order(count, threads, window, make, take)
//       make(i) for i = 0..count-1 on up to `threads` threads (the calling
//       one among them when threads is 1), and take(i, result) on the
//       calling thread in order of i, each as soon as it and those before it
//       are made; at most `window` results are made and not yet taken, so
//       memory is by the window, not by the count.
//
// An exception from make or take ends the work: no piece is started after
// it, those under way are finished and dropped, and the first exception in
// order of i (one from take counts at its i) is thrown again from in_order.
//
// Header-only; needs the threads library (Threads::Threads).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#if defined(__has_include)
#if __has_include(<sched.h>)
#include <sched.h>
#endif
#endif

namespace certified {

// At least 1: the CPUs of this process's affinity, or the machine's.
inline unsigned usable_processors() {
#if defined(CPU_COUNT) && defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

// The pool, its workers and the calling thread's loop stay one function:
// they share the slots and the lock, and read best side by side.
template <class Make, class Take>
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void in_order(std::size_t count, unsigned threads, std::size_t window, Make make, Take take) {
  using Result = decltype(make(std::size_t{0}));
  window = std::max<std::size_t>(window, 1);
  threads = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1U), std::max<std::size_t>(count, 1)));
  if (threads == 1) {
    for (std::size_t i = 0; i < count; ++i) take(i, make(i));
    return;
  }
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr fault;
    bool ready = false;
  };
  std::vector<Slot> slots(window);
  std::mutex mutex;
  std::condition_variable made, taken;
  std::size_t next = 0, first_untaken = 0;
  bool stop = false;

  const auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      taken.wait(lock, [&] { return stop || next >= count || next < first_untaken + window; });
      if (stop || next >= count) return;
      const std::size_t i = next++;
      lock.unlock();
      std::optional<Result> result;
      std::exception_ptr fault;
      try {
        result.emplace(make(i));
      } catch (...) {
        fault = std::current_exception();
      }
      lock.lock();
      Slot& slot = slots[i % window];
      slot.result = std::move(result);
      slot.fault = fault;
      slot.ready = true;
      if (fault) stop = true;
      made.notify_all();
      if (fault) taken.notify_all();
    }
  };
  std::vector<std::thread> pool;
  std::exception_ptr fault;
  try {
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  } catch (...) {
    fault = std::current_exception();
    // The threads already started would otherwise wait for room in the
    // window that no one takes from.
    const std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    taken.notify_all();
  }
  if (!fault) {
    // The calling thread takes; it makes a piece too whenever the next one to
    // take is not ready and another is free to start.
    std::unique_lock<std::mutex> lock(mutex);
    while (first_untaken < count) {
      Slot& slot = slots[first_untaken % window];
      if (!slot.ready) {
        if (!stop && next < count && next < first_untaken + window) {
          const std::size_t i = next++;
          lock.unlock();
          std::optional<Result> result;
          std::exception_ptr mine;
          try {
            result.emplace(make(i));
          } catch (...) {
            mine = std::current_exception();
          }
          lock.lock();
          Slot& own = slots[i % window];
          own.result = std::move(result);
          own.fault = mine;
          own.ready = true;
          if (mine) stop = true;
          if (mine) taken.notify_all();
          continue;
        }
        made.wait(lock, [&] { return slot.ready; });
      }
      if (slot.fault) {
        fault = slot.fault;
        break;
      }
      Result result = std::move(*slot.result);
      slot.result.reset();
      slot.ready = false;
      const std::size_t i = first_untaken++;
      taken.notify_all();
      lock.unlock();
      try {
        take(i, std::move(result));
      } catch (...) {
        fault = std::current_exception();
      }
      lock.lock();
      if (fault) break;
    }
    stop = true;
    taken.notify_all();
  }
  for (std::thread& thread : pool) thread.join();
  if (fault) std::rethrow_exception(fault);
}

}  // namespace certified
