#include "platform.hpp"

namespace {
void solve() { platform::fail("not built yet"); }
}  // namespace

int main() { return platform::run_solver("bisplit_recheck", solve); }
