/*
 * Smoke-tests one solver binary end to end.
 */
#include <gtest/gtest.h>

#include "models.hpp"
#include "process.hpp"
#include "solver_paths.hpp"

// Edge 3 1 closes the triangle, so a second block starts.
TEST(BisplitSmoke, Triangle) {
  const auto outcome = tooling::run(solver_path("bisplit_dsu"), {}, "3 3\n1 2\n2 3\n3 1\n");
  EXPECT_EQ(outcome.out, "2\n");
  EXPECT_TRUE(outcome.exited(0));
}
