// Work in pieces on several threads, its results taken in order: for the
// writers and readers of certificates, whose pieces (a run of blocks, a run
// of lines) are made apart and must come out in the order they stand.
//
//   usable_processors()        the processors this process may run on
//   in_order(count, threads, window, make, take)
//       make(i) for i = 0..count-1 on up to `threads` threads (the calling
//       one among them when threads is 1), and take(i, result) on the
//       calling thread in order of i, each as soon as it and those before it
//       are made; at most `window` results wait to be taken beside the one
//       being taken, so memory is by the window, not by the count.
//
// An exception from make or take ends the work: no piece is started after
// it, those under way are finished and dropped, and the first exception in
// order of i (one from take counts at its i) is thrown again from in_order.
//
//   Ordered<Piece, Result> line(workers, budget, make, take)
//       the same order for pieces that are not known up front but come one
//       by one from a single thread: line.push(piece, cost) hands one over,
//       make(piece) turns it into a result on one of `workers` threads and
//       take(result) is called on one of them in the order of the pushes;
//       line.drain() returns once every piece pushed has been taken. With no
//       worker, push makes and takes the piece itself before it returns.
//       push waits while the pieces pushed and not yet taken cost more than
//       `budget` together (one piece is let in whatever its cost), so that
//       memory is by the budget, not by the pieces.
//       line.run_or_push(piece, cost) makes and takes the piece on the
//       calling thread when every piece pushed before it is taken, and
//       pushes it otherwise: for a small piece wanted out at once, which a
//       worker would first have to be woken for.
//
//   on_threads(count, work)
//       work(t) for t = 0..count-1, each on a thread of its own and the
//       first on the calling one; a task whose thread cannot be had (a
//       memory limit that leaves no room for its stack) runs on the calling
//       thread after its own. The first exception a task throws, in order
//       of t, is thrown again once all have ended: for workers that share
//       a queue of their own.
//
//   Spares<T>   what the pieces have filled and given back, emptied (its
//       clear()) but its storage kept, taken again by the next piece on any
//       thread: a buffer grown once is not grown again.
//
// An exception from make or take stops the line: no piece is made or taken
// after it, and push and drain throw it (the first one met) from then on.
//
// Header-only; needs the threads library (Threads::Threads).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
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

