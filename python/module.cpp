// bisplit_sumchain._core: the certified cores for Python, on NumPy arrays.
//
// The package's Python modules (bisplit.py, sumchain.py) give the names and
// the documentation; the glue of each problem (bisplit.cpp and
// bisplit_stream.cpp, sumchain.cpp, over what shared.hpp gives all) takes
// the instances in, judges them with the messages the commands give for the
// same instance in a file, and runs the library with the GIL released.
// Every fault is a Python exception: a rejected instance a ValueError,
// OverflowError or TypeError, a rejected certificate a CertificateError (a
// ValueError), a failed allocation a MemoryError. This file makes the module
// and lists the files that add to it.

#include <pybind11/pybind11.h>

#include <exception>
#include <new>
#include <stdexcept>

#include "certified/invalid.hpp"
#include "shared.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_core, module) {
  module.doc() = "The certified cores of bisplit and sumchain; see the bisplit_sumchain package.";

  py::register_exception<certified::Invalid>(module, "CertificateError", PyExc_ValueError);
  // By value: pybind11 takes a translator of exactly this signature.
  py::register_exception_translator([](std::exception_ptr fault) {  // NOLINT(performance-unnecessary-value-param)
    try {
      if (fault) std::rethrow_exception(fault);
    } catch (const glue::WrongType& wrong) {
      PyErr_SetString(PyExc_TypeError, wrong.what());
    } catch (const std::overflow_error& wide) {
      PyErr_SetString(PyExc_OverflowError, wide.what());
    } catch (const std::bad_alloc&) {
      // As the commands say it.
      PyErr_SetString(PyExc_MemoryError, "out of memory");
    }
  });

  // Each file of functions adds its own, one call a file.
  glue::register_bisplit(module);
  glue::register_sumchain(module);
  glue::register_bisplit_groups(module);
  glue::register_sumchain_groups(module);
  glue::register_bisplit_stream(module);
}
