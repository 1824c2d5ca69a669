// The stream split of the Python module (stream.cpp), which core.cpp's
// module definition registers.
#pragma once

#include <pybind11/pybind11.h>

// Adds _core.StreamSplitter to `module`.
void register_stream(pybind11::module_& module);
