// The block split for Python: the edges taken in (arrays of any integer type
// and layout, sequences of pairs of integers, or of labels), judged with the
// messages `bisplit` gives for the same instance in a file, and the
// library's split, certificate writer, verifier and families run with the
// GIL released.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "certified/bisplit/blocks.hpp"
#include "certified/bisplit/certificate_json.hpp"
#include "certified/bisplit/families.hpp"
#include "certified/bisplit/split.hpp"
#include "certified/bisplit/verify.hpp"
#include "certified/rng.hpp"
#include "bisplit.hpp"
#include "shared.hpp"

namespace glue {
namespace {

// The instance of a call, its edges lowered to 0..n-1 in a table of its own.
// The caller's array is read once, into this table, and judged and used
// there: another thread or process that changes the array during the call
// can change the instance the call sees, never lead it out of bounds.
struct EdgeInstance {
  std::int32_t n = 0;
  std::vector<Edge> lowered;
  py::list labels;  // with labels: vertex v + 1 is labels[v]
  bool labelled = false;
};

// The two items of the pair that stands for edge k (0-based), or TypeError.
// They stay alive while the pair does: a tuple's items are its own, and any
// other sequence's are taken as new references.
struct Pair {
  py::object holder;  // the tuple, or the two items taken from another sequence
  PyObject* first;
  PyObject* second;
};

Pair pair_of(const py::handle& item, std::int64_t k) {
  if (PyTuple_CheckExact(item.ptr()) && PyTuple_GET_SIZE(item.ptr()) == 2)
    return {py::reinterpret_borrow<py::object>(item), PyTuple_GET_ITEM(item.ptr(), 0), PyTuple_GET_ITEM(item.ptr(), 1)};
  const auto fault = [&] {
    return WrongType("edge " + std::to_string(k + 1) + ": " + shown(item) + " is not a pair of vertices");
  };
  if (PyUnicode_Check(item.ptr()) || PyBytes_Check(item.ptr()) || !PySequence_Check(item.ptr())) throw fault();
  const Py_ssize_t size = PySequence_Size(item.ptr());
  if (size != 2) {
    PyErr_Clear();
    throw fault();
  }
  py::object first = py::reinterpret_steal<py::object>(PySequence_GetItem(item.ptr(), 0));
  if (!first) throw py::error_already_set();
  py::object second = py::reinterpret_steal<py::object>(PySequence_GetItem(item.ptr(), 1));
  if (!second) throw py::error_already_set();
  PyObject* const a = first.ptr();
  PyObject* const b = second.ptr();
  return {py::make_tuple(std::move(first), std::move(second)), a, b};
}

// Calls pair(first, second, k) for each pair k of `edges`, any iterable of
// pairs; a list or tuple of them indexed directly. Each item is held while
// it is used, and a list's length read anew at each step, since a label's
// __eq__ may change the list. Messages count the pairs from `before` + 1.
template <class Each>
void for_each_pair(const py::object& edges, Each each, std::int64_t before = 0) {
  std::size_t k = 0;
  const auto one = [&](const py::handle& item) {
    if (k == static_cast<std::size_t>(int32_max)) too_wide("m", std::to_string(k + 1), 32);
    const Pair pair = pair_of(item, before + static_cast<std::int64_t>(k));
    each(pair.first, pair.second, k);
    ++k;
  };
  if (PyList_CheckExact(edges.ptr()) || PyTuple_CheckExact(edges.ptr())) {
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(edges.ptr()); ++i)
      one(py::reinterpret_borrow<py::object>(PySequence_Fast_GET_ITEM(edges.ptr(), i)));
  } else {
    for (const py::handle item : py::iter(edges)) one(item);
  }
}

// Labels numbered 0, 1, ... in order of first mention, equal labels alike as
// a dict keys them (the same object, or an equal hash and ==), in an open
// table of their hashes and objects: one probe a label where a dict costs
// its index, its entry and the object of the number. The labels the table
// points at are held by `labels`, in order.
class LabelNumbers {
 public:
  // Room for `expected` labels before the table grows.
  LabelNumbers(py::list& labels, std::size_t expected) : labels_(labels) {
    std::size_t size = 1024;
    while (size < 2 * expected) size *= 2;
    allocate(size);
  }

