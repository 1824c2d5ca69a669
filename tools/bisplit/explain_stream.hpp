// explain --stream: the block split's certificate as JSON lines, written
// as the edges come (certified/bisplit/certificate_json.hpp has the lines,
// certified/bisplit/splitter.hpp the split).
#pragma once

#include <cstdint>

#include "edge_input.hpp"
#include "text_output.hpp"
#include "token_reader.hpp"

namespace tooling {

// The stream of the instance whose counts were read from `in`, its edges
// read on: the header, a line for each block the moment its cut is read
// (sent on before the reader waits for more), a line for each loop, and
// the answer. A fault in the input ends the run after the lines of the
// blocks decided before it. Memory by n, not by m.
void stream_bisplit(platform::TokenReader& in, const bisplit::Counts<std::int32_t>& counts, Text& out);

}  // namespace tooling
