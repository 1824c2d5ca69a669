// bisplit_sumchain._core: the certified cores for Python, on NumPy arrays.
//
// The package's Python modules (bisplit.py, sumchain.py) give the names and
// the documentation; this file takes the instances in (arrays of any integer
// type and layout, or sequences of Python objects), judges them with the
// messages the commands give for the same instance in a file, and runs the
// library's split, chain, certificate writers, verifiers and families with
// the GIL released. Every fault is a Python exception: a rejected instance a
// ValueError, OverflowError or TypeError, a rejected certificate a
// CertificateError (a ValueError), a failed allocation a MemoryError.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "certified/bisplit/certificate_json.hpp"
#include "certified/bisplit/families.hpp"
#include "certified/bisplit/split.hpp"
#include "certified/bisplit/verify.hpp"
#include "certified/invalid.hpp"
#include "certified/json/certificate_reader.hpp"
#include "certified/rng.hpp"
#include "certified/sumchain/certificate_json.hpp"
#include "certified/sumchain/chain.hpp"
#include "certified/sumchain/families.hpp"
#include "certified/sumchain/verify.hpp"
#include "stream.hpp"

namespace py = pybind11;

namespace {

using certified::bisplit::Edge;

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();

// A value of the wrong type: TypeError. (ValueError and OverflowError are
// std::invalid_argument and std::overflow_error, as pybind11 has them.)
struct WrongType : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The integer a value of an array holds, as the widest type that takes every
// integer dtype: the signed ones and the unsigned ones below 2^63 as they
// are, an unsigned one above as `beyond`, with its digits kept for a message.
struct Wide {
  std::int64_t value;
  bool beyond;  // an unsigned value of 2^63 or more
  std::uint64_t raw;
};

template <class T>
Wide wide(const char* at) {
  T x;
  std::memcpy(&x, at, sizeof x);
  if constexpr (std::is_unsigned<T>::value) {
    const auto u = static_cast<std::uint64_t>(x);
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return {0, true, u};
    return {static_cast<std::int64_t>(u), false, u};
  } else {
    return {static_cast<std::int64_t>(x), false, 0};
  }
}

std::string digits(const Wide& w) { return w.beyond ? std::to_string(w.raw) : std::to_string(w.value); }

// What is said of a count too large for the instance format, as the command
// says it of the same number in a file.
[[noreturn]] void too_wide(const std::string& what, const std::string& number, int bits) {
  throw std::overflow_error(what + ": \"" + number + "\" is not a " + std::to_string(bits) + "-bit integer");
}

// ---------------------------------------------------------------------------
// Arrays

// An array's layout, taken with the GIL held, for loops that run without it.
struct View {
  const char* data = nullptr;
  py::ssize_t rows = 0;
  py::ssize_t row_stride = 0, column_stride = 0;
  char kind = 'i';
  py::ssize_t itemsize = 8;
  bool contiguous = false;  // C order, no gaps
};

// `object` as an integer array of `columns` columns (0 for a 1-D array) in the
// machine's byte order; `keep` holds whatever array the view reads. An empty
// array of any type is taken as no rows.
View view_of(const py::handle& object, int columns, const char* name, py::object& keep) {
  py::array array = py::reinterpret_borrow<py::array>(object);
  const bool empty = array.size() == 0;
  const auto shape_text = [&] {
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d)
      text += (d ? ", " : "") + std::to_string(array.shape(d)) + (array.ndim() == 1 ? "," : "");
    return text + ")";
  };
  if (columns == 0 ? array.ndim() != 1 : !(array.ndim() == 2 && array.shape(1) == columns) &&
                                             !(empty && array.ndim() == 1))
    throw std::invalid_argument(std::string(name) + ": an array of shape " + (columns ? "(m, 2)" : "(n,)") +
                                ", not " + shape_text());
  View view;
  if (empty) return view;
  const char kind = array.dtype().kind();
  if (kind != 'i' && kind != 'u')
    throw WrongType(std::string(name) + ": an array of integers, not " +
                    py::str(array.dtype()).cast<std::string>());
  if (!array.dtype().attr("isnative").cast<bool>())
    array = array.attr("astype")(array.dtype().attr("newbyteorder")("="));
  keep = array;
  view.data = static_cast<const char*>(array.data());
  view.rows = array.shape(0);
  view.row_stride = array.strides(0);
  view.column_stride = columns ? array.strides(1) : 0;
  view.kind = kind;
  view.itemsize = array.itemsize();
  view.contiguous = view.row_stride == view.itemsize * (columns ? columns : 1) &&
                    (columns == 0 || view.column_stride == view.itemsize);
  return view;
}