  // The label's number, or -1 with the Python error of its __hash__ or
  // __eq__ (or of an unhashable label) set.
  std::int32_t number(PyObject* label) {
    // A str's hash, once computed, is in the object: read without a call.
    Py_hash_t hash = PyUnicode_CheckExact(label) ? reinterpret_cast<PyASCIIObject*>(label)->hash : -1;
    if (hash == -1 && (hash = PyObject_Hash(label)) == -1) return -1;
    std::size_t i = first_slot(hash);
    for (std::size_t step = 1; slots_[i].key != nullptr; i = (i + step++) & mask()) {
      const Slot& slot = slots_[i];
      if (slot.key == label) return slot.number;
      if (slot.hash != hash) continue;
      const int equal = PyObject_RichCompareBool(slot.key, label, Py_EQ);
      if (equal != 0) return equal < 0 ? -1 : slot.number;
    }
    if (used_ == static_cast<std::size_t>(int32_max)) too_wide("n", std::to_string(int32_max + 1), 32);
    if (PyList_Append(labels_.ptr(), label) != 0) return -1;
    const auto number = static_cast<std::int32_t>(used_++);
    slots_[i] = {hash, label, number};
    if (2 * used_ > size_) grow();
    return number;
  }

 private:
  struct Slot {
    Py_hash_t hash;
    PyObject* key;  // nullptr: empty
    std::int32_t number;
  };

  // A table in pages of 2 MiB where the kernel gives them: its probes land
  // anywhere, and with small pages each would also miss the page tables.
  void allocate(std::size_t size) {
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    const bool huge = size * sizeof(Slot) >= huge_page;
    const std::size_t bytes = huge ? (size * sizeof(Slot) + huge_page - 1) / huge_page * huge_page : size * sizeof(Slot);
    void* memory = huge ? std::aligned_alloc(huge_page, bytes) : std::malloc(bytes);
    if (memory == nullptr) throw std::bad_alloc();
    if (huge) ::madvise(memory, bytes, MADV_HUGEPAGE);
    std::memset(memory, 0, bytes);
    storage_.reset(static_cast<Slot*>(memory));
    slots_ = storage_.get();
    size_ = size;
  }

  std::size_t mask() const { return size_ - 1; }
  // A multiplicative mix first: int hashes are the ints themselves.
  std::size_t first_slot(Py_hash_t hash) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9e3779b97f4a7c15u) >> 20) & mask();
  }
  void grow() {
    const std::unique_ptr<Slot[], Free> old(storage_.release());
    const std::size_t old_size = size_;
    allocate(2 * old_size);
    for (std::size_t o = 0; o < old_size; ++o) {
      const Slot& slot = old[o];
      if (slot.key == nullptr) continue;
      std::size_t i = first_slot(slot.hash);
      for (std::size_t step = 1; slots_[i].key != nullptr; i = (i + step++) & mask()) {
      }
      slots_[i] = slot;
    }
  }

  struct Free {
    void operator()(Slot* slots) const { std::free(slots); }
  };

  py::list& labels_;
  std::unique_ptr<Slot[], Free> storage_;
  Slot* slots_ = nullptr;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
};

EdgeInstance edge_instance(const py::object& edges, const py::object& n_object, int base, bool labels) {
  if (base != 0 && base != 1) throw std::invalid_argument("base must be 0 or 1, not " + std::to_string(base));
  EdgeInstance instance;
  if (labels) {
    // Each label, by equality, numbered 1, 2, ... in order of first mention.
    if (!n_object.is_none()) throw std::invalid_argument("n is the number of labels; it cannot be given with labels");
    const bool sized = PyList_CheckExact(edges.ptr()) || PyTuple_CheckExact(edges.ptr());
    const std::size_t m = sized ? static_cast<std::size_t>(PySequence_Fast_GET_SIZE(edges.ptr())) : 0;
    // As many labels as edges before the table grows (any graph whose
    // vertices are mostly named twice or more), up to 2^22 of them, beyond
    // which the table grows as the labels come.
    LabelNumbers numbers(instance.labels, std::min<std::size_t>(m, std::size_t{1} << 22));
    instance.lowered.reserve(m);
    for_each_pair(
        edges,
        [&](PyObject* u, PyObject* v, std::size_t k) {
      const std::int32_t a = numbers.number(u);
      const std::int32_t b = a < 0 ? -1 : numbers.number(v);
      // An unhashable label, or the label's own __hash__ or __eq__ failing:
      // Python's exception, with the edge it is in.
      if (b < 0) raise_renamed("edge " + std::to_string(k + 1));
      instance.lowered.push_back({a, b});
        });
    instance.labelled = true;
    instance.n = static_cast<std::int32_t>(instance.labels.size());
    return instance;
  }
  instance.n = read_edge_piece(edges, vertex_count(n_object), base, 0, instance.lowered);
  return instance;
}

}  // namespace

