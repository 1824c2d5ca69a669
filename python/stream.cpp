// bisplit_sumchain._core's stream split: the library's Splitter
// (certified/bisplit/splitter.hpp) for Python, edges pushed in pieces as
// NumPy arrays or iterables of pairs, each block it closes returned as a
// tuple that bisplit.py makes a Block of.
//
// Each piece is read from the caller's memory once, element by element, into
// a table of the glue's own, and only that copy is judged and split: another
// thread changing the array during the call changes at most which values are
// copied, never where anything is read or written. A piece is judged whole
// before any of it is pushed, so a rejected piece leaves the stream as it
// was, and the messages are the command's ("edge 7: vertex 9 is outside
// 1..5", edges counted over the whole stream).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "certified/bisplit/splitter.hpp"
#include "stream.hpp"

namespace py = pybind11;

namespace {

using certified::bisplit::Edge;

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

// One end as copied: its value, or, for an unsigned value beyond the signed
// 64-bit range, its digits' value in `raw`.
struct End {
  std::int64_t value;
  bool beyond;
  std::uint64_t raw;
};

template <class T>
void copy_ends(const char* data, py::ssize_t rows, py::ssize_t row_stride, py::ssize_t column_stride,
               std::vector<End>& out) {
  out.resize(2 * static_cast<std::size_t>(rows));
  for (py::ssize_t k = 0; k < rows; ++k)
    for (py::ssize_t side = 0; side < 2; ++side) {
      T x;
      std::memcpy(&x, data + k * row_stride + side * column_stride, sizeof x);
      End& end = out[static_cast<std::size_t>(2 * k + side)];
      if constexpr (std::is_unsigned<T>::value) {
        const auto u = static_cast<std::uint64_t>(x);
        end = {static_cast<std::int64_t>(u & 0x7fffffffffffffffU),
               u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), u};
      } else {
        end = {static_cast<std::int64_t>(x), false, 0};
      }
    }
}

// A value of the wrong type: TypeError, as core.cpp has it.
[[noreturn]] void wrong_type(const std::string& message) {
  PyErr_SetString(PyExc_TypeError, message.c_str());
  throw py::error_already_set();
}

// The ends of `edges`, an (k, 2) integer array of any dtype and layout or
// any iterable of pairs of integers, copied.
void copy_piece(const py::object& edges, std::int64_t pushed, std::vector<End>& out) {
  out.clear();
  if (py::isinstance<py::array>(edges)) {
    py::array array = py::reinterpret_borrow<py::array>(edges);
    if (array.size() == 0 && (array.ndim() == 1 || (array.ndim() == 2 && array.shape(1) == 2))) return;
    if (array.ndim() != 2 || array.shape(1) != 2) {
      std::string shape = "(";
      for (py::ssize_t d = 0; d < array.ndim(); ++d)
        shape += (d ? ", " : "") + std::to_string(array.shape(d)) + (array.ndim() == 1 ? "," : "");
      throw std::invalid_argument("edges: an array of shape (m, 2), not " + shape + ")");
    }
    const char kind = array.dtype().kind();
    if (kind != 'i' && kind != 'u')
      wrong_type("edges: an array of integers, not " + py::str(array.dtype()).cast<std::string>());
    if (!array.dtype().attr("isnative").cast<bool>()) array = array.attr("astype")(array.dtype().attr("newbyteorder")("="));
    const auto* data = static_cast<const char*>(array.data());
    const py::ssize_t rows = array.shape(0), rs = array.strides(0), cs = array.strides(1);
    const bool s = kind == 'i';
    switch (array.itemsize()) {
      case 1: s ? copy_ends<std::int8_t>(data, rows, rs, cs, out) : copy_ends<std::uint8_t>(data, rows, rs, cs, out); break;
      case 2: s ? copy_ends<std::int16_t>(data, rows, rs, cs, out) : copy_ends<std::uint16_t>(data, rows, rs, cs, out); break;
      case 4: s ? copy_ends<std::int32_t>(data, rows, rs, cs, out) : copy_ends<std::uint32_t>(data, rows, rs, cs, out); break;
      default: s ? copy_ends<std::int64_t>(data, rows, rs, cs, out) : copy_ends<std::uint64_t>(data, rows, rs, cs, out); break;
    }
    return;
  }
  std::int64_t k = pushed;
  for (const py::handle item : py::iter(edges)) {
    const std::string edge = "edge " + std::to_string(++k);
    if (PyUnicode_Check(item.ptr()) || PyBytes_Check(item.ptr()) || !PySequence_Check(item.ptr()) ||
        PySequence_Size(item.ptr()) != 2) {
      PyErr_Clear();
      wrong_type(edge + ": " + py::repr(item).cast<std::string>() + " is not a pair of vertices");
    }
    for (Py_ssize_t side = 0; side < 2; ++side) {
      py::object value = py::reinterpret_steal<py::object>(PySequence_GetItem(item.ptr(), side));
      if (!value) throw py::error_already_set();
      py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
      if (!index) {
        PyErr_Clear();
        wrong_type(edge + ": \"" + py::str(value).cast<std::string>() + "\" is not an integer");
      }
      int overflow = 0;
      const long long x = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
      if (overflow != 0)
        throw std::overflow_error(edge + ": \"" + py::str(index).cast<std::string>() + "\" is not a 32-bit integer");
      out.push_back({x, false, 0});
    }
  }
}

