// The longest sum chain of many instances at once (groups.hpp): one instance
// per key, all under the same bounds, each as the one-instance call takes
// it, with its messages.
#include <pybind11/pybind11.h>

#include <optional>
#include <stdexcept>

#include "certified/sumchain/chain.hpp"
#include "groups.hpp"
#include "results.hpp"

namespace py = pybind11;

namespace bisplit_sumchain {
namespace {

constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();

// One group's values as the command judges them: each a 64-bit integer, then
// L - a and R - a inside 64 bits for every value a, the first fault in order.
// Returns them where they lie when they are int64 already, else widened into
// `widened`.
template <class T>
const std::int64_t* judge(const T* values, std::size_t n, std::int64_t L, std::int64_t R,
                          std::vector<std::int64_t>& widened) {
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::overflow_error("n: \"" + std::to_string(n) + "\" is not a 32-bit integer");
  const std::int64_t* wide = nullptr;
  if constexpr (std::is_same<T, std::int64_t>::value) {
    wide = values;
  } else {
    widened.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      if constexpr (std::is_same<T, std::uint64_t>::value)
        if (values[i] > static_cast<std::uint64_t>(int64_max))
          throw std::overflow_error("value " + std::to_string(i + 1) + ": \"" + std::to_string(values[i]) +
                                    "\" is not a 64-bit integer");
      widened[i] = groups::as_int64(values[i]);
    }
    wide = widened.data();
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t partner;
    if (__builtin_sub_overflow(L, wide[i], &partner))
      throw std::invalid_argument("value " + std::to_string(i + 1) + ": L - value is outside the signed 64-bit range");
    if (__builtin_sub_overflow(R, wide[i], &partner))
      throw std::invalid_argument("value " + std::to_string(i + 1) + ": R - value is outside the signed 64-bit range");
  }
  return wide;
}

py::tuple longest_chain_groups(const py::object& keys_object, const py::object& labels,
                               const py::object& values_object, std::int64_t L, std::int64_t R, bool evidence,
                               std::size_t workers) {
  workers = std::max<std::size_t>(1, workers);
  py::object keep_keys, keep_values;
  const groups::Table keys = groups::table_of(keys_object, 1, "keys", keep_keys);
  const groups::Table values = groups::table_of(values_object, 1, "values", keep_values);
  if (keys.rows != values.rows)
    throw py::value_error("keys: " + std::to_string(keys.rows) + " keys for " + std::to_string(values.rows) +
                          " values; each value needs one");
  py::array_t<std::int64_t> order(static_cast<py::ssize_t>(evidence ? values.rows : 0));
  std::int64_t* const order_data = evidence ? order.mutable_data() : nullptr;

  std::optional<groups::Grouping> grouping;
  std::vector<std::int64_t> lengths;
  std::vector<std::vector<std::int32_t>> chains;
  groups::FirstFault faults;
  {
    py::gil_scoped_release free;
    grouping.emplace(keys, workers);
    const std::size_t count = grouping->groups();
    lengths.resize(count);
    if (evidence) chains.resize(count);
    groups::by_type(values, [&](auto zero) {
      using T = decltype(zero);
      std::unique_ptr<groups::Room<T>> copy;
      if (!grouping->runs_apart()) copy = grouping->gather<T>(values, order_data);
      std::vector<std::vector<T>> read(std::min(workers, count));
      std::vector<std::vector<std::int64_t>> widened(read.size());
      groups::each_group(count, workers, faults, [&](std::size_t g, std::size_t thread) {
        const std::size_t n = grouping->start()[g + 1] - grouping->start()[g];
        const T* mine = groups::group_rows(*grouping, copy.get(), values, g, read[thread], order_data);
        const std::int64_t* wide = judge(mine, n, L, R, widened[thread]);
        std::vector<std::int32_t> chain = certified::sumchain::longest_chain(L, R, wide, n);
        lengths[g] = static_cast<std::int64_t>(chain.size());
        if (evidence) chains[g] = std::move(chain);
      });
    });
  }
  if (faults.any()) groups::throw_for_key(faults, groups::key_text(*grouping, keys, labels, faults.group()));

  std::vector<std::int64_t> starts(grouping->start().begin(), grouping->start().end());
  py::object results = py::none();
  if (evidence) {
    py::list list(static_cast<py::ssize_t>(chains.size()));
    for (std::size_t g = 0; g < chains.size(); ++g) {
      ChainResult result;
      result.n = starts[g + 1] - starts[g];
      result.L = L;
      result.R = R;
      result.chain = std::move(chains[g]);
      list[g] = py::cast(std::move(result));
    }
    results = list;
  }
  return py::make_tuple(labels.is_none() ? py::object(groups::keys_array(*grouping, keys)) : py::object(py::none()),
                        groups::int64_array(lengths), groups::int64_array(starts),
                        evidence ? py::object(order) : py::object(py::none()), results);
}

}  // namespace

void register_sumchain_groups(py::module_& module) {
  module.def("longest_chain_groups", &longest_chain_groups, py::arg("keys"), py::arg("labels"), py::arg("values"),
             py::arg("L"), py::arg("R"), py::arg("evidence"), py::arg("workers"));
}

}  // namespace bisplit_sumchain
