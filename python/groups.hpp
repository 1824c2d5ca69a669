// Many instances in one call: rows that carry a key, one instance per key,
// for the grouped calls of both problems (bisplit_groups.cpp,
// sumchain_groups.cpp). What is here knows neither problem: it reads the
// caller's arrays, groups the rows by key, stable (each group keeps the
// rows in input order, the groups come in order of first appearance),
// copies each row once into its group's place (or, when each key's rows are
// one run, lets each task read its group's rows), and runs a task per group
// on several threads, with the GIL released.
//
// The caller's memory is read once: each key and each row is read a single
// time, into buffers of the call's own, and only these are judged and used.
// Another thread that changes the arrays during the call can at worst make
// the answer that of some mixture of the old and the new values; no value it
// writes can lead a read or a write out of bounds.
//
// Cost, for m rows, k keys and w threads: O(m / w + k w) time for the
// grouping and the copy (a hash table of its keys for each of w slices of
// the rows, merged in order). Memory O(k w), and where the keys are mixed
// the rows' copy in their own width plus 4 bytes a row; where each key's
// rows are one run, 16 bytes a run and a group's rows per thread.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "certified/parallel.hpp"
#include "shared.hpp"

namespace glue {
namespace groups {

// Room for `count` values of T, not initialised: the rows' copies, which
// every row writes before any is read. A large one is mapped and asked for
// huge pages, so that first touching it costs a fault per 2 MiB rather than
// per 4 KiB, faults that would otherwise outweigh the copy itself and hold
// the threads up on the kernel's lock.
template <class T>
class Room {
 public:
  explicit Room(std::size_t count) : bytes_(count * sizeof(T)) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    if (bytes_ >= mapped_from) {
      void* at = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (at == MAP_FAILED) throw std::bad_alloc();
      madvise(at, bytes_, MADV_HUGEPAGE);  // a hint: without it, small pages
      data_ = static_cast<T*>(at);
    } else {
      data_ = static_cast<T*>(::operator new(std::max<std::size_t>(bytes_, 1)));
    }
  }
  ~Room() {
    if (bytes_ >= mapped_from)
      munmap(data_, bytes_);
    else
      ::operator delete(data_);
  }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  T* data() const { return data_; }
  T& operator[](std::size_t i) const { return data_[i]; }

 private:
  static constexpr std::size_t mapped_from = std::size_t{8} << 20;
  std::size_t bytes_;
  T* data_;
};

using certified::on_threads;

// The rows grouped by key: group g holds the slots start[g] .. start[g + 1]
// - 1, its rows in input order. When each key's rows are one run of rows
// (a table stored instance after instance), slot and row are the same and
// no copy of the table is made: each group's rows are read straight into
// the buffer of the thread that solves it.
class Grouping {
 public:
  // Groups the rows of `keys` (a 1-D integer table) on `workers` threads.
  Grouping(const View& keys, std::size_t workers);

  std::size_t groups() const { return start_.size() - 1; }
  std::size_t rows() const { return rows_; }
  const std::vector<std::size_t>& start() const { return start_; }
  // Group g's key, widened to 64 bits (its bits, for an unsigned type).
  std::uint64_t key(std::size_t g) const { return keys_[g]; }
  // Whether each key's rows are one run, so that group g is rows start[g] ..
  bool runs_apart() const { return runs_apart_; }

  // The rows of `table` (as many as the keys), copied each into its group's
  // place, the columns of a row side by side: row r of group g, its i-th in
  // input order, at columns * (start[g] + i). With `order`, the row number of
  // each slot is written there.
  template <class T>
  std::unique_ptr<Room<T>> gather(const View& table, std::int64_t* order) const {
    auto room = std::make_unique<Room<T>>(rows_ * static_cast<std::size_t>(table.width));
    Room<T>& copy = *room;
    on_threads(slices_.size(), [&](std::size_t c) {
      const Slice& slice = slices_[c];
      std::vector<std::size_t> next = slice.first_slot;
      const auto columns = static_cast<std::size_t>(table.width);
      slice.each_row([&](std::size_t r, std::uint32_t local) {
        const std::size_t slot = next[local]++;
        const char* row = table.data + static_cast<std::ptrdiff_t>(r) * table.row_stride;
        for (std::size_t i = 0; i < columns; ++i)
          copy[slot * columns + i] = load<T>(row + static_cast<std::ptrdiff_t>(i) * table.column_stride);
        if (order) order[slot] = static_cast<std::int64_t>(r);
      });
    });
    return room;
  }

 private:
  // A run of rows with one key, from `begin` to the next run's begin.
  struct Run {
    std::size_t begin;
    std::uint32_t local;
  };
  // A stretch of rows taken by one thread: the keys it met, in order of
  // first appearance (numbered `local` in it), each one's rows and the slot
  // its first row goes to, and each row's key number: as runs while they are
  // long enough to pay, a number per row from the first place they are not.
  struct Slice {
    std::size_t begin = 0, end = 0;
    std::vector<std::uint64_t> keys;
    std::vector<std::size_t> counts;
    std::vector<std::size_t> first_slot;
    std::vector<Run> runs;
    std::unique_ptr<Room<std::uint32_t>> local;  // row r's at r - begin