// A closed block as bisplit.py takes it: (start, stop, vertices, colours,
// cycle vertices, cycle edges), the cycle's None for the last block;
// vertices in the caller's numbering (from `base`), positions 0-based.
py::tuple block_tuple(const certified::bisplit::OwnedBlock& block, int base) {
  const auto numbers = [&](const std::vector<std::int32_t>& vertices) {
    py::array_t<std::int64_t> out(static_cast<py::ssize_t>(vertices.size()));
    std::int64_t* at = out.mutable_data();
    for (std::size_t i = 0; i < vertices.size(); ++i) at[i] = std::int64_t{vertices[i]} + base;
    return out;
  };
  py::array_t<std::uint8_t> colours(static_cast<py::ssize_t>(block.colours.size()));
  if (!block.colours.empty()) std::memcpy(colours.mutable_data(), block.colours.data(), block.colours.size());
  py::object cycle_vertices = py::none(), cycle_edges = py::none();
  if (block.cut) {
    cycle_vertices = numbers(block.walk_vertices);
    py::array_t<std::int64_t> edges(static_cast<py::ssize_t>(block.walk_edges.size()));
    std::memcpy(edges.mutable_data(), block.walk_edges.data(), block.walk_edges.size() * sizeof(std::int64_t));
    cycle_edges = edges;
  }
  return py::make_tuple(block.first, block.last + 1, numbers(block.vertices), colours, cycle_vertices, cycle_edges);
}

class StreamSplitter {
 public:
  StreamSplitter(std::int64_t n, int base, const py::object& m) : base_(base) {
    if (base != 0 && base != 1) throw std::invalid_argument("base must be 0 or 1, not " + std::to_string(base));
    if (n < 0) throw std::invalid_argument("n is negative (" + std::to_string(n) + ")");
    if (n > int32_max) throw std::overflow_error("n: \"" + std::to_string(n) + "\" is not a 32-bit integer");
    n_ = static_cast<std::int32_t>(n);
    if (m.is_none()) {
      splitter_ = certified::bisplit::Splitter(n_);
      return;
    }
    const auto most = m.cast<std::int64_t>();
    if (most < 0) throw std::invalid_argument("m is negative (" + std::to_string(most) + ")");
    most_ = most;
    splitter_ = certified::bisplit::Splitter(n_, static_cast<std::uint64_t>(most));
  }

