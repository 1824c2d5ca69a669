// The sum chain for Python: the values taken in (arrays of any integer type
// and layout, or sequences of Python integers), judged with the messages
// `sumchain` gives for the same instance in a file, and the library's chain,
// certificate writer, verifier and families run with the GIL released.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "certified/rng.hpp"
#include "certified/sumchain/certificate_json.hpp"
#include "certified/sumchain/chain.hpp"
#include "certified/sumchain/families.hpp"
#include "certified/sumchain/verify.hpp"
#include "shared.hpp"

namespace glue {
namespace {

struct ChainResult {
  std::int64_t n = 0, L = 0, R = 0;
  std::vector<std::int32_t> chain;
};

// A chain as pickle keeps it.
py::tuple state_of(const ChainResult& r) { return py::make_tuple(r.n, r.L, r.R, bytes_of(r.chain)); }

// The chain of a state, its positions judged to lie within the values.
ChainResult chain_of_state(const py::tuple& state) {
  constexpr const char* type = "ChainResult";
  if (state.size() != 4) bad_state(type);
  ChainResult r;
  r.n = state[0].cast<std::int64_t>();
  r.L = state[1].cast<std::int64_t>();
  r.R = state[2].cast<std::int64_t>();
  r.chain = table_of<std::int32_t>(state[3], type);
  for (const std::int32_t p : r.chain)
    if (p < 0 || p >= r.n) bad_state(type);
  return r;
}


// The instance of a call, its values in a table of its own: the caller's
// array is read once, into it, and judged and used there, so that a change
// to the array during the call changes at worst the values the call sees.
struct ValueInstance {
  std::int64_t L = 0, R = 0;
  std::vector<std::int64_t> values;
};

// The bound partners L - a and R - a of every value inside 64 bits, as the
// command requires of the values it reads.
void judge_values(const std::vector<std::int64_t>& values, std::int64_t L, std::int64_t R) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::int64_t partner;
    if (__builtin_sub_overflow(L, values[i], &partner))
      throw std::invalid_argument("value " + std::to_string(i + 1) + ": L - value is outside the signed 64-bit range");
    if (__builtin_sub_overflow(R, values[i], &partner))
      throw std::invalid_argument("value " + std::to_string(i + 1) + ": R - value is outside the signed 64-bit range");
  }
}

ValueInstance value_instance(const py::object& values, const py::object& L, const py::object& R) {
  ValueInstance instance;
  instance.L = int64_argument(L, {"L"});
  instance.R = int64_argument(R, {"R"});
  if (py::isinstance<py::array>(values)) {
    py::object keep;
    const View view = view_of(values, 0, "values", keep);
    if (view.rows > int32_max) too_wide("n", std::to_string(view.rows), 32);
    instance.values.resize(static_cast<std::size_t>(view.rows));
    std::int64_t* out = instance.values.data();
    py::gil_scoped_release free;
    if (view.contiguous && view.kind == 'i' && view.itemsize == 8) {
      std::memcpy(out, view.data, static_cast<std::size_t>(view.rows) * sizeof(std::int64_t));
    } else {
      by_type(view, [&](auto read) {
        for (py::ssize_t i = 0; i < view.rows; ++i) {
          const Wide w = read(view.data + i * view.row_stride);
          if (w.beyond) too_wide("value " + std::to_string(i + 1), digits(w), 64);
          out[i] = w.value;
        }
      });
    }
    judge_values(instance.values, instance.L, instance.R);
    return instance;
  }
  for (const py::handle item : py::iter(values)) {
    if (instance.values.size() == static_cast<std::size_t>(int32_max)) too_wide("n", std::to_string(int32_max + 1), 32);
    instance.values.push_back(int64_argument(item, {"value", static_cast<std::int64_t>(instance.values.size() + 1)}));
  }
  judge_values(instance.values, instance.L, instance.R);
  return instance;
}

}  // namespace

void register_sumchain(py::module_& module) {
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
      })
      .def("__eq__", [](const ChainResult& a, const ChainResult& b) { return state_of(a).equal(state_of(b)); })
      .def("state", &state_of);
  module.def("chain_result", &chain_of_state, py::arg("state"));

  module.def(
      "longest_chain",
      [](const py::object& values, const py::object& L, const py::object& R) {
        const ValueInstance instance = value_instance(values, L, R);
        auto result = std::make_unique<ChainResult>();
        result->n = static_cast<std::int64_t>(instance.values.size());
        result->L = instance.L;
        result->R = instance.R;
        {
          py::gil_scoped_release free;
          result->chain = certified::sumchain::longest_chain(instance.L, instance.R, instance.values);
        }
        return result;
      },
      py::arg("values"), py::arg("L"), py::arg("R"));

  module.def(
      "sumchain_check",
      [](const py::object& values, const py::object& L, const py::object& R, const py::object& certificate,
         bool optimal) {
        const ValueInstance instance = value_instance(values, L, R);
        const std::vector<std::int64_t>& table = instance.values;
        const auto verdict = with_certificate(certificate, [&](certified::json::CertificateStream& stream) {
          const certified::sumchain::Certificate c = certified::sumchain::read_certificate(
              stream, static_cast<std::int64_t>(table.size()), instance.L, instance.R, table);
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

}  // namespace glue