std::int32_t read_edge_piece(const py::object& edges, std::optional<std::int64_t> given_n, int base,
                             std::int64_t before, std::vector<Edge>& out) {
  out.clear();
  if (py::isinstance<py::array>(edges)) {
    py::object keep;
    const View view = view_of(edges, 2, "edges", keep);
    if (view.rows > int32_max) too_wide("m", std::to_string(view.rows), 32);
    out.resize(static_cast<std::size_t>(view.rows));
    Edge* lowered = out.data();
    std::int32_t n = 0;
    if (view.contiguous && view.kind == 'i' && view.itemsize == 4) {
      py::gil_scoped_release free;
      n = read_int32_edges(view.data, view.rows, given_n, base, lowered, before);
    } else {
      by_type(view, [&](auto read) {
        py::gil_scoped_release free;
        n = read_edges(view.data, view.rows, view.row_stride, view.column_stride, read, given_n, base, lowered,
                       before);
      });
    }
    return n;
  }
  // Any other iterable of pairs of integers, a generator too.
  std::vector<std::int64_t> ends;
  for_each_pair(
      edges,
      [&](PyObject* u, PyObject* v, std::size_t k) {
        const Where edge{"edge", before + static_cast<std::int64_t>(k) + 1};
        ends.push_back(int64_argument(u, edge, 32));
        ends.push_back(int64_argument(v, edge, 32));
      },
      before);
  const std::size_t k = ends.size() / 2;
  out.resize(k);
  return read_edges(reinterpret_cast<const char*>(ends.data()), static_cast<py::ssize_t>(k), 16, 8,
                    wide<std::int64_t>, given_n, base, out.data(), before);
}

namespace {

// What a split without its evidence cannot give.
const SplitResult& with_evidence(const SplitResult& r) {
  if (!r.evidence)
    throw std::invalid_argument("the split was made without its evidence: split(..., evidence=True) gives it");
  return r;
}

// The split of the blocks alone, as Split holds it.
certified::bisplit::Split split_of_blocks(const certified::bisplit::Blocks& blocks, std::size_t m) {
  certified::bisplit::Split split;
  split.loops = blocks.loops;
  for (std::size_t b = 0; b < blocks.starts.size(); ++b) {
    const std::int32_t last = b + 1 < blocks.starts.size() ? blocks.starts[b + 1] - 1 : static_cast<std::int32_t>(m) - 1;
    split.blocks.push_back({blocks.starts[b], last, 0, 0});
  }
  return split;
}

// A split as pickle keeps it: n, m, base and the split's tables.
py::tuple state_of(const SplitResult& r) {
  const certified::bisplit::Split& s = r.split;
  return py::make_tuple(r.n, r.m, r.base, r.evidence, bytes_of(s.loops), bytes_of(s.blocks),
                        bytes_of(s.cut_walks.vertices), bytes_of(s.cut_walks.edges), bytes_of(s.cut_walks.starts),
                        bytes_of(s.coloured), bytes_of(s.colour));
}

// The split of a state, judged to hold together as split_of leaves it, so
// that no offset or count of a hand-made state leads a reader astray.
SplitResult split_of_state(const py::tuple& state) {
  constexpr const char* type = "SplitResult";
  if (state.size() != 11) bad_state(type);
  SplitResult r;
  r.n = state[0].cast<std::int32_t>();
  r.m = state[1].cast<std::size_t>();
  r.base = state[2].cast<int>();
  if (!PyBool_Check(state[3].ptr())) bad_state(type);
  r.evidence = state[3].cast<bool>();
  certified::bisplit::Split& s = r.split;
  s.loops = table_of<std::int32_t>(state[4], type);
  s.blocks = table_of<certified::bisplit::Block>(state[5], type);
  s.cut_walks.vertices = table_of<std::int32_t>(state[6], type);
  s.cut_walks.edges = table_of<std::int32_t>(state[7], type);
  s.cut_walks.starts = table_of<std::size_t>(state[8], type);
  std::vector<std::int32_t> coloured = table_of<std::int32_t>(state[9], type);
  s.colour = table_of<std::uint8_t>(state[10], type);
  const auto& starts = s.cut_walks.starts;
  // Without evidence there are no walks at all: one offset, 0.
  const std::size_t walk_offsets = r.evidence ? std::max<std::size_t>(s.blocks.size(), 1) : 1;
  bool whole = r.n >= 0 && (r.base == 0 || r.base == 1) && coloured.size() == s.colour.size() &&
               s.cut_walks.vertices.size() == s.cut_walks.edges.size() && !starts.empty() && starts.front() == 0 &&
               starts.back() == s.cut_walks.vertices.size() && std::is_sorted(starts.begin(), starts.end()) &&
               starts.size() == walk_offsets;
  for (const certified::bisplit::Block& b : s.blocks)
    whole = whole && b.colouring_begin <= b.colouring_end && b.colouring_end <= s.colour.size() && b.first >= 0 &&
            b.first <= b.last && static_cast<std::size_t>(b.last) < r.m;
  for (const std::int32_t loop : s.loops) whole = whole && loop >= 0 && static_cast<std::size_t>(loop) < r.m;
  if (!whole) bad_state(type);
  s.coloured = std::move(coloured);
  return r;
}

}  // namespace

