// The block split of many instances at once (groups.hpp): one instance per
// key, each judged and split as the one-instance call (bisplit.hpp) judges
// and splits it, with its messages.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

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

#include "bisplit.hpp"
#include "certified/bisplit/blocks.hpp"
#include "certified/bisplit/split.hpp"
#include "groups.hpp"
#include "shared.hpp"

namespace glue {
namespace {

// Judges one group's ends (edge k's at 2k and 2k + 1, of type T, side by
// side) as the one-instance call judges an array's, lowering them into
// `lowered`; returns n.
template <class T, class Read>
std::int32_t judge(const T* ends, std::size_t rows, Read read, std::optional<std::int64_t> given_n, int base,
                   std::vector<Edge>& lowered) {
  // Refused before the table is sized, so a group past 2^31 - 1 edges costs no memory here.
  if (rows > static_cast<std::size_t>(int32_max)) too_wide("m", std::to_string(rows), 32);
  // The table is the thread's own and is reused from group to group; it must hold exactly this
  // group's rows, since the split reads that many.
  lowered.resize(rows);
  const auto* data = reinterpret_cast<const char*>(ends);
  const auto count = static_cast<py::ssize_t>(rows);
  if constexpr (std::is_same<T, std::int32_t>::value) return read_int32_edges(data, count, given_n, base, lowered.data());
  // The ends lie without gaps, so the strides follow from the type: for 64-bit ends, 16 bytes from
  // edge to edge and 8 from one end to the other.
  return read_edges(data, count, 2 * sizeof(T), sizeof(T), read, given_n, base, lowered.data());
}

// Works in three stages: views and the order array are made with the GIL held, grouping and
// splitting run without it on raw pointers and C++ vectors, and Python objects are built once it
// is held again. With `evidence` each group keeps its whole split; without it, only the answer and
// n.
py::tuple split_groups(const py::object& keys_object, const py::object& labels, const py::object& edges_object,
                       const py::object& n_object, int base, bool evidence, std::size_t workers) {
  // At least one worker, or there would be no buffer for a thread to index below.
  workers = std::max<std::size_t>(1, workers);
  const std::optional<std::int64_t> given_n = vertex_count(n_object);
  // These hold the arrays that the views point into, so they must outlive the block that runs
  // without the GIL.
  py::object keep_keys, keep_edges;
  const View keys = view_of(keys_object, 0, "keys", keep_keys);
  const View edges = view_of(edges_object, 2, "edges", keep_edges);
  if (keys.rows != edges.rows)
    throw py::value_error("keys: " + std::to_string(keys.rows) + " keys for " + std::to_string(edges.rows) +
                          " edges; each edge needs one");
  // Allocated here because making a NumPy array needs the GIL; the loops below see only its data
  // pointer, null without evidence.
  py::array_t<std::int64_t> order(evidence ? edges.rows : 0);
  std::int64_t* const order_data = evidence ? order.mutable_data() : nullptr;

  std::optional<groups::Grouping> grouping;
  std::vector<std::int64_t> answers, vertices;
  std::vector<certified::bisplit::Split> splits;
  groups::FirstFault faults;
  {
    py::gil_scoped_release free;
    grouping.emplace(keys, workers);
    const std::size_t count = grouping->groups();
    // Sized before the threads start: group g writes slot g alone, so no lock is needed and
    // nothing is reallocated under another thread.
    answers.resize(count);
    vertices.resize(count);
    if (evidence) splits.resize(count);
    by_type(edges, [&](auto read) {
      using T = typename decltype(read)::type;
      std::unique_ptr<groups::Room<T>> copy;
      if (!grouping->runs_apart()) copy = grouping->gather<T>(edges, order_data);
      // One buffer and one edge table per thread, never more than there are groups: 8 workers on 3
      // groups make 3. Thread numbers must stay below this.
      std::vector<std::vector<T>> buffers(std::min(workers, count));
      std::vector<std::vector<Edge>> lowered(buffers.size());
      groups::each_group(count, workers, faults, [&](std::size_t g, std::size_t thread) {
        // Group g takes the rows from start[g] up to start[g + 1]: starts 0, 3, 5 give group 1 two
        // edges.
        const std::size_t rows = grouping->start()[g + 1] - grouping->start()[g];
        const T* ends = groups::group_rows(*grouping, copy.get(), edges, g, buffers[thread], order_data);
        const std::int32_t n = judge(ends, rows, read, given_n, base, lowered[thread]);
        vertices[g] = n;
        if (evidence) {
          splits[g] = certified::bisplit::split_of(n, lowered[thread].data(), rows);
          // A single loop makes the answer -1, whatever blocks were found; without loops it is
          // their number.
          answers[g] = splits[g].loops.empty() ? static_cast<std::int64_t>(splits[g].blocks.size()) : -1;
        } else {
          // The answer alone: the blocks without their colourings and walks.
          const certified::bisplit::Blocks blocks = certified::bisplit::blocks_of(n, lowered[thread].data(), rows);
          answers[g] = blocks.loops.empty() ? static_cast<std::int64_t>(blocks.starts.size()) : -1;
        }
      });
    });
  }
  // Raised only now that the GIL is held; one faulty group fails the whole call, and no results
  // are returned.
  if (faults.any()) groups::throw_for_key(faults, groups::key_text(*grouping, keys, labels, faults.group()));

  const std::vector<std::size_t>& starts = grouping->start();
  py::object results = py::none();
  if (evidence) {
    py::list list(static_cast<py::ssize_t>(splits.size()));
    for (std::size_t g = 0; g < splits.size(); ++g) {
      SplitResult result;
      result.n = static_cast<std::int32_t>(vertices[g]);
      result.m = starts[g + 1] - starts[g];
      result.base = base;
      // Moved, not copied, so splits[g] is spent afterwards; its answer was stored earlier.
      result.split = std::move(splits[g]);
      list[g] = py::cast(std::move(result));
    }
    results = list;
  }
  // The keys are returned only when the caller gave no labels. The starts have one more entry than
  // there are groups.
  return py::make_tuple(labels.is_none() ? py::object(groups::keys_array(*grouping, keys)) : py::object(py::none()),
                        int64_array(answers.size(), [&](std::size_t g) { return answers[g]; }),
                        int64_array(vertices.size(), [&](std::size_t g) { return vertices[g]; }),
                        int64_array(starts.size(), [&](std::size_t g) { return static_cast<std::int64_t>(starts[g]); }),
                        evidence ? py::object(order) : py::object(py::none()), results);
}

}  // namespace

void register_bisplit_groups(py::module_& module) {
  module.def("split_groups", &split_groups, py::arg("keys"), py::arg("labels"), py::arg("edges"), py::arg("n"),
             py::arg("base"), py::arg("evidence"), py::arg("workers"));
}

}  // namespace glue