// Calls `run(reader)` with the reader of the view's element type.
template <class Run>
void by_type(const View& view, Run run) {
  const bool s = view.kind == 'i';
  switch (view.itemsize) {
    case 1: s ? run(wide<std::int8_t>) : run(wide<std::uint8_t>); break;
    case 2: s ? run(wide<std::int16_t>) : run(wide<std::uint16_t>); break;
    case 4: s ? run(wide<std::int32_t>) : run(wide<std::uint32_t>); break;
    default: s ? run(wide<std::int64_t>) : run(wide<std::uint64_t>); break;
  }
}

// An integer argument in the signed 64-bit range, or OverflowError as the
// command says it of `name`; TypeError for what is no integer.
std::int64_t int64_argument(const py::handle& value, const std::string& name, int bits = 64) {
  py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) {
    PyErr_Clear();
    throw WrongType(name + ": \"" + py::str(value).cast<std::string>() + "\" is not an integer");
  }
  int overflow = 0;
  const long long x = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0 || (bits == 32 && (x > int32_max || x < int32_min)))
    too_wide(name, py::str(index).cast<std::string>(), bits);
  return x;
}

// ---------------------------------------------------------------------------
// Block split instances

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

// ---------------------------------------------------------------------------
// Outputs

// A growing buffer for the certificate writers (json/certificate_writer.hpp).
class Bytes {
 public:
  char* room(std::size_t bytes) {
    if (used_ + bytes > data_.size()) data_.resize(std::max(2 * data_.size(), used_ + bytes));
    return data_.data() + used_;
  }
  void done(const char* end) { used_ = static_cast<std::size_t>(end - data_.data()); }
  py::bytes take() const { return py::bytes(data_.data(), used_); }

 private:
  std::vector<char> data_ = std::vector<char>(1 << 16);
  std::size_t used_ = 0;
};

// A new int64 array of `count` entries, entry i being f(i).
template <class F>
py::array_t<std::int64_t> int64_array(std::size_t count, F f) {
  py::array_t<std::int64_t> out(static_cast<py::ssize_t>(count));
  std::int64_t* p = out.mutable_data();
  for (std::size_t i = 0; i < count; ++i) p[i] = f(i);
  return out;
}

struct SplitResult {
  std::int32_t n = 0;
  std::size_t m = 0;
  int base = 1;
  certified::bisplit::Split split;
};

struct ChainResult {
  std::int64_t n = 0, L = 0, R = 0;
  std::vector<std::int32_t> chain;
};

// ---------------------------------------------------------------------------
// Sum chain instances

struct ValueInstance {
  std::int64_t L = 0, R = 0;
  const std::int64_t* values = nullptr;
  std::size_t n = 0;
  std::vector<std::int64_t> own;
  py::object keep;

  std::vector<std::int64_t> table() const { return own.empty() ? std::vector<std::int64_t>(values, values + n) : own; }
};

// The bound partners L - a and R - a of every value inside 64 bits, as the
// command requires of the values it reads.
void judge_values(const std::int64_t* values, std::size_t n, std::int64_t L, std::int64_t R) {
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t partner;
    if (__builtin_sub_overflow(L, values[i], &partner))
      throw std::invalid_argument("value " + std::to_string(i + 1) + ": L - value is outside the signed 64-bit range");
    if (__builtin_sub_overflow(R, values[i], &partner))
      throw std::invalid_argument("value " + std::to_string(i + 1) + ": R - value is outside the signed 64-bit range");
  }
}

ValueInstance value_instance(const py::object& values, const py::object& L, const py::object& R) {
  ValueInstance instance;
  instance.L = int64_argument(L, "L");
  instance.R = int64_argument(R, "R");
  if (py::isinstance<py::array>(values)) {
    const View view = view_of(values, 0, "values", instance.keep);
    if (view.rows > int32_max) too_wide("n", std::to_string(view.rows), 32);
    const bool in_place = view.contiguous && view.kind == 'i' && view.itemsize == 8;
    if (!in_place) instance.own.resize(static_cast<std::size_t>(view.rows));
    by_type(view, [&](auto read) {
      py::gil_scoped_release free;
      if (!in_place)
        for (py::ssize_t i = 0; i < view.rows; ++i) {
          const Wide w = read(view.data + i * view.row_stride);
          if (w.beyond) too_wide("value " + std::to_string(i + 1), digits(w), 64);
          instance.own[static_cast<std::size_t>(i)] = w.value;
        }
      instance.values = in_place ? reinterpret_cast<const std::int64_t*>(view.data) : instance.own.data();
      instance.n = static_cast<std::size_t>(view.rows);
      judge_values(instance.values, instance.n, instance.L, instance.R);
    });
    if (!in_place) instance.keep = py::none();
    return instance;
  }
  for (const py::handle item : py::iter(values)) {
    if (instance.own.size() == static_cast<std::size_t>(int32_max)) too_wide("n", std::to_string(int32_max + 1), 32);
    instance.own.push_back(int64_argument(item, "value " + std::to_string(instance.own.size() + 1)));
  }
  instance.values = instance.own.data();
  instance.n = instance.own.size();
  judge_values(instance.values, instance.n, instance.L, instance.R);
  return instance;
}

