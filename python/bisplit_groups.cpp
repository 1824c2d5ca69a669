// The block split of many instances at once (groups.hpp): one instance per
// key, each split as the one-instance call splits it, with its messages.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <stdexcept>

#include "certified/bisplit/split.hpp"
#include "groups.hpp"
#include "results.hpp"

namespace py = pybind11;

namespace bisplit_sumchain {
namespace {

using certified::bisplit::Edge;

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();

[[noreturn]] void too_wide(const std::string& what, const std::string& number) {
  throw std::overflow_error(what + ": \"" + number + "\" is not a 32-bit integer");
}

// Judges one group's ends (2 * rows of them, edge k's at 2k and 2k + 1) as
// the command judges an edge list: the first end, in order, that is not a
// 32-bit integer or lies outside base..base+n-1, n being given or the
// highest end less base plus one. Lowers them into `lowered`; returns n.
template <class T>
std::int32_t judge(const T* ends, std::size_t rows, std::optional<std::int64_t> given_n, int base,
                   std::vector<Edge>& lowered) {
  if (rows > static_cast<std::size_t>(int32_max)) too_wide("m", std::to_string(rows));
  // Only an unsigned 64-bit end can lie beyond the signed range.
  const auto beyond = [](T x) {
    if constexpr (std::is_same<T, std::uint64_t>::value) return x > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return false;
  };
  std::int64_t low = std::numeric_limits<std::int64_t>::max(), high = std::numeric_limits<std::int64_t>::min();
  bool any_beyond = false;
  for (std::size_t i = 0; i < 2 * rows; ++i) {
    if (beyond(ends[i])) {
      any_beyond = true;
      continue;
    }
    const std::int64_t x = groups::as_int64(ends[i]);
    low = std::min(low, x);
    high = std::max(high, x);
  }
  const std::int64_t top = given_n ? base + *given_n - 1 : high;
  if (any_beyond || low < base || high > top || high > int32_max || low < int32_min) {
    for (std::size_t i = 0; i < 2 * rows; ++i) {
      const std::string edge = "edge " + std::to_string(i / 2 + 1);
      if (beyond(ends[i])) too_wide(edge, std::to_string(ends[i]));
      const std::int64_t x = groups::as_int64(ends[i]);
      if (x > int32_max || x < int32_min) too_wide(edge, std::to_string(x));
      if (x < base || x > top)
        throw std::invalid_argument(edge + ": vertex " + std::to_string(x) + " is outside " + std::to_string(base) +
                                    ".." + std::to_string(top));
    }
  }
  // Every end is within base..int32_max here, so this cannot overflow.
  const std::int64_t n = given_n ? *given_n : rows == 0 ? 0 : high - base + 1;
  if (n > int32_max) too_wide("n", std::to_string(n));
  lowered.resize(rows);
  for (std::size_t k = 0; k < rows; ++k)
    lowered[k] = {static_cast<std::int32_t>(groups::as_int64(ends[2 * k]) - base),
                  static_cast<std::int32_t>(groups::as_int64(ends[2 * k + 1]) - base)};
  return static_cast<std::int32_t>(n);
}

py::tuple split_groups(const py::object& keys_object, const py::object& labels, const py::object& edges_object,
                       std::optional<std::int64_t> given_n, int base, bool evidence, std::size_t workers) {
  workers = std::max<std::size_t>(1, workers);
  py::object keep_keys, keep_edges;
  const groups::Table keys = groups::table_of(keys_object, 1, "keys", keep_keys);
  const groups::Table edges = groups::table_of(edges_object, 2, "edges", keep_edges);
  if (keys.rows != edges.rows)
    throw py::value_error("keys: " + std::to_string(keys.rows) + " keys for " + std::to_string(edges.rows) +
                          " edges; each edge needs one");
  py::array_t<std::int64_t> order(static_cast<py::ssize_t>(evidence ? edges.rows : 0));
  std::int64_t* const order_data = evidence ? order.mutable_data() : nullptr;

  std::optional<groups::Grouping> grouping;
  std::vector<std::int64_t> answers, vertices;
  std::vector<certified::bisplit::Split> splits;
  groups::FirstFault faults;
  {
    py::gil_scoped_release free;
    grouping.emplace(keys, workers);
    const std::size_t count = grouping->groups();
    answers.resize(count);
    vertices.resize(count);
    if (evidence) splits.resize(count);
    groups::by_type(edges, [&](auto zero) {
      using T = decltype(zero);
      std::unique_ptr<groups::Room<T>> copy;
      if (!grouping->runs_apart()) copy = grouping->gather<T>(edges, order_data);
      std::vector<std::vector<T>> read(std::min(workers, count));
      std::vector<std::vector<Edge>> lowered(read.size());
      groups::each_group(count, workers, faults, [&](std::size_t g, std::size_t thread) {
        const std::size_t rows = grouping->start()[g + 1] - grouping->start()[g];
        const T* ends = groups::group_rows(*grouping, copy.get(), edges, g, read[thread], order_data);
        const std::int32_t n = judge(ends, rows, given_n, base, lowered[thread]);
        certified::bisplit::Split split = certified::bisplit::split_of(n, lowered[thread].data(), rows);
        answers[g] = split.loops.empty() ? static_cast<std::int64_t>(split.blocks.size()) : -1;
        vertices[g] = n;
        if (evidence) splits[g] = std::move(split);
      });
    });
  }
  if (faults.any()) groups::throw_for_key(faults, groups::key_text(*grouping, keys, labels, faults.group()));

  std::vector<std::int64_t> starts(grouping->start().begin(), grouping->start().end());
  py::object results = py::none();
  if (evidence) {
    py::list list(static_cast<py::ssize_t>(splits.size()));
    for (std::size_t g = 0; g < splits.size(); ++g) {
      SplitResult result;
      result.n = static_cast<std::int32_t>(vertices[g]);
      result.m = grouping->start()[g + 1] - grouping->start()[g];
      result.base = base;
      result.split = std::move(splits[g]);
      list[g] = py::cast(std::move(result));
    }
    results = list;
  }
  return py::make_tuple(labels.is_none() ? py::object(groups::keys_array(*grouping, keys)) : py::object(py::none()),
                        groups::int64_array(answers), groups::int64_array(vertices), groups::int64_array(starts),
                        evidence ? py::object(order) : py::object(py::none()), results);
}

}  // namespace

void register_bisplit_groups(py::module_& module) {
  module.def("split_groups", &split_groups, py::arg("keys"), py::arg("labels"), py::arg("edges"), py::arg("n"),
             py::arg("base"), py::arg("evidence"), py::arg("workers"));
}

}  // namespace bisplit_sumchain
