// The block split for Python: the edges taken in (arrays of any integer type
// and layout, sequences of pairs of integers, or of labels), judged with the
// messages `bisplit` gives for the same instance in a file, and the
// library's split, certificate writer, verifier and families run with the
// GIL released.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "certified/bisplit/certificate_json.hpp"
#include "certified/bisplit/families.hpp"
#include "certified/bisplit/split.hpp"
#include "certified/bisplit/verify.hpp"
#include "certified/rng.hpp"
#include "shared.hpp"

namespace glue {
namespace {

using certified::bisplit::Edge;


// The instance of a call, its edges lowered to 0..n-1: in place when the
// caller's array already is (32-bit, C order, vertices from 0), else in a
// table of its own.
struct EdgeInstance {
  std::int32_t n = 0;
  std::size_t m = 0;
  const Edge* edges = nullptr;
  std::vector<Edge> lowered;
  py::object keep;  // the array read in place
  py::list labels;  // with labels: vertex v + 1 is labels[v]
  bool labelled = false;

  std::vector<Edge> table() const {
    return lowered.empty() && m > 0 ? std::vector<Edge>(edges, edges + m) : lowered;
  }
};

// Judges the edges in `pairs` (an end at pairs[2k], pairs[2k + 1] of edge k)
// as the command judges them in a file: the first end, in input order, that
// is not a 32-bit integer or lies outside base..base+n-1, n being given or the
// highest end less base plus one. Lowers them into `out`, when given.
template <class Read>
std::int32_t judge_edges(const char* data, py::ssize_t rows, py::ssize_t row_stride, py::ssize_t column_stride,
                         Read read, std::optional<std::int64_t> given_n, int base, Edge* out) {
  if (rows > int32_max) too_wide("m", std::to_string(rows), 32);
  std::int64_t low = std::numeric_limits<std::int64_t>::max(), high = std::numeric_limits<std::int64_t>::min();
  bool beyond = false;
  for (py::ssize_t k = 0; k < rows; ++k)
    for (int side = 0; side < 2; ++side) {
      const Wide w = read(data + k * row_stride + side * column_stride);
      beyond |= w.beyond;
      low = std::min(low, w.value);
      high = std::max(high, w.value);
    }
  std::int64_t n = given_n ? *given_n : rows == 0 ? 0 : high - base + 1;
  const std::int64_t top = base + n - 1;
  if (beyond || low < base || high > top || high > int32_max || low < int32_min) {
    for (py::ssize_t k = 0; k < rows; ++k)
      for (int side = 0; side < 2; ++side) {
        const Wide w = read(data + k * row_stride + side * column_stride);
        const std::string edge = "edge " + std::to_string(k + 1);
        if (w.beyond || w.value > int32_max || w.value < int32_min) too_wide(edge, digits(w), 32);
        if (w.value < base || w.value > top)
          throw std::invalid_argument(edge + ": vertex " + std::to_string(w.value) + " is outside " +
                                      std::to_string(base) + ".." + std::to_string(top));
      }
  }
  if (n > int32_max) too_wide("n", std::to_string(n), 32);
  if (out)
    for (py::ssize_t k = 0; k < rows; ++k)
      out[k] = {static_cast<std::int32_t>(read(data + k * row_stride).value - base),
                static_cast<std::int32_t>(read(data + k * row_stride + column_stride).value - base)};
  return static_cast<std::int32_t>(n);
}

std::optional<std::int64_t> vertex_count(const py::object& n) {
  if (n.is_none()) return std::nullopt;
  const std::int64_t count = int64_argument(n, "n", 32);
  if (count < 0) throw std::invalid_argument("n is negative (" + std::to_string(count) + ")");
  return count;
}

// The two items of the pair that stands for edge k, or TypeError.
std::pair<py::object, py::object> pair_of(const py::handle& item, std::size_t k) {
  const auto fault = [&] {
    return WrongType("edge " + std::to_string(k + 1) + ": " + py::repr(item).cast<std::string>() +
                     " is not a pair of vertices");
  };
  if (PyUnicode_Check(item.ptr()) || PyBytes_Check(item.ptr()) || !PySequence_Check(item.ptr())) throw fault();
  const Py_ssize_t size = PySequence_Size(item.ptr());
  if (size != 2) {
    PyErr_Clear();
    throw fault();
  }
  py::object first = py::reinterpret_steal<py::object>(PySequence_GetItem(item.ptr(), 0));
  py::object second = py::reinterpret_steal<py::object>(PySequence_GetItem(item.ptr(), 1));
  if (!first || !second) throw py::error_already_set();
  return {std::move(first), std::move(second)};
}

EdgeInstance edge_instance(const py::object& edges, const py::object& n_object, int base, bool labels) {
  if (base != 0 && base != 1) throw std::invalid_argument("base must be 0 or 1, not " + std::to_string(base));
  EdgeInstance instance;
  if (labels) {
    // Each label, by equality, numbered 1, 2, ... in order of first mention.
    if (!n_object.is_none()) throw std::invalid_argument("n is the number of labels; it cannot be given with labels");
    py::dict numbers;
    std::size_t k = 0;
    const auto number = [&](const py::object& label) -> std::int32_t {
      PyObject* found = PyDict_GetItemWithError(numbers.ptr(), label.ptr());
      if (found) return static_cast<std::int32_t>(PyLong_AsLong(found));
      if (PyErr_Occurred()) {
        // An unhashable label: Python's own message, with the edge it is in.
        py::error_already_set error;
        throw WrongType("edge " + std::to_string(k + 1) + ": " + std::string(py::str(error.value())));
      }
      const auto next = static_cast<std::int32_t>(instance.labels.size());
      if (next == int32_max) too_wide("n", std::to_string(std::int64_t{next} + 1), 32);
      numbers[label] = next;
      instance.labels.append(label);
      return next;
    };
    for (const py::handle item : py::iter(edges)) {
      if (k == static_cast<std::size_t>(int32_max)) too_wide("m", std::to_string(k + 1), 32);
      const auto [u, v] = pair_of(item, k);
      const std::int32_t a = number(u);
      instance.lowered.push_back({a, number(v)});
      ++k;
    }
    instance.labelled = true;
    instance.n = static_cast<std::int32_t>(instance.labels.size());
    instance.m = instance.lowered.size();
    instance.edges = instance.lowered.data();
    return instance;
  }
  const std::optional<std::int64_t> given_n = vertex_count(n_object);
  if (py::isinstance<py::array>(edges)) {
    const View view = view_of(edges, 2, "edges", instance.keep);
    const bool in_place = view.contiguous && view.kind == 'i' && view.itemsize == 4 && base == 0;
    if (!in_place) instance.lowered.resize(static_cast<std::size_t>(view.rows));
    by_type(view, [&](auto read) {
      py::gil_scoped_release free;
      instance.n = judge_edges(view.data, view.rows, view.row_stride, view.column_stride, read, given_n, base,
                               in_place ? nullptr : instance.lowered.data());
    });
    instance.m = static_cast<std::size_t>(view.rows);
    instance.edges = in_place ? reinterpret_cast<const Edge*>(view.data) : instance.lowered.data();
    if (!in_place) instance.keep = py::none();
    return instance;
  }
  // Any other iterable of pairs of integers, a generator too.
  std::vector<std::int64_t> ends;
  std::size_t k = 0;
  for (const py::handle item : py::iter(edges)) {
    const auto [u, v] = pair_of(item, k);
    const std::string edge = "edge " + std::to_string(k + 1);
    ends.push_back(int64_argument(u, edge, 32));
    ends.push_back(int64_argument(v, edge, 32));
    ++k;
  }
  instance.lowered.resize(k);
  const py::ssize_t rows = static_cast<py::ssize_t>(k);
  instance.n = judge_edges(reinterpret_cast<const char*>(ends.data()), rows, 16, 8, wide<std::int64_t>, given_n, base,
                           instance.lowered.data());
  instance.m = k;
  instance.edges = instance.lowered.data();
  return instance;
}

struct SplitResult {
  std::int32_t n = 0;
  std::size_t m = 0;
  int base = 1;
  certified::bisplit::Split split;
};

}  // namespace

void register_bisplit(py::module_& module) {
  py::class_<SplitResult>(module, "SplitResult")
      .def_readonly("n", &SplitResult::n)
      .def_readonly("m", &SplitResult::m)
      .def_property_readonly("answer",
                             [](const SplitResult& r) -> py::object {
                               if (!r.split.loops.empty()) return py::none();
                               return py::int_(r.split.blocks.size());
                             })
      .def("loops", [](const SplitResult& r) {
        return int64_array(r.split.loops.size(), [&](std::size_t i) { return r.split.loops[i]; });
      })
      .def("starts", [](const SplitResult& r) {
        return int64_array(r.split.blocks.size(), [&](std::size_t b) { return r.split.blocks[b].first; });
      })
      .def("stops", [](const SplitResult& r) {
        return int64_array(r.split.blocks.size(), [&](std::size_t b) { return r.split.blocks[b].last + 1; });
      })
      .def("colouring_offsets", [](const SplitResult& r) {
        const auto& blocks = r.split.blocks;
        return int64_array(blocks.size() + 1, [&](std::size_t b) {
          return static_cast<std::int64_t>(b < blocks.size() ? blocks[b].colouring_begin
                                           : blocks.empty()   ? 0
                                                              : blocks.back().colouring_end);
        });
      })
      .def("coloured", [](const SplitResult& r) {
        return int64_array(r.split.colour.size(), [&](std::size_t i) { return r.split.coloured[i] + r.base; });
      })
      .def("colours", [](const SplitResult& r) {
        py::array_t<std::uint8_t> out(static_cast<py::ssize_t>(r.split.colour.size()));
        if (!r.split.colour.empty()) std::memcpy(out.mutable_data(), r.split.colour.data(), r.split.colour.size());
        return out;
      })
      .def("cut_offsets", [](const SplitResult& r) {
        return int64_array(r.split.cut_walks.starts.size(),
                           [&](std::size_t t) { return static_cast<std::int64_t>(r.split.cut_walks.starts[t]); });
      })
      .def("cut_vertices", [](const SplitResult& r) {
        const auto& v = r.split.cut_walks.vertices;
        return int64_array(v.size(), [&](std::size_t i) { return v[i] + r.base; });
      })
      .def("cut_edges", [](const SplitResult& r) {
        const auto& e = r.split.cut_walks.edges;
        return int64_array(e.size(), [&](std::size_t i) { return e[i]; });
      })
      .def("certificate_bytes", [](const SplitResult& r) {
        Bytes out;
        {
          py::gil_scoped_release free;
          certified::bisplit::write_certificate(out, r.n, r.m, r.split);
        }
        return out.take();
      });

  module.def(
      "split",
      [](const py::object& edges, const py::object& n, int base, bool labels) {
        EdgeInstance instance = edge_instance(edges, n, base, labels);
        auto result = std::make_unique<SplitResult>();
        result->n = instance.n;
        result->m = instance.m;
        result->base = labels ? 1 : base;
        {
          py::gil_scoped_release free;
          result->split = certified::bisplit::split_of(instance.n, instance.edges, instance.m);
        }
        return py::make_tuple(std::move(result), instance.labelled ? py::object(instance.labels) : py::none());
      },
      py::arg("edges"), py::arg("n"), py::arg("base"), py::arg("labels"));

  module.def(
      "bisplit_check",
      [](const py::object& edges, const py::object& n, int base, bool labels, const py::object& certificate) {
        const EdgeInstance instance = edge_instance(edges, n, base, labels);
        const std::vector<Edge> table = instance.table();
        const auto verdict = with_certificate(certificate, [&](certified::json::CertificateStream& stream) {
          const certified::bisplit::Certificate c =
              certified::bisplit::read_certificate(stream, instance.n, static_cast<std::int64_t>(instance.m), table);
          return certified::bisplit::verify(table, c);
        });
        return py::make_tuple(verdict.loops, verdict.blocks, verdict.cuts);
      },
      py::arg("edges"), py::arg("n"), py::arg("base"), py::arg("labels"), py::arg("certificate"));

  module.def("bisplit_families", [] { return certified::bisplit::families(); });

  module.def(
      "bisplit_generate",
      [](const std::string& family, std::int64_t vertices, std::optional<std::int64_t> edges, std::uint64_t seed) {
        certified::bisplit::Instance instance;
        {
          py::gil_scoped_release free;
          certified::Rng rng(seed);
          instance = certified::bisplit::make_instance(family, vertices, edges, rng);
        }
        py::array_t<std::int32_t> out({static_cast<py::ssize_t>(instance.edges.size()), py::ssize_t{2}});
        std::int32_t* p = out.mutable_data();
        for (const auto& [u, v] : instance.edges) {
          *p++ = u;
          *p++ = v;
        }
        return py::make_tuple(instance.n, out);
      },
      py::arg("family"), py::arg("vertices"), py::arg("edges"), py::arg("seed"));
}

}  // namespace glue
