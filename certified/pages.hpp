// Large tables on huge pages: advice to the kernel, where it gives them on
// request, that a table be backed by pages of 2 MiB rather than 4 KiB, given
// before any of it is touched. A table written or read all over (the
// union-find's entries, the kept colourings) then costs a fault and an
// address translation per 2 MiB instead of per 4 KiB. Only advice: where
// the kernel takes none, or for tables under 4 MiB, nothing changes, and
// memory stays what is touched (a page of 2 MiB at most past it).
//
// Header-only; no errors (a refused advice is ignored), but std::bad_alloc
// from the vector's own allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__has_include)
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif
#endif

namespace certified {

// The 2 MiB pages within `bytes` at `data`, those wholly inside it.
inline void advise_huge_pages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
  if (bytes < 2 * huge_page) return;
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + huge_page - 1) & ~(huge_page - 1), end = (at + bytes) & ~(huge_page - 1);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a page address, rounded from a pointer
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// Room for `count` entries in `table`, its entries kept, in storage advised
// as above before any of it is touched (a vector's own growth would copy
// into storage touched at once).
template <class T>
void reserve_advised(std::vector<T>& table, std::size_t count) {
  if (count <= table.capacity()) return;
  std::vector<T> larger;
  larger.reserve(count);
  advise_huge_pages(larger.data(), count * sizeof(T));
  larger.insert(larger.end(), table.begin(), table.end());
  table.swap(larger);
}

// Room for `more` entries past the end of `table`. It grows as a vector
// grows, doubling; given `most`, the most entries it can come to need, four
// times over, up to that: room untouched costs no memory but its address
// space, and each growth copies the table into fresh pages, which the
// kernel clears first.
template <class T>
void room_advised(std::vector<T>& table, std::size_t more, std::size_t most = 0) {
  const std::size_t need = table.size() + more;
  if (need <= table.capacity()) return;
  const std::size_t grown = most > 0 ? std::min(std::max<std::size_t>(4 * table.capacity(), 1024), most)
                                     : 2 * table.capacity();
  reserve_advised(table, std::max(need, grown));
}

}  // namespace certified