void register_bisplit(py::module_& module) {
  py::class_<SplitResult>(module, "SplitResult")
      .def_readonly("n", &SplitResult::n)
      .def_readonly("m", &SplitResult::m)
      .def_readonly("evidence", &SplitResult::evidence)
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
      .def("colouring_offsets", [](const SplitResult& given) {
        const SplitResult& r = with_evidence(given);
        const auto& blocks = r.split.blocks;
        return int64_array(blocks.size() + 1, [&](std::size_t b) {
          return static_cast<std::int64_t>(b < blocks.size() ? blocks[b].colouring_begin
                                           : blocks.empty()   ? 0
                                                              : blocks.back().colouring_end);
        });
      })
      .def("coloured", [](const SplitResult& given) {
        const SplitResult& r = with_evidence(given);
        return int64_array(r.split.colour.size(), [&](std::size_t i) { return r.split.coloured[i] + r.base; });
      })
      .def("colours", [](const SplitResult& given) {
        const SplitResult& r = with_evidence(given);
        py::array_t<std::uint8_t> out(static_cast<py::ssize_t>(r.split.colour.size()));
        if (!r.split.colour.empty()) std::memcpy(out.mutable_data(), r.split.colour.data(), r.split.colour.size());
        return out;
      })
      .def("cut_offsets", [](const SplitResult& given) {
        const SplitResult& r = with_evidence(given);
        return int64_array(r.split.cut_walks.starts.size(),
                           [&](std::size_t t) { return static_cast<std::int64_t>(r.split.cut_walks.starts[t]); });
      })
      .def("cut_vertices", [](const SplitResult& given) {
        const SplitResult& r = with_evidence(given);
        const auto& v = r.split.cut_walks.vertices;
        return int64_array(v.size(), [&](std::size_t i) { return v[i] + r.base; });
      })
      .def("cut_edges", [](const SplitResult& given) {
        const SplitResult& r = with_evidence(given);
        const auto& e = r.split.cut_walks.edges;
        return int64_array(e.size(), [&](std::size_t i) { return e[i]; });
      })
      .def("certificate_bytes", [](const SplitResult& given) {
        const SplitResult& r = with_evidence(given);
        Bytes out;
        {
          py::gil_scoped_release free;
          certified::bisplit::write_certificate(out, r.n, r.m, r.split);
        }
        return out.take();
      })
      // What pickle keeps of it (the package's Split and Chain reduce to it,
      // every protocol alike) and the result made again from it.
      .def("__eq__", [](const SplitResult& a, const SplitResult& b) { return state_of(a).equal(state_of(b)); })
      .def("state", &state_of);
  module.def("split_result", &split_of_state, py::arg("state"));

  module.def(
      "split",
      [](const py::object& edges, const py::object& n, int base, bool labels, bool evidence) {
        EdgeInstance instance = edge_instance(edges, n, base, labels);
        auto result = std::make_unique<SplitResult>();
        result->n = instance.n;
        result->m = instance.lowered.size();
        result->base = labels ? 1 : base;
        result->evidence = evidence;
        {
          py::gil_scoped_release free;
          const auto& edges_read = instance.lowered;
          result->split =
              evidence ? certified::bisplit::split_of(instance.n, edges_read)
                       : split_of_blocks(certified::bisplit::blocks_of(instance.n, edges_read.data(), edges_read.size()),
                                         edges_read.size());
        }
        return py::make_tuple(std::move(result), instance.labelled ? py::object(instance.labels) : py::none());
      },
      py::arg("edges"), py::arg("n"), py::arg("base"), py::arg("labels"), py::arg("evidence"));

  module.def(
      "bisplit_check",
      [](const py::object& edges, const py::object& n, int base, bool labels, const py::object& certificate) {
        const EdgeInstance instance = edge_instance(edges, n, base, labels);
        const std::vector<Edge>& table = instance.lowered;
        const auto verdict = with_certificate(certificate, [&](certified::json::CertificateStream& stream) {
          const certified::bisplit::Certificate c =
              certified::bisplit::read_certificate(stream, instance.n, static_cast<std::int64_t>(table.size()), table);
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
