// The longest sum chain of many instances at once (groups.hpp): one instance
// per key, all under the same bounds, each judged and solved as the
// one-instance call (sumchain.hpp) judges and solves it, with its messages.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "certified/sumchain/chain.hpp"
#include "groups.hpp"
#include "shared.hpp"
#include "sumchain.hpp"

namespace glue {
namespace {

// One group's values (of type T, side by side) judged as the one-instance
// call judges an array's: where they lie when they are int64 already, else
// widened into `widened`.
template <class T, class Read>
const std::int64_t* judge(const T* values, std::size_t n, Read read, std::int64_t L, std::int64_t R,
                          std::vector<std::int64_t>& widened) {
  // The limit holds for one group, not for all rows together, and is tested before any widening
  // allocates room for n values.
  if (n > static_cast<std::size_t>(int32_max)) too_wide("n", std::to_string(n), 32);
  const std::int64_t* wide = nullptr;
  // An int64 value cannot lie beyond 64 bits, so this branch needs no copy and no range test. The
  // other types go through read_values, which can refuse a value.
  if constexpr (std::is_same<T, std::int64_t>::value) {
    wide = values;
  } else {
    // The returned pointer may lead into this buffer, so it holds only until the next call that is
    // given the same buffer.
    widened.resize(n);
    read_values(reinterpret_cast<const char*>(values), static_cast<py::ssize_t>(n), sizeof(T), read, widened.data());
    wide = widened.data();
  }
  judge_values(wide, n, L, R);
  return wide;
}

// Arguments are converted while the interpreter lock is held, the groups are solved without it,
// and faults and Python results are handled once it is held again.
py::tuple longest_chain_groups(const py::object& keys_object, const py::object& labels,
                               const py::object& values_object, const py::object& L_object,
                               const py::object& R_object, bool evidence, std::size_t workers) {
  // Zero workers would leave no per-thread buffers below, so at least one is used.
  workers = std::max<std::size_t>(1, workers);
  const std::int64_t L = int64_argument(L_object, {"L"});
  const std::int64_t R = int64_argument(R_object, {"R"});
  py::object keep_keys, keep_values;
  const View keys = view_of(keys_object, 0, "keys", keep_keys);
  const View values = view_of(values_object, 0, "values", keep_values);
  if (keys.rows != values.rows)
    throw py::value_error("keys: " + std::to_string(keys.rows) + " keys for " + std::to_string(values.rows) +
                          " values; each value needs one");
  // Without evidence the array is empty and the pointer null. The pointer is taken here so that
  // the code running without the lock writes through it and leaves the Python object alone.
  py::array_t<std::int64_t> order(evidence ? values.rows : 0);
  std::int64_t* const order_data = evidence ? order.mutable_data() : nullptr;

  // Declared outside the unlocked block because the grouping, results and faults are all read
  // after it ends.
  std::optional<groups::Grouping> grouping;
  std::vector<std::int64_t> lengths;
  std::vector<std::vector<std::int32_t>> chains;
  groups::FirstFault faults;
  {
    py::gil_scoped_release free;
    grouping.emplace(keys, workers);
    const std::size_t count = grouping->groups();
    // Sized before the threads start: each group writes only its own element g, so no vector grows
    // while others write to it.
    lengths.resize(count);
    if (evidence) chains.resize(count);
    by_type(values, [&](auto read) {
      using T = typename decltype(read)::type;
      std::unique_ptr<groups::Room<T>> copy;
      if (!grouping->runs_apart()) copy = grouping->gather<T>(values, order_data);
      // Scratch space belongs to a thread, not a group, and is reused from one group to the next.
      std::vector<std::vector<T>> buffers(std::min(workers, count));
      std::vector<std::vector<std::int64_t>> widened(buffers.size());
      groups::each_group(count, workers, faults, [&](std::size_t g, std::size_t thread) {
        // Starts 0, 3, 5 give group 0 three rows and group 1 two, so the list holds one more entry
        // than there are groups.
        const std::size_t n = grouping->start()[g + 1] - grouping->start()[g];
        const T* mine = groups::group_rows(*grouping, copy.get(), values, g, buffers[thread], order_data);
        const std::int64_t* wide = judge(mine, n, read, L, R, widened[thread]);
        std::vector<std::int32_t> chain = certified::sumchain::longest_chain(L, R, wide, n);
        // The length must be taken before the move below empties the chain.
        lengths[g] = static_cast<std::int64_t>(chain.size());
        if (evidence) chains[g] = std::move(chain);
      });
    });
  }
  // Raised only here, since building the key's text and a Python error needs the lock. Nothing is
  // returned if any group failed.
  if (faults.any()) groups::throw_for_key(faults, groups::key_text(*grouping, keys, labels, faults.group()));

  const std::vector<std::size_t>& starts = grouping->start();
  py::object results = py::none();
  if (evidence) {
    py::list list(static_cast<py::ssize_t>(chains.size()));
    for (std::size_t g = 0; g < chains.size(); ++g) {
      ChainResult result;
      result.n = static_cast<std::int64_t>(starts[g + 1] - starts[g]);
      result.L = L;
      result.R = R;
      result.chain = std::move(chains[g]);
      list[g] = py::cast(std::move(result));
    }
    results = list;
  }
  // The keys come back only when no labels were given.
  return py::make_tuple(labels.is_none() ? py::object(groups::keys_array(*grouping, keys)) : py::object(py::none()),
                        int64_array(lengths.size(), [&](std::size_t g) { return lengths[g]; }),
                        int64_array(starts.size(), [&](std::size_t g) { return static_cast<std::int64_t>(starts[g]); }),
                        evidence ? py::object(order) : py::object(py::none()), results);
}

}  // namespace

void register_sumchain_groups(py::module_& module) {
  module.def("longest_chain_groups", &longest_chain_groups, py::arg("keys"), py::arg("labels"), py::arg("values"),
             py::arg("L"), py::arg("R"), py::arg("evidence"), py::arg("workers"));
}

}  // namespace glue