  py::list push(const py::object& edges) {
    const Turn turn(*this);
    if (finished_) throw std::invalid_argument("the edge stream has ended: finish() was called");
    copy_piece(edges, splitter_.pushed(), ends_);
    const std::size_t count = ends_.size() / 2;
    if (most_ >= 0 && static_cast<std::int64_t>(count) > most_ - splitter_.pushed())
      throw std::invalid_argument("edges: " + std::to_string(splitter_.pushed() + static_cast<std::int64_t>(count)) +
                                  " edges in all, more than the " + std::to_string(most_) + " of m");
    lowered_.resize(count);
    const std::int64_t top = std::int64_t{base_} + n_ - 1;
    for (std::size_t k = 0; k < count; ++k) {
      Edge& edge = lowered_[k];
      for (int side = 0; side < 2; ++side) {
        const End& end = ends_[2 * k + static_cast<std::size_t>(side)];
        const auto name = [&] { return "edge " + std::to_string(splitter_.pushed() + static_cast<std::int64_t>(k) + 1); };
        if (end.beyond || end.value > int32_max || end.value < std::numeric_limits<std::int32_t>::min())
          throw std::overflow_error(name() + ": \"" + (end.beyond ? std::to_string(end.raw) : std::to_string(end.value)) +
                                    "\" is not a 32-bit integer");
        if (end.value < base_ || end.value > top)
          throw std::invalid_argument(name() + ": vertex " + std::to_string(end.value) + " is outside " +
                                      std::to_string(base_) + ".." + std::to_string(top));
        (side == 0 ? edge.first : edge.second) = static_cast<std::int32_t>(end.value - base_);
      }
    }
    certified::bisplit::BlockCollector closed;
    {
      py::gil_scoped_release free;
      splitter_.push(lowered_.data(), count, closed);
    }
    loops_.insert(loops_.end(), closed.loops.begin(), closed.loops.end());
    py::list blocks;
    for (const auto& block : closed.blocks) blocks.append(block_tuple(block, base_));
    return blocks;
  }

  py::object finish() {
    const Turn turn(*this);
    if (finished_) throw std::invalid_argument("the edge stream has ended: finish() was called");
    finished_ = true;
    certified::bisplit::BlockCollector closed;
    splitter_.finish(closed);
    if (closed.blocks.empty()) return py::none();
    return block_tuple(closed.blocks.front(), base_);
  }

  std::int32_t n() const { return n_; }
  std::int64_t pushed() const { return splitter_.pushed(); }
  std::int64_t blocks() const { return splitter_.blocks(); }
  bool looped() const { return splitter_.looped(); }
  bool finished() const { return finished_; }
  py::array_t<std::int64_t> loops() const {
    py::array_t<std::int64_t> out(static_cast<py::ssize_t>(loops_.size()));
    if (!loops_.empty()) std::memcpy(out.mutable_data(), loops_.data(), loops_.size() * sizeof(std::int64_t));
    return out;
  }

 private:
  // One call at a time: push lets go of the GIL while it splits, and a
  // second thread's call on the same splitter meanwhile would share its
  // tables. Taken and given back with the GIL held.
  class Turn {
   public:
    explicit Turn(StreamSplitter& splitter) : splitter_(splitter) {
      if (splitter_.busy_) {
        PyErr_SetString(PyExc_RuntimeError, "the splitter is in use by another thread");
        throw py::error_already_set();
      }
      splitter_.busy_ = true;
    }
    ~Turn() { splitter_.busy_ = false; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    StreamSplitter& splitter_;
  };

  bool busy_ = false;
  std::int32_t n_ = 0;
  int base_ = 1;
  std::int64_t most_ = -1;  // m, when given
  bool finished_ = false;
  certified::bisplit::Splitter splitter_{0};
  std::vector<End> ends_;  // the piece as copied
  std::vector<Edge> lowered_;
  std::vector<std::int64_t> loops_;
};

}  // namespace

void register_stream(py::module_& module) {
  py::class_<StreamSplitter>(module, "StreamSplitter")
      .def(py::init<std::int64_t, int, const py::object&>(), py::arg("n"), py::arg("base"), py::arg("m"))
      .def("push", &StreamSplitter::push)
      .def("finish", &StreamSplitter::finish)
      .def_property_readonly("n", &StreamSplitter::n)
      .def_property_readonly("pushed", &StreamSplitter::pushed)
      .def_property_readonly("blocks", &StreamSplitter::blocks)
      .def_property_readonly("looped", &StreamSplitter::looped)
      .def_property_readonly("finished", &StreamSplitter::finished)
      .def("loops", &StreamSplitter::loops);
}
