// bisplit_sumchain._core's stream split: the library's Splitter
// (certified/bisplit/splitter.hpp) for Python, edges pushed in pieces as
// NumPy arrays or iterables of pairs, each block it closes returned as a
// tuple that bisplit.py makes a Block of.
//
// Each piece is read as `split` reads its edges (bisplit.hpp): from the
// caller's memory once, into a table of the glue's own, and only that copy
// is judged and split, so that another thread changing the array during the
// call changes at most which values are copied, never where anything is
// read or written. A piece is judged whole
// before any of it is pushed, so a rejected piece leaves the stream as it
// was, and the messages are the command's ("edge 7: vertex 9 is outside
// 1..5", edges counted over the whole stream).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bisplit.hpp"
#include "certified/bisplit/splitter.hpp"
#include "shared.hpp"

namespace glue {
namespace {

using certified::bisplit::Edge;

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
  // n, base and m as bisplit.py has judged them by _common's rule; judged
  // again here against the 32-bit range of the format.
  StreamSplitter(const py::object& n, int base, const py::object& m) : base_(base) {
    if (base != 0 && base != 1) throw std::invalid_argument("base must be 0 or 1, not " + std::to_string(base));
    const std::int64_t count = int64_argument(n, {"n"}, 32);
    if (count < 0) throw std::invalid_argument("n is negative (" + std::to_string(count) + ")");
    n_ = static_cast<std::int32_t>(count);
    if (m.is_none()) {
      splitter_ = certified::bisplit::Splitter(n_);
      return;
    }
    const std::int64_t most = int64_argument(m, {"m"});
    if (most < 0) throw std::invalid_argument("m is negative (" + std::to_string(most) + ")");
    most_ = most;
    splitter_ = certified::bisplit::Splitter(n_, static_cast<std::uint64_t>(most));
  }

  py::list push(const py::object& edges) {
    const Turn turn(*this);
    if (finished_) throw std::invalid_argument("the edge stream has ended: finish() was called");
    // The whole piece read and judged before any of it is pushed.
    read_edge_piece(edges, std::optional<std::int64_t>(n_), base_, splitter_.pushed(), lowered_);
    const std::size_t count = lowered_.size();
    if (most_ >= 0 && static_cast<std::int64_t>(count) > most_ - splitter_.pushed())
      throw std::invalid_argument("edges: " + std::to_string(splitter_.pushed() + static_cast<std::int64_t>(count)) +
                                  " edges in all, more than the " + std::to_string(most_) + " of m");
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
  std::vector<Edge> lowered_;  // the piece as read
  std::vector<std::int64_t> loops_;
};

}  // namespace

void register_bisplit_stream(py::module_& module) {
  py::class_<StreamSplitter>(module, "StreamSplitter")
      .def(py::init<const py::object&, int, const py::object&>(), py::arg("n"), py::arg("base"), py::arg("m"))
      .def("push", &StreamSplitter::push)
      .def("finish", &StreamSplitter::finish)
      .def_property_readonly("n", &StreamSplitter::n)
      .def_property_readonly("pushed", &StreamSplitter::pushed)
      .def_property_readonly("blocks", &StreamSplitter::blocks)
      .def_property_readonly("looped", &StreamSplitter::looped)
      .def_property_readonly("finished", &StreamSplitter::finished)
      .def("loops", &StreamSplitter::loops);
}

}  // namespace glue
