// What the glue of both problems shares (python/bisplit.cpp,
// python/sumchain.cpp): the exception for a value of the wrong type, the
// reading of integer arrays of any dtype and layout, integer arguments and
// what a message quotes of them, the buffers and arrays handed back, the
// tables of pickled results, certificates to verify. Each problem's
// file registers its functions on the module with its register_* call, which
// python/module.cpp makes.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "certified/json/certificate_reader.hpp"

namespace glue {

namespace py = pybind11;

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

// A value of type T where it lies, whatever its alignment.
template <class T>
T load(const char* at) {
  T x;
  std::memcpy(&x, at, sizeof x);
  return x;
}

template <class T>
Wide wide(const char* at) {
  const T x = load<T>(at);
  if constexpr (std::is_unsigned<T>::value) {
    const auto u = static_cast<std::uint64_t>(x);
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return {0, true, u};
    return {static_cast<std::int64_t>(u), false, u};
  } else {
    return {static_cast<std::int64_t>(x), false, 0};
  }
}

inline std::string digits(const Wide& w) { return w.beyond ? std::to_string(w.raw) : std::to_string(w.value); }

// What is said of a count too large for the instance format, as the command
// says it of the same number in a file.
[[noreturn]] inline void too_wide(const std::string& what, const std::string& number, int bits) {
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
  int width = 1;            // values a row: the columns, 1 for a 1-D array
};

// `object` as an integer array of `columns` columns (0 for a 1-D array) in the
// machine's byte order; `keep` holds whatever array the view reads. An empty
// array of any type is taken as no rows.
View view_of(const py::handle& object, int columns, const char* name, py::object& keep);

// The reader of values of type T, `type` naming it for code that keeps the
// values in their own width.
template <class T>
struct Reader {
  using type = T;
  Wide operator()(const char* at) const { return wide<T>(at); }
};

// Calls `run(reader)` with the reader of the view's element type.
template <class Run>
void by_type(const View& view, Run run) {
  const bool s = view.kind == 'i';
  switch (view.itemsize) {
    case 1: s ? run(Reader<std::int8_t>{}) : run(Reader<std::uint8_t>{}); break;
    case 2: s ? run(Reader<std::int16_t>{}) : run(Reader<std::uint16_t>{}); break;
    case 4: s ? run(Reader<std::int32_t>{}) : run(Reader<std::uint32_t>{}); break;
    default: s ? run(Reader<std::int64_t>{}) : run(Reader<std::uint64_t>{}); break;
  }
}

// What a message quotes of a caller's object: at most 64 printable ASCII
// characters, its repr or with `as_text` a str itself (the package's
// _common.shown, one rule for C++ and Python).
std::string shown(const py::handle& value, bool as_text = false);

// Raises the Python exception in flight again as the caller's own, its
// message prefixed with `name`, its type kept, the original chained to it.
[[noreturn]] void raise_renamed(const std::string& name);

// The argument a message names, "L" or "edge 3"; written out only for a
// message, so that a loop over a million values builds no names.
struct Where {
  const char* what;
  std::int64_t position = -1;  // none
  std::string text() const;
};

// An integer argument as operator.index takes it, in the signed 64-bit (or
// 32-bit) range, or OverflowError as the command says it of the same number;
// TypeError for what is no integer and for a bool.
std::int64_t int64_argument(const py::handle& value, const Where& where, int bits = 64);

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

// ---------------------------------------------------------------------------
// Pickled results: each table as the bytes of its entries.

// A result's state that does not hold together, as a hand-made pickle may give.
[[noreturn]] inline void bad_state(const char* type) {
  throw std::invalid_argument(std::string("not the state of a ") + type);
}

template <class T>
py::bytes bytes_of(const T* data, std::size_t count) {
  return py::bytes(reinterpret_cast<const char*>(data), count * sizeof(T));
}

template <class T>
py::bytes bytes_of(const std::vector<T>& table) {
  return bytes_of(table.data(), table.size());
}

template <class T>
std::vector<T> table_of(const py::handle& bytes, const char* type) {
  if (!PyBytes_Check(bytes.ptr())) bad_state(type);
  char* data = nullptr;
  Py_ssize_t size = 0;
  PyBytes_AsStringAndSize(bytes.ptr(), &data, &size);
  if (size % static_cast<Py_ssize_t>(sizeof(T)) != 0) bad_state(type);
  std::vector<T> table(static_cast<std::size_t>(size) / sizeof(T));
  if (!table.empty()) std::memcpy(static_cast<void*>(table.data()), data, static_cast<std::size_t>(size));
  return table;
}

// ---------------------------------------------------------------------------
// Certificates to verify: bytes-like (read a buffer at a time, so a change
// to them during the call is seen at worst as other bytes), or a path, which
// is opened only once the instance has been judged, so that a rejected
// instance leaves no file open.

// The descriptor of the file at `path` (an os.PathLike), or the OSError that
// open() raises for it: FileNotFoundError, IsADirectoryError, ...
int open_certificate(const py::object& path);

template <class Verify>
auto with_certificate(const py::object& certificate, Verify verify) {
  if (py::hasattr(certificate, "__fspath__")) {
    // The stream closes the descriptor, whatever ends the reading.
    certified::json::CertificateStream stream(open_certificate(certificate), "certificate");
    py::gil_scoped_release free;
    return verify(stream);
  }
  py::buffer_info info = py::reinterpret_borrow<py::buffer>(certificate).request();
  certified::json::CertificateStream stream(static_cast<const char*>(info.ptr),
                                            static_cast<std::size_t>(info.size * info.itemsize), "certificate");
  py::gil_scoped_release free;
  return verify(stream);
}

// The functions of each problem, added to the module by python/module.cpp.
void register_bisplit(py::module_& module);
void register_sumchain(py::module_& module);
// The grouped calls, many instances by key in one call (groups.hpp).
void register_bisplit_groups(py::module_& module);
void register_sumchain_groups(py::module_& module);
// The block split as a stream (bisplit_stream.cpp).
void register_bisplit_stream(py::module_& module);

}  // namespace glue
