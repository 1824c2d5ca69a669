// The grouping of rows by key for the grouped calls (groups.hpp).
#include "groups.hpp"

#include <algorithm>
#include <stdexcept>

namespace py = pybind11;

namespace glue {
namespace groups {
namespace {

// Numbers 64-bit keys 0, 1, ... in order of first insertion: open addressing
// with linear probing, kept at most half full.
class KeyNumbers {
 public:
  explicit KeyNumbers(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    resize(capacity);
  }

  // The key's number, a new one (its place in `keys`, where it is appended)
  // the first time.
  std::uint32_t number(std::uint64_t key, std::vector<std::uint64_t>& keys) {
    for (std::size_t at = slot(key);; at = (at + 1) & mask_) {
      if (numbers_[at] == empty) {
        if (keys.size() == empty) throw std::overflow_error("keys: more than 4294967294 distinct keys");
        const auto next = static_cast<std::uint32_t>(keys.size());
        keys.push_back(key);
        numbers_[at] = next;
        keys_[at] = key;
        if (2 * keys.size() > numbers_.size()) grow();
        return next;
      }
      if (keys_[at] == key) return numbers_[at];
    }
  }

 private:
  static constexpr std::uint32_t empty = std::numeric_limits<std::uint32_t>::max();

  std::size_t slot(std::uint64_t key) const {
    // Fibonacci hashing: consecutive keys, the usual ones, land far apart.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_);
  }
  void resize(std::size_t capacity) {
    keys_.assign(capacity, 0);
    numbers_.assign(capacity, empty);
    mask_ = capacity - 1;
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c /= 2) --shift_;
  }
  void grow() {
    std::vector<std::uint64_t> old_keys = std::move(keys_);
    std::vector<std::uint32_t> old_numbers = std::move(numbers_);
    resize(2 * old_keys.size());
    for (std::size_t i = 0; i < old_keys.size(); ++i) {
      if (old_numbers[i] == empty) continue;
      std::size_t at = slot(old_keys[i]);
      while (numbers_[at] != empty) at = (at + 1) & mask_;
      keys_[at] = old_keys[i];
      numbers_[at] = old_numbers[i];
    }
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> numbers_;
  std::size_t mask_ = 0;
  int shift_ = 64;
};

// A key's 64 bits: a signed value widened, an unsigned one as it is.
template <class T>
std::uint64_t key_bits(const char* at) {
  const T x = load<T>(at);
  if constexpr (std::is_signed<T>::value) return static_cast<std::uint64_t>(static_cast<std::int64_t>(x));
  return static_cast<std::uint64_t>(x);
}

}  // namespace

template <class T>
void Grouping::number_rows(Slice& slice, const View& keys) {
  KeyNumbers numbers(1024);
  // Keys often come in runs: a row like the one before costs no look-up.
  std::uint64_t last = 0;
  std::uint32_t last_number = 0;
  for (std::size_t r = slice.begin; r < slice.end; ++r) {
    const std::uint64_t key = key_bits<T>(keys.data + static_cast<std::ptrdiff_t>(r) * keys.row_stride);
    if (r == slice.begin || key != last) {
      last = key;
      last_number = numbers.number(key, slice.keys);
      if (last_number == slice.counts.size()) slice.counts.push_back(0);
      if (!slice.local) {
        slice.runs.push_back({r, last_number});
        // Runs of fewer than 8 rows on average: a number a row is smaller.
        if (slice.runs.size() > 1024 && 8 * slice.runs.size() > r - slice.begin) {
          slice.runs.pop_back();  // row r's, written below
          runs_to_rows(slice, r);
        }
      }
    }
    if (slice.local) (*slice.local)[r - slice.begin] = last_number;
    ++slice.counts[last_number];
  }
}

void Grouping::runs_to_rows(Slice& slice, std::size_t stop) {
  auto per_row = std::make_unique<Room<std::uint32_t>>(slice.end - slice.begin);
  const std::vector<Run>& runs = slice.runs;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::size_t next = i + 1 < runs.size() ? runs[i + 1].begin : stop;
    for (std::size_t row = runs[i].begin; row < next; ++row) (*per_row)[row - slice.begin] = runs[i].local;
  }
  slice.runs = std::vector<Run>();
  slice.local = std::move(per_row);
}

bool Grouping::each_key_one_run(const std::vector<std::vector<std::uint32_t>>& global) const {
  // A run that goes on into the next slice is one run.
  std::vector<bool> seen(keys_.size());
  std::size_t before = std::numeric_limits<std::size_t>::max();  // the last run's key
  for (std::size_t c = 0; c < slices_.size(); ++c) {
    const Slice& slice = slices_[c];
    if (slice.local) return false;
    for (std::size_t i = 0; i < slice.runs.size(); ++i) {
      const std::size_t g = global[c][slice.runs[i].local];
      if (i == 0 && g == before) continue;
      if (seen[g]) return false;
      seen[g] = true;
      before = g;
    }
    if (!slice.runs.empty()) before = global[c][slice.runs.back().local];
  }
  return true;
}

Grouping::Grouping(const View& keys, std::size_t workers) : rows_(static_cast<std::size_t>(keys.rows)) {
  // Slices of at least 2^16 rows, so that a small call stays on one thread,
  // and of fewer than 2^31, which their keys' numbers take.
  constexpr std::size_t least = std::size_t{1} << 16, most = std::size_t{1} << 31;
  const std::size_t count = std::max({std::size_t{1}, std::min(workers, rows_ / least), (rows_ + most - 1) / most});
  slices_.resize(count);
  for (std::size_t c = 0; c < count; ++c) {
    slices_[c].begin = rows_ * c / count;
    slices_[c].end = rows_ * (c + 1) / count;
  }
  by_type(keys, [&](auto read) {
    on_threads(count, [&](std::size_t c) { number_rows<typename decltype(read)::type>(slices_[c], keys); });
  });
  // The slices in order: a key's first slice is where its first row is.
  std::size_t expected = 0;
  for (const Slice& slice : slices_) expected = std::max(expected, slice.keys.size());
  KeyNumbers numbers(expected);
  std::vector<std::vector<std::uint32_t>> global(count);
  std::vector<std::size_t> sizes;
  for (std::size_t c = 0; c < count; ++c) {
    const Slice& slice = slices_[c];
    global[c].resize(slice.keys.size());
    for (std::size_t l = 0; l < slice.keys.size(); ++l) {
      const std::uint32_t g = numbers.number(slice.keys[l], keys_);
      if (g == sizes.size()) sizes.push_back(0);
      global[c][l] = g;
      sizes[g] += slice.counts[l];
    }
  }
  start_.resize(keys_.size() + 1);
  for (std::size_t g = 0; g < keys_.size(); ++g) start_[g + 1] = start_[g] + sizes[g];
  std::vector<std::size_t> next(start_.begin(), start_.end() - 1);
  for (std::size_t c = 0; c < count; ++c) {
    Slice& slice = slices_[c];
    slice.first_slot.resize(slice.keys.size());
    for (std::size_t l = 0; l < slice.keys.size(); ++l) {
      slice.first_slot[l] = next[global[c][l]];
      next[global[c][l]] += slice.counts[l];
    }
  }
  // Then the runs are the groups, in order, and slot and row are the same.
  runs_apart_ = each_key_one_run(global);
}

py::array keys_array(const Grouping& grouping, const View& keys) {
  py::array out;
  by_type(keys, [&](auto read) {
    using T = typename decltype(read)::type;
    py::array_t<T> typed(static_cast<py::ssize_t>(grouping.groups()));
    T* p = typed.mutable_data();
    for (std::size_t g = 0; g < grouping.groups(); ++g) p[g] = static_cast<T>(grouping.key(g));
    out = typed;
  });
  return out;
}

std::string key_text(const Grouping& grouping, const View& keys, const py::object& labels, std::size_t g) {
  const std::uint64_t bits = grouping.key(g);
  if (labels.is_none())
    return keys.kind == 'u' ? std::to_string(bits) : std::to_string(static_cast<std::int64_t>(bits));
  // The keys were the labels' numbers.
  py::object label = labels[py::int_(static_cast<std::int64_t>(bits))];
  // A NumPy scalar as the Python value it holds, as the caller wrote it.
  if (py::isinstance(label, py::module_::import("numpy").attr("generic"))) label = label.attr("item")();
  return shown(label);
}

void throw_for_key(const FirstFault& faults, const std::string& key) {
  const std::string lead = "key " + key + ": ";
  try {
    std::rethrow_exception(faults.fault());
  } catch (const std::overflow_error& wide) {
    throw std::overflow_error(lead + wide.what());
  } catch (const WrongType& wrong) {
    throw WrongType(lead + wrong.what());
  } catch (const std::invalid_argument& wrong) {
    throw std::invalid_argument(lead + wrong.what());
  }
}

}  // namespace groups
}  // namespace glue