    template <class Row>
    void each_row(Row row) const {
      if (local) {
        for (std::size_t r = begin; r < end; ++r) row(r, (*local)[r - begin]);
        return;
      }
      for (std::size_t i = 0; i < runs.size(); ++i)
        for (std::size_t r = runs[i].begin, stop = i + 1 < runs.size() ? runs[i + 1].begin : end; r < stop; ++r)
          row(r, runs[i].local);
    }
  };

  // Numbers the keys of the slice's rows, of type T, in order.
  template <class T>
  static void number_rows(Slice& slice, const View& keys);
  // Turns the slice's runs, up to row `stop`, into a number a row.
  static void runs_to_rows(Slice& slice, std::size_t stop);
  // Whether each key is one run, `global` being each slice's key numbers.
  bool each_key_one_run(const std::vector<std::vector<std::uint32_t>>& global) const;

  std::size_t rows_ = 0;
  std::vector<Slice> slices_;
  std::vector<std::uint64_t> keys_;
  std::vector<std::size_t> start_{0};
  bool runs_apart_ = false;
};

// Group g's rows of `table`, `columns` values a row side by side: where the
// call's copy holds them, or read into `buffer` when the grouping made none
// (its keys' rows are runs apart), with their row numbers into `order`.
template <class T>
const T* group_rows(const Grouping& grouping, const Room<T>* copy, const View& table, std::size_t g,
                    std::vector<T>& buffer, std::int64_t* order) {
  const auto columns = static_cast<std::size_t>(table.width);
  const std::size_t first = grouping.start()[g], stop = grouping.start()[g + 1];
  if (copy) return copy->data() + columns * first;
  buffer.resize(columns * (stop - first));
  for (std::size_t r = first; r < stop; ++r) {
    const char* row = table.data + static_cast<std::ptrdiff_t>(r) * table.row_stride;
    for (std::size_t i = 0; i < columns; ++i)
      buffer[(r - first) * columns + i] = load<T>(row + static_cast<std::ptrdiff_t>(i) * table.column_stride);
    if (order) order[r] = static_cast<std::int64_t>(r);
  }
  return buffer.data();
}

// The groups' keys as an array of the type of `keys`, the table they were
// grouped from.
pybind11::array keys_array(const Grouping& grouping, const View& keys);

// What a message calls group g: its key's digits, or with `labels` (the keys
// were numbers into it) the label as any message quotes it (shown).
std::string key_text(const Grouping& grouping, const View& keys, const pybind11::object& labels, std::size_t g);

// The fault of the first group that failed, in the groups' order, whatever
// order the threads met them in; the later groups need not be solved.
class FirstFault {
 public:
  void record(std::size_t group, std::exception_ptr fault) {
    std::lock_guard<std::mutex> hold(lock_);
    if (group < first_.load()) {
      first_ = group;
      fault_ = std::move(fault);
    }
  }
  bool after(std::size_t group) const { return group > first_.load(std::memory_order_relaxed); }
  bool any() const { return fault_ != nullptr; }
  std::size_t group() const { return first_.load(); }
  const std::exception_ptr& fault() const { return fault_; }

 private:
  std::mutex lock_;
  std::atomic<std::size_t> first_{std::numeric_limits<std::size_t>::max()};
  std::exception_ptr fault_;
};

// Runs solve(g, thread) for every group g on `workers` threads (thread
// being 0 .. workers - 1), each taking the next few groups as it is free. A
// fault of solve is recorded in `faults` as group g's, and the groups after the first that failed are skipped; a failed
// allocation ends the call.
template <class Solve>
void each_group(std::size_t groups, std::size_t workers, FirstFault& faults, Solve solve) {
  std::atomic<std::size_t> next{0};
  const std::size_t threads = std::max<std::size_t>(1, std::min(workers, groups));
  // A few groups a take, so that tiny groups do not queue on the counter.
  const std::size_t take = std::max<std::size_t>(1, std::min<std::size_t>(64, groups / (threads * 32)));
  on_threads(threads, [&](std::size_t thread) {
    for (;;) {
      const std::size_t first = next.fetch_add(take);
      if (first >= groups) return;
      for (std::size_t g = first; g < std::min(groups, first + take); ++g) {
        if (faults.after(g)) return;
        try {
          solve(g, thread);
        } catch (const std::bad_alloc&) {
          throw;
        } catch (...) {
          faults.record(g, std::current_exception());
        }
      }
    }
  });
}

// Throws the group's fault again, its message led by the key it is about:
// "key 7: edge 3: vertex 9 is outside 1..5".
[[noreturn]] void throw_for_key(const FirstFault& faults, const std::string& key);

}  // namespace groups
}  // namespace glue