// ---------------------------------------------------------------------------
// Certificates to verify: bytes-like (read where they lie) or a descriptor
// that the stream closes.

template <class Verify>
auto with_certificate(const py::object& certificate, Verify verify) {
  if (py::isinstance<py::int_>(certificate)) {
    const int fd = certificate.cast<int>();
    std::unique_ptr<certified::json::CertificateStream> stream;
    try {
      stream = std::make_unique<certified::json::CertificateStream>(fd, "certificate");
    } catch (...) {
      ::close(fd);
      throw;
    }
    py::gil_scoped_release free;
    return verify(*stream);
  }
  py::buffer_info info = py::reinterpret_borrow<py::buffer>(certificate).request();
  certified::json::CertificateStream stream(static_cast<const char*>(info.ptr),
                                            static_cast<std::size_t>(info.size * info.itemsize), "certificate");
  py::gil_scoped_release free;
  return verify(stream);
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "The certified cores of bisplit and sumchain; see the bisplit_sumchain package.";

  py::register_exception<certified::Invalid>(module, "CertificateError", PyExc_ValueError);
  // By value: pybind11 takes a translator of exactly this signature.
  py::register_exception_translator([](std::exception_ptr fault) {  // NOLINT(performance-unnecessary-value-param)
    try {
      if (fault) std::rethrow_exception(fault);
    } catch (const WrongType& wrong) {
      PyErr_SetString(PyExc_TypeError, wrong.what());
    } catch (const std::overflow_error& wide) {
      PyErr_SetString(PyExc_OverflowError, wide.what());
    } catch (const std::bad_alloc&) {
      // As the commands say it.
      PyErr_SetString(PyExc_MemoryError, "out of memory");
    }
  });

  register_stream(module);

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

  py::class_<ChainResult>(module, "ChainResult")
      .def_readonly("n", &ChainResult::n)
      .def_readonly("L", &ChainResult::L)
      .def_readonly("R", &ChainResult::R)
      .def("positions", [](const ChainResult& r) {
        return int64_array(r.chain.size(), [&](std::size_t i) { return r.chain[i]; });
      })
      .def("certificate_bytes", [](const ChainResult& r) {
        Bytes out;
        {
          py::gil_scoped_release free;
          certified::sumchain::write_certificate(out, r.n, r.L, r.R, r.chain.data(), r.chain.size());
        }
        return out.take();
      });

  module.def(
      "longest_chain",
      [](const py::object& values, const py::object& L, const py::object& R) {
        const ValueInstance instance = value_instance(values, L, R);
        auto result = std::make_unique<ChainResult>();
        result->n = static_cast<std::int64_t>(instance.n);
        result->L = instance.L;
        result->R = instance.R;
        {
          py::gil_scoped_release free;
          result->chain = certified::sumchain::longest_chain(instance.L, instance.R, instance.values, instance.n);
        }
        return result;
      },
      py::arg("values"), py::arg("L"), py::arg("R"));

  module.def(
      "sumchain_check",
      [](const py::object& values, const py::object& L, const py::object& R, const py::object& certificate,
         bool optimal) {
        const ValueInstance instance = value_instance(values, L, R);
        const std::vector<std::int64_t> table = instance.table();
        const auto verdict = with_certificate(certificate, [&](certified::json::CertificateStream& stream) {
          const certified::sumchain::Certificate c = certified::sumchain::read_certificate(
              stream, static_cast<std::int64_t>(instance.n), instance.L, instance.R, table);
          return certified::sumchain::verify(instance.L, instance.R, table, c, optimal);
        });
        return py::make_tuple(verdict.length, verdict.greatest);
      },
      py::arg("values"), py::arg("L"), py::arg("R"), py::arg("certificate"), py::arg("optimal"));

  module.def("sumchain_families", [] { return certified::sumchain::families(); });

  module.def(
      "sumchain_generate",
      [](const std::string& family, std::int64_t count, std::optional<std::int64_t> L, std::optional<std::int64_t> R,
         std::optional<std::int64_t> min_value, std::optional<std::int64_t> max_value, std::uint64_t seed) {
        certified::sumchain::Instance instance;
        {
          py::gil_scoped_release free;
          certified::Rng rng(seed);
          instance = certified::sumchain::make_instance(family, {count, L, R, min_value, max_value}, rng);
        }
        py::array_t<std::int64_t> out(static_cast<py::ssize_t>(instance.values.size()));
        if (!instance.values.empty())
          std::memcpy(out.mutable_data(), instance.values.data(), instance.values.size() * sizeof(std::int64_t));
        return py::make_tuple(instance.L, instance.R, out);
      },
      py::arg("family"), py::arg("count"), py::arg("L"), py::arg("R"), py::arg("min"), py::arg("max"),
      py::arg("seed"));
}