template <class Work>
void on_threads(std::size_t count, Work work) {
  std::vector<std::exception_ptr> faults(count);
  const auto guarded = [&](std::size_t t) {
    try {
      work(t);
    } catch (...) {
      faults[t] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::size_t started = 1;
  try {
    threads.reserve(count > 0 ? count - 1 : 0);
    for (; started < count; ++started) threads.emplace_back(guarded, started);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (count > 0) guarded(0);
  for (std::size_t t = started; t < count; ++t) guarded(t);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& fault : faults)
    if (fault) std::rethrow_exception(fault);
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

  // Makes piece i, the lock held on entry and on return but not meanwhile,
  // and files it in its slot; a fault stops every piece not yet started.
  const auto make_one = [&](std::unique_lock<std::mutex>& lock, std::size_t i) {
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
    made.notify_all();
    if (fault) {
      stop = true;
      taken.notify_all();
    }
  };
  const auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      taken.wait(lock, [&] { return stop || next >= count || next < first_untaken + window; });
      if (stop || next >= count) return;
      make_one(lock, next++);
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
          make_one(lock, next++);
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

template <class Piece, class Result>
class Ordered {
 public:
  using Make = std::function<Result(Piece&)>;
  using Take = std::function<void(Result&)>;

  Ordered(unsigned workers, std::size_t budget, Make make, Take take)
      : budget_(budget), make_(std::move(make)), take_(std::move(take)) {
    try {
      pool_.reserve(workers);
      for (unsigned t = 0; t < workers; ++t) pool_.emplace_back([this] { work(); });
    } catch (...) {
      stop();
      throw;
    }
  }
  Ordered(const Ordered&) = delete;
  Ordered& operator=(const Ordered&) = delete;
  // Pieces not made yet are dropped; those under way are finished first.
  ~Ordered() { stop(); }

  void push(Piece piece, std::size_t cost) {
    // With no worker every piece pushed before is taken: made and taken here.
    if (pool_.empty()) {
      run_or_push(std::move(piece), cost);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    progress_.wait(lock, [&] { return fault_ || in_flight_ == 0 || in_flight_ + cost <= budget_; });
    if (fault_) std::rethrow_exception(fault_);
    slots_.push_back(Slot{std::move(piece), std::nullopt, cost});
    ++pushed_;
    in_flight_ += cost;
    work_.notify_one();
  }

  void run_or_push(Piece piece, std::size_t cost) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (fault_) std::rethrow_exception(fault_);
      if (taken_ != pushed_) {
        lock.unlock();
        push(std::move(piece), cost);
        return;
      }
    }
    // Nothing is left for a worker to take, and only this thread pushes.
    try {
      Result result = make_(piece);
      take_(result);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      fail(std::current_exception());
      throw;
    }
  }

  void drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    progress_.wait(lock, [&] { return fault_ || taken_ == pushed_; });
    if (fault_) std::rethrow_exception(fault_);
  }

 private:
  struct Slot {
    Piece piece;
    std::optional<Result> result;  // once made
    std::size_t cost;
  };

  // A worker makes the next piece not yet started; whichever worker finds
  // the oldest piece made and no one taking becomes the taker, and takes
  // every piece in order that is made, so that a slow take never holds
  // back the making of the pieces after it.
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stopped_ || started_ < pushed_; });
      if (stopped_) return;
      // A deque keeps its other elements in place as the ends change.
      Slot& slot = slots_[static_cast<std::size_t>(started_++ - taken_)];
      Piece piece = std::move(slot.piece);
      lock.unlock();
      std::optional<Result> result;
      std::exception_ptr fault;
      try {
        result.emplace(make_(piece));
      } catch (...) {
        fault = std::current_exception();
      }
      lock.lock();
      if (fault || fault_) {
        fail(fault);
        continue;
      }
      slot.result = std::move(result);
      if (taking_) continue;
      taking_ = true;
      while (!stopped_ && !slots_.empty() && slots_.front().result) {
        Result taken = std::move(*slots_.front().result);
        lock.unlock();
        try {
          take_(taken);
        } catch (...) {
          fault = std::current_exception();
        }
        lock.lock();
        if (fault) {
          fail(fault);
          break;
        }
        in_flight_ -= slots_.front().cost;
        slots_.pop_front();
        ++taken_;
        progress_.notify_all();
      }
      taking_ = false;
    }
  }

  // Under the lock: the line stops at its first fault.
  void fail(std::exception_ptr fault) {
    if (!fault_) fault_ = std::move(fault);
    stopped_ = true;
    work_.notify_all();
    progress_.notify_all();
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
      work_.notify_all();
    }
    for (std::thread& thread : pool_) thread.join();
    pool_.clear();
  }

  const std::size_t budget_;
  Make make_;
  Take take_;
  std::mutex mutex_;
  std::condition_variable work_, progress_;
  std::deque<Slot> slots_;  // pushed and not yet taken, oldest first
  std::uint64_t pushed_ = 0, started_ = 0, taken_ = 0;
  std::size_t in_flight_ = 0;
  bool taking_ = false, stopped_ = false;
  std::exception_ptr fault_;
  std::vector<std::thread> pool_;
};

template <class T>
class Spares {
 public:
  // One given back, or a new one when none is left.
  T take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return T();
    T one = std::move(spare_.back());
    spare_.pop_back();
    return one;
  }
  void give(T&& one) {
    one.clear();
    const std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(one));
  }

 private:
  std::mutex mutex_;
  std::vector<T> spare_;
};

}  // namespace certified
