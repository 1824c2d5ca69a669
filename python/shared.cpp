// The array views, integer arguments and certificate files of shared.hpp.

#include "shared.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace glue {

// Judges shape first, then emptiness, then type, and fills the view last, from the array that is
// finally read. The view owns nothing: its pointer is good only while `keep` lives.
View view_of(const py::handle& object, int columns, const char* name, py::object& keep) {
  py::array array = py::reinterpret_borrow<py::array>(object);
  const bool empty = array.size() == 0;
  const auto shape_text = [&] {
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d)
      text += (d ? ", " : "") + std::to_string(array.shape(d)) + (array.ndim() == 1 ? "," : "");
    return text + ")";
  };
  // With `columns` 2, shape (0,) passes, since an empty Python list becomes such an array, but (0,
  // 3) is refused.
  if (columns == 0 ? array.ndim() != 1 : !(array.ndim() == 2 && array.shape(1) == columns) &&
                                             !(empty && array.ndim() == 1))
    throw std::invalid_argument(std::string(name) + ": an array of shape " + (columns ? "(m, 2)" : "(n,)") +
                                ", not " + shape_text());
  View view;
  // Before the type is judged, because NumPy makes an empty list an array of float64; `keep` stays
  // as it was.
  if (empty) return view;
  const char kind = array.dtype().kind();
  if (kind != 'i' && kind != 'u')
    throw WrongType(std::string(name) + ": an array of integers, not " +
                    shown(py::str(array.dtype()), true));
  // The swapped copy may have other strides than the caller's array, so it must replace `array`
  // before `keep`, the pointer and the strides are taken.
  if (!array.dtype().attr("isnative").cast<bool>())
    array = array.attr("astype")(array.dtype().attr("newbyteorder")("="));
  keep = array;
  view.data = static_cast<const char*>(array.data());
  view.rows = array.shape(0);
  view.row_stride = array.strides(0);
  view.column_stride = columns ? array.strides(1) : 0;
  view.kind = kind;
  view.itemsize = array.itemsize();
  // For int32 pairs: a row stride of 8 and a column stride of 4.
  view.contiguous = view.row_stride == view.itemsize * (columns ? columns : 1) &&
                    (columns == 0 || view.column_stride == view.itemsize);
  return view;
}

std::string shown(const py::handle& value, bool as_text) {
  return py::module_::import("bisplit_sumchain._common").attr("shown")(value, as_text).cast<std::string>();
}

// Needs a Python exception set on entry: constructing `fault` takes it out of the interpreter.
[[noreturn]] void raise_renamed(const std::string& name) {
  py::error_already_set fault;
  py::module_::import("bisplit_sumchain._common").attr("raise_renamed")(fault.value(), name);
  throw std::logic_error("raise_renamed returned");  // it always raises
}

std::string Where::text() const { return position < 0 ? what : std::string(what) + " " + std::to_string(position); }

std::int64_t int64_argument(const py::handle& value, const Where& where, int bits) {
  int overflow = 0;
  long long x = 0;
  // A bool is a subclass of int, so the exact check sends it to the branch below, which refuses
  // it.
  if (PyLong_CheckExact(value.ptr())) {
    x = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  } else {
    const char* type = Py_TYPE(value.ptr())->tp_name;
    if (PyBool_Check(value.ptr()) || std::strcmp(type, "numpy.bool_") == 0)
      throw WrongType(where.text() + ": " + (PyObject_IsTrue(value.ptr()) ? "True" : "False") +
                      " is a bool, not an integer");
    if (!PyIndex_Check(value.ptr())) throw WrongType(where.text() + ": \"" + shown(value, true) + "\" is not an integer");
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) raise_renamed(where.text());
    x = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  }
  // `overflow` has to be tested by itself: x is then -1, which would pass the 32-bit range.
  // 2147483648 fits 64 bits and is refused only when `bits` is 32.
  if (overflow != 0 || (bits == 32 && (x > int32_max || x < int32_min))) {
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) raise_renamed(where.text());
    too_wide(where.text(), shown(index, true), bits);
  }
  return x;
}

// Gives back an open descriptor that the caller must close.
int open_certificate(const py::object& path) {
  const py::object name = py::module_::import("os").attr("fsencode")(path);
  const std::string bytes = name.cast<std::string>();
  int fd = -1;
  int error = 0;
  {
    // A FIFO waits here for its writer: without the GIL.
    py::gil_scoped_release free;
    fd = ::open(bytes.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0) {
      // Kept in a local, since taking the GIL back may change errno.
      error = errno;
    } else {
      // open() succeeds on a directory, whose read would fail: refused as
      // Python's own open() refuses it.
      error = ::fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
      if (error != 0) {
        ::close(fd);
        // Leaves one test below for both kinds of failure.
        fd = -1;
      }
    }
  }
  if (fd < 0) {
    // The call below reads errno to choose the exception's class, and needs the GIL, held again
    // here.
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.ptr());
    throw py::error_already_set();
  }
  return fd;
}

}  // namespace glue
