// A table of entries that all start as zero bytes, whose untouched entries
// cost no memory: from `lazy_bytes` on, its pages come straight from the
// kernel, which hands each one out zeroed when it is first touched, so that a
// table sized by a count costs what is written to it, not the count.
// `std::vector` value-initialises, and so touches every page it holds.
//
// An entry type must be trivially copyable and destructible, and its layout
// must read all zero bytes as the starting state the caller wants: that is
// the whole contract, and the only initialisation there is.
//
// A table below `lazy_from` bytes (by default `lazy_bytes`) is taken from the
// allocator and cleared there (calloc): for a small table a mapping of its
// own and a fault per page cost more than clearing it, and a solver that
// takes a fresh table per step would pay that every step.
//
// A caller that will touch most of a table anyway (its data names most
// entries) asks for it `whole`: the kernel then gives every page at once
// (MAP_POPULATE), which costs less than a fault per page as the entries are
// first read and then written at random places.
//
// The mapping is reserved lazily (MAP_NORESERVE) but still counts against an
// address-space limit (RLIMIT_AS); a request that cannot be mapped throws
// std::bad_alloc, which the solver runtime turns into "out of memory".
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

template <class Entry>
class ZeroedTable {
  static_assert(std::is_trivially_copyable_v<Entry> && std::is_trivially_destructible_v<Entry>,
                "entries are bytes that start at zero");

 public:
  static constexpr std::size_t lazy_bytes = std::size_t{1} << 20;

  ZeroedTable() = default;
  explicit ZeroedTable(std::size_t count, std::size_t lazy_from = lazy_bytes, bool whole = false)
      : lazy(count != 0 && count <= std::numeric_limits<std::size_t>::max() / sizeof(Entry) &&
             count * sizeof(Entry) >= lazy_from),
        entries(allocate(count, lazy, whole)),
        count_(count) {}
  ZeroedTable(const ZeroedTable&) = delete;
  ZeroedTable& operator=(const ZeroedTable&) = delete;
  ZeroedTable(ZeroedTable&& other) noexcept
      : lazy(other.lazy), entries(std::exchange(other.entries, nullptr)), count_(std::exchange(other.count_, 0)) {}
  ZeroedTable& operator=(ZeroedTable&& other) noexcept {
    if (this != &other) {
      release();
      lazy = other.lazy;
      entries = std::exchange(other.entries, nullptr);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }
  ~ZeroedTable() { release(); }

  std::size_t size() const { return count_; }
  Entry* data() { return entries; }
  const Entry* data() const { return entries; }
  Entry& operator[](std::size_t i) { return entries[i]; }
  const Entry& operator[](std::size_t i) const { return entries[i]; }
  Entry* begin() { return entries; }
  Entry* end() { return entries + count_; }
  const Entry* begin() const { return entries; }
  const Entry* end() const { return entries + count_; }

 private:
  static Entry* allocate(std::size_t count, bool map, bool whole) {
    if (count == 0) return nullptr;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(Entry)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(Entry);
    void* region = nullptr;
    if (map) {
      const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | (whole ? MAP_POPULATE : 0);
      region = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
      if (region == MAP_FAILED) throw std::bad_alloc();
    } else {
      region = std::calloc(count, sizeof(Entry));
      if (region == nullptr) throw std::bad_alloc();
    }
    // The zero bytes are the entries: calloc and mmap create them there.
    return static_cast<Entry*>(region);
  }

  void release() {
    if (entries == nullptr) return;
    if (lazy) ::munmap(entries, count_ * sizeof(Entry));
    else std::free(entries);
    entries = nullptr;
    count_ = 0;
  }

  bool lazy = false;  // mapped, rather than from the allocator
  Entry* entries = nullptr;
  std::size_t count_ = 0;
};

}  // namespace platform
