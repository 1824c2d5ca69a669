// The pool that the certificate writers and readers make their pieces on:
// results taken in order, never more than the window made ahead, and the
// first fault in order of the pieces the one that is thrown.
#include "certified/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using certified::in_order;

struct Shape {
  std::size_t count;
  unsigned threads;
  std::size_t window;
};

class InOrder : public ::testing::TestWithParam<Shape> {};

TEST_P(InOrder, TakesEveryPieceOnceInOrderWithinTheWindow) {
  const Shape shape = GetParam();
  std::atomic<long> ahead{0};
  std::atomic<long> most_ahead{0};
  std::vector<std::size_t> taken;
  in_order(
      shape.count, shape.threads, shape.window,
      [&](std::size_t i) {
        const long now = ++ahead;
        long seen = most_ahead.load();
        while (now > seen && !most_ahead.compare_exchange_weak(seen, now)) {
        }
        // Pieces of uneven cost, so that they end out of order.
        if (i % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200));
        return std::to_string(i);
      },
      [&](std::size_t i, const std::string& made) {
        --ahead;
        EXPECT_EQ(made, std::to_string(i));
        taken.push_back(i);
      });
  ASSERT_EQ(taken.size(), shape.count);
  for (std::size_t i = 0; i < taken.size(); ++i) ASSERT_EQ(taken[i], i);
  // The window's pieces, and the next one started while this one is taken.
  EXPECT_LE(most_ahead.load(), static_cast<long>(shape.window) + 1);
}

INSTANTIATE_TEST_SUITE_P(Shapes, InOrder,
                         ::testing::Values(Shape{0, 4, 4}, Shape{1, 4, 4}, Shape{200, 1, 1}, Shape{200, 2, 1},
                                           Shape{200, 8, 3}, Shape{500, 8, 64}, Shape{5, 16, 2}));

TEST(InOrderFaults, TheFirstFaultInOrderIsThrownAndNothingAfterItIsTaken) {
  for (const unsigned threads : {1U, 2U, 8U}) {
    std::vector<std::size_t> taken;
    try {
      in_order(
          100, threads, 16,
          [](std::size_t i) {
            // The later fault ends first.
            if (i == 5) throw std::runtime_error("piece 5");
            if (i == 3) {
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
              throw std::runtime_error("piece 3");
            }
            return i;
          },
          [&](std::size_t i, std::size_t) { taken.push_back(i); });
      ADD_FAILURE() << "no fault with " << threads << " threads";
    } catch (const std::runtime_error& fault) {
      EXPECT_STREQ(fault.what(), "piece 3") << threads << " threads";
    }
    EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2})) << threads << " threads";
  }
}

TEST(InOrderFaults, AFaultWhileTakingEndsTheWork) {
  for (const unsigned threads : {1U, 2U, 8U}) {
    std::atomic<std::size_t> made{0};
    EXPECT_THROW(in_order(
                     10000, threads, 4, [&](std::size_t i) {
                       ++made;
                       return i;
                     },
                     [](std::size_t i, std::size_t) {
                       if (i == 10) throw std::logic_error("taking 10");
                     }),
                 std::logic_error);
    // The window bounds what was made past the fault.
    EXPECT_LE(made.load(), 10U + 1 + 4 + threads) << threads << " threads";
  }
}

// Every task once, the first on the calling thread and the others beside
// it; every task ends before the first fault in order of t is thrown.
TEST(OnThreads, RunsEveryTaskOnceAndThrowsTheFirstFaultInOrder) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
    std::vector<std::atomic<int>> runs(count);
    std::thread::id first;
    certified::on_threads(count, [&](std::size_t t) {
      ++runs[t];
      if (t == 0) first = std::this_thread::get_id();
    });
    for (std::size_t t = 0; t < count; ++t) EXPECT_EQ(runs[t].load(), 1) << "task " << t << " of " << count;
    if (count > 0) {
      EXPECT_EQ(first, std::this_thread::get_id());
    }
  }
  std::atomic<int> ended{0};
  try {
    certified::on_threads(6, [&](std::size_t t) {
      if (t == 5) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++ended;
      if (t == 2 || t == 5) throw std::runtime_error("task " + std::to_string(t));
    });
    ADD_FAILURE() << "no fault thrown";
  } catch (const std::runtime_error& fault) {
    EXPECT_EQ(std::string(fault.what()), "task 2");
  }
  EXPECT_EQ(ended.load(), 6);
}

TEST(UsableProcessors, AtLeastOne) { EXPECT_GE(certified::usable_processors(), 1U); }

}  // namespace
