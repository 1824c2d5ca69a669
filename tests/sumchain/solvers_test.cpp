// Black-box tests of the four sum chain solvers: exact answers on the named
// cases and layouts, the exact rejection of input they cannot answer, the
// fixed capacities, and a seeded comparison with the brute-force models.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "certified/sumchain/model.hpp"
#include "instance_text.hpp"
#include "process.hpp"
#include "solver_paths.hpp"

namespace {

// The list of names comes from the model's own library, so the tests that loop over it, and the
// differential test that hands the same names to model_output, cover the same solvers.
const std::vector<std::string>& solvers() { return certified::sumchain::solvers(); }

// The tests set this solver apart in four places: it writes no line end, it reads n in 64 bits,
// its capacity counts values, and it answers a negative n with 0 where the others reject it.
bool is_hashed(const std::string& solver) { return solver == "sumchain_hashed"; }

// The bytes a solver writes for an answer: sumchain_hashed writes no line end.
std::string answer_bytes(const std::string& solver, const std::string& digits) {
  // Answers are compared byte for byte, so the line end belongs to the expected text: digits "4"
  // become "4\n", or plain "4" for sumchain_hashed.
  return digits + (is_hashed(solver) ? "" : "\n");
}

// A solver gets no arguments here; the whole instance, malformed or not, is passed as its input
// text.
tooling::Outcome run_solver(const std::string& solver, const std::string& input) {
  return tooling::run(solver_path(solver), {}, input);
}

// One run is held to three things: the exact bytes of the answer, nothing on the error stream, and
// exit status 0. They are EXPECTs, so one failing run reports all that differ, and a caller's loop
// goes on to its next case.
void expect_answer(const std::string& solver, const std::string& input, const std::string& bytes) {
  const auto outcome = run_solver(solver, input);
  EXPECT_EQ(outcome.out, bytes);
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(outcome.exited(0)) << outcome.status_text();
}

// A rejection leaves standard output empty, so a reader can't mistake part of an answer for one,
// and writes exactly one line. The caller passes the message without the program's name and line
// end, which are added here.
void expect_rejection(const std::string& solver, const std::string& input, const std::string& message) {
  const auto outcome = run_solver(solver, input);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, solver + ": " + message + "\n");
  EXPECT_TRUE(outcome.exited(1)) << outcome.status_text();
}

// An instance of n values, all `filler` except at the given positions (from 1).
std::string spiked(int n, std::int64_t L, std::int64_t R, std::int64_t filler,
                   const std::vector<std::pair<int, std::int64_t>>& spikes) {
  // The vector starts as n copies of the filler and the spikes then overwrite single places.
  // Positions count from 1, hence the - 1, and must lie in 1..n because the index is not checked.
  // If a position is given twice, the later value stays.
  certified::sumchain::Instance instance{L, R, std::vector<std::int64_t>(static_cast<std::size_t>(n), filler)};
  for (const auto& [position, value] : spikes) instance.values[static_cast<std::size_t>(position - 1)] = value;
  return tooling::to_text(instance);
}

// Values first, first + 1, ..., first + count - 1, then the `extra` values.
std::string ascending(std::int64_t count, std::int64_t first, std::int64_t L, std::int64_t R,
                      const std::vector<std::int64_t>& extra = {}) {
  // The announced n includes the extra values: a count of 500010 with one extra value announces
  // 500011. Leaving them out would turn them into text after the last value, which the solvers
  // ignore.
  std::string text = std::to_string(count + static_cast<std::int64_t>(extra.size())) + " " + std::to_string(L) +
                     " " + std::to_string(R) + "\n";
  for (std::int64_t i = 0; i < count; ++i) text += std::to_string(first + i) + "\n";
  for (const std::int64_t value : extra) text += std::to_string(value) + "\n";
  return text;
}

// The expected bytes are written out here and not built with answer_bytes, so a mistake in that
// helper cannot hide a changed line end. The instance is a single value, whose answer is 1 for
// every solver.
TEST(SumchainOutput, LineEndsAreEachSolversOwn) {
  const std::vector<std::pair<std::string, std::string>> expected{
      {"sumchain_segtree", "1\n"}, {"sumchain_hashed", "1"}, {"sumchain_bounds", "1\n"}, {"sumchain_window", "1\n"}};
  for (const auto& [solver, bytes] : expected) {
    SCOPED_TRACE(solver);
    expect_answer(solver, "1 0 0 7\n", bytes);
  }
}

// Both answers are digits alone; answer_bytes adds the line end that suits the solver.
struct AnswerCase {
  const char* name;
  std::string input;
  const char* answer;
  const char* window_answer;  // sumchain_window's: smaller where its windows miss a step
};

// As an example, "5 3 4" followed by 1 2 3 1 2 has the chain 1, 2, 1, 2: it skips the 3, each
// neighbouring pair sums to 3, and the answer is 4. The cases at the 64-bit edge come in pairs,
// one sum exactly on the limit and one a single step beyond it, where a wrapped sum would give a
// wrong answer.
TEST(SumchainAnswers, NamedCasesAndLayouts) {
  // With L = R = 0, the filler pairs with nothing: two fillers sum to 2000000000, and a filler
  // with a spike of 5 or -5 stays near 1000000000. Only 5 with -5 gives 0, so the spikes'
  // positions alone decide the answer.
  constexpr std::int64_t spike_filler = 1000000000;
  const std::vector<AnswerCase> cases{
      {"no values", "0 1 2", "0", "0"},
      {"no values, text after", "0 1 2 3 x y", "0", "0"},
      {"one value", "1 5 9 -3", "1", "1"},
      {"one value, L > R", "1 9 5 3", "1", "1"},
      {"two pairs of sum 3", "5 3 4\n1 2 3 1 2\n", "4", "4"},
      {"negative values and bounds", "3 -1 1\n-1 0 1\n", "3", "3"},
      {"sums alternate 5 and 4", "6 4 5\n4 1 3 2 2 3\n", "6", "6"},
      {"beyond 32 bits", "2 6000000001 6000000001\n3000000000 3000000001\n", "2", "2"},
      {"beyond 32 bits, one short", "2 6000000002 6000000002\n3000000000 3000000001\n", "1", "1"},
      {"L > R", "4 5 3\n1 2 3 4\n", "1", "1"},
      {"equal values that pair", "3 4 4\n2 2 2\n", "3", "3"},
      {"equal values that do not pair", "4 5 7\n2 2 2 2\n", "1", "1"},
      {"sums exactly L and exactly R", "3 5 9\n2 3 6\n", "3", "3"},
      {"a chain skips an element", "3 10 10\n4 100 6\n", "2", "2"},
      {"partners on both bounds", "4 -4 -2\n3 -5 2 -6\n", "4", "4"},
      {"window between two values", "2 50 50\n10 30\n", "1", "1"},
      {"window over every value", "4 -100 100\n-3 8 -20 7\n", "4", "4"},
      {"neighbours keep input order", "3 0 0\n1 1 -1\n", "2", "2"},
      {"best chain not at the end", "5 0 0\n1 -1 1 -1 7\n", "4", "4"},
      {"sum reaches max exactly", "2 -4611686018427387904 9223372036854775807\n"
                                  "4611686018427387904 4611686018427387903\n", "2", "2"},
      {"sum one above max", "2 -4611686018427387904 9223372036854775807\n"
                            "4611686018427387904 4611686018427387904\n", "1", "1"},
      {"sum reaches min exactly", "2 -9223372036854775808 4611686018427387903\n"
                                  "-4611686018427387904 -4611686018427387904\n", "2", "2"},
      {"sum one below min", "2 -9223372036854775808 4611686018427387902\n"
                            "-4611686018427387904 -4611686018427387905\n", "1", "1"},
      {"extreme bounds, value 0", "3 -9223372036854775808 9223372036854775807\n0 0 0\n", "3", "3"},
      {"largest value with L = R = 0", "2 0 0\n9223372036854775807 -9223372036854775807\n", "2", "2"},
      {"tabs", "5\t3\t4\t1\t2\t3\t1\t2", "4", "4"},
      {"CRLF", "5 3 4\r\n1 2 3 1 2\r\n", "4", "4"},
      {"one token per line", "5\n3\n4\n1\n2\n3\n1\n2\n", "4", "4"},
      {"leading blank lines", "\n\n  \t5 3 4 1 2 3 1 2", "4", "4"},
      {"text after the last value", "5 3 4 1 2 3 1 2 then 9 words", "4", "4"},
      {"plus signs", "+5 +3 +4 +1 +2 +3 +1 +2\n", "4", "4"},
      {"minus zero", "2 -0 +0 -0 0\n", "2", "2"},
      {"n = 999, step into the trailing window", spiked(999, 0, 0, spike_filler, {{500, 5}, {999, -5}}), "2", "2"},
      {"n = 999, step from position 1", spiked(999, 0, 0, spike_filler, {{1, 5}, {999, -5}}), "2", "2"},
      {"n = 1000, step from 499 (leading)", spiked(1000, 0, 0, spike_filler, {{499, 5}, {1000, -5}}), "2", "2"},
      {"n = 1000, step from 500 (neither)", spiked(1000, 0, 0, spike_filler, {{500, 5}, {1000, -5}}), "2", "1"},
      {"n = 1000, step from 501 (trailing)", spiked(1000, 0, 0, spike_filler, {{501, 5}, {1000, -5}}), "2", "2"},
      {"n = 1200, steps around the gap",
       spiked(1200, 0, 0, spike_filler, {{10, 5}, {100, -5}, {600, 5}, {1150, -5}}), "4", "3"},
  };
  // Each case runs on every solver, and the trace names both, since a failure inside expect_answer
  // would otherwise show only the helper's line.
  for (const auto& test : cases) {
    for (const auto& solver : solvers()) {
      SCOPED_TRACE(std::string(test.name) + ", " + solver);
      // Only sumchain_window may fall short. For n = 1000, a step from position 500 to 1000 is in
      // neither of its windows and gives 1 instead of 2, while steps from 499 or 501 are found.
      const std::string digits = solver == "sumchain_window" ? test.window_answer : test.answer;
      expect_answer(solver, test.input, answer_bytes(solver, digits));
    }
  }
}

// An empty hashed_message means that sumchain_hashed gives the same message as the others.
struct RejectCase {
  const char* name;
  std::string input;
  std::string message;         // after "PROGRAM: "
  std::string hashed_message;  // where sumchain_hashed, which reads n in 64 bits, differs
};

// The cases also fix which fault is reported first. L - value is checked as each value is read, so
// an overflow at value 1 wins over a malformed value 2. For L = 0 and the value
// -9223372036854775808, the difference is 9223372036854775808, one above the signed maximum.
TEST(SumchainRejects, InputOutsideTheFormat) {
  const std::vector<RejectCase> cases{
      {"empty input", "", "input ended before n", ""},
      {"only blanks", " \n\t\r\n", "input ended before n", ""},
      {"no L", "3", "input ended before L", ""},
      {"no R", "3 1\n", "input ended before R", ""},
      {"no values", "3 1 2\n", "input ended after 0 of 3 values", ""},
      {"truncated values", "3 1 2\n7 8", "input ended after 2 of 3 values", ""},
      {"letters for n", "abc 1 2", "n: \"abc\" is not a 32-bit integer", "n: \"abc\" is not a 64-bit integer"},
      {"letters for L", "1 x 2 3", "L: \"x\" is not a 64-bit integer", ""},
      {"a decimal fraction", "2 1 2\n1.5 3", "value 1: \"1.5\" is not a 64-bit integer", ""},
      {"digits then letters", "2 1 2\n5 7x", "value 2: \"7x\" is not a 64-bit integer", ""},
      {"a sign alone", "1 0 0 +", "value 1: \"+\" is not a 64-bit integer", ""},
      {"hexadecimal", "1 0 0 0x10", "value 1: \"0x10\" is not a 64-bit integer", ""},
      {"n beyond 32 bits", "2147483648 0 0 1 2", "n: \"2147483648\" is not a 32-bit integer",
       "n = 2147483648 exceeds the capacity of 500009 values"},
      {"n beyond 64 bits", "9223372036854775808 0 0 1", "n: \"9223372036854775808\" is not a 32-bit integer",
       "n: \"9223372036854775808\" is not a 64-bit integer"},
      {"value beyond 64 bits", "1 0 0 9223372036854775808", "value 1: \"9223372036854775808\" is not a 64-bit integer",
       ""},
      {"R below 64 bits", "1 0 -9223372036854775809 1", "R: \"-9223372036854775809\" is not a 64-bit integer", ""},
      {"L - value below the range", "1 -9223372036854775808 0 1",
       "value 1: L - value is outside the signed 64-bit range", ""},
      {"L - value above the range", "2 0 0 5 -9223372036854775808",
       "value 2: L - value is outside the signed 64-bit range", ""},
      {"R - value above the range", "3 0 9223372036854775807 4 0 -1",
       "value 3: R - value is outside the signed 64-bit range", ""},
      {"overflow found before a later malformed token", "3 -9223372036854775808 0 1 zz",
       "value 1: L - value is outside the signed 64-bit range", ""},
      {"announced count far beyond the data", "2000000000 0 0\n1 2\n", "input ended after 2 of 2000000000 values",
       "n = 2000000000 exceeds the capacity of 500009 values"},
  };
  for (const auto& test : cases) {
    for (const auto& solver : solvers()) {
      SCOPED_TRACE(std::string(test.name) + ", " + solver);
      // For n = 2147483648, one past the 32-bit maximum, the other solvers reject the token
      // itself, while sumchain_hashed can read it and rejects it by its capacity. With n =
      // 2000000000, which fits in 32 bits, the others read on until the values run out.
      const std::string& message = is_hashed(solver) && !test.hashed_message.empty() ? test.hashed_message : test.message;
      expect_rejection(solver, test.input, message);
    }
  }
}

TEST(SumchainRejects, NegativeCountExceptHashedWhichAnswersZero) {
  // The second input is the lowest 32-bit integer, so n itself is still readable and the sign is
  // the only ground for rejection. It also has L = R = 5 and values after it, which must not
  // change the 0 of sumchain_hashed.
  for (const auto& [input, n] : std::vector<std::pair<std::string, std::string>>{
           {"-1 0 0\n", "-1"}, {"-2147483648 5 5 1 2 3", "-2147483648"}}) {
    for (const auto& solver : solvers()) {
      SCOPED_TRACE(input + ", " + solver);
      if (is_hashed(solver)) expect_answer(solver, input, "0");
      else expect_rejection(solver, input, "n is negative (" + n + ")");
    }
  }
}

// Every pair sums to within [0, 2e9], so the chain takes every value, and
// value i's partners -i and 2e9 - i are all distinct: 3n ranks.
TEST(SumchainCapacity, HashedHoldsExactly500009Values) {
  // The largest sum, 500008 + 500009 = 1000017, is well below R. The three groups of ranks do not
  // meet: the values are 1..500009, the lower partners -500009..-1, and the upper partners
  // 1999499991..1999999999.
  expect_answer("sumchain_hashed", ascending(500009, 1, 0, 2000000000), "500009");
  expect_rejection("sumchain_hashed", ascending(500010, 1, 0, 2000000000),
                   "n = 500010 exceeds the capacity of 500009 values");
}

// The repeated 1 still extends the chain, since 1 + 500010 lies within the bounds, so the answer
// is 500011 although only 500010 values are distinct.
TEST(SumchainCapacity, SegtreeHoldsExactly500010DistinctValues) {
  // 500,011 values of which 500,010 are distinct: the limit is on distinct ones.
  expect_answer("sumchain_segtree", ascending(500010, 1, 0, 2000000000, {1}), "500011\n");
  expect_rejection("sumchain_segtree", ascending(500011, 1, 0, 2000000000),
                   "500011 distinct values exceed the capacity of 500010");
}

// ---------------------------------------------------------------------------
// Seeded comparison with the models

std::int64_t uniform(std::mt19937_64& random, std::int64_t low, std::int64_t high) {
  // Both ends are included and low must not exceed high. The distribution is made anew for each
  // draw, so the generator is the only state, and the order of calls in a maker is part of what a
  // seed means: adding or moving a draw changes the instances that follow from it.
  return std::uniform_int_distribution<std::int64_t>(low, high)(random);
}

// Small values and bounds, so pairs, equal values and L > R are all common.
certified::sumchain::Instance small_instance(std::mt19937_64& random) {
  certified::sumchain::Instance instance;
  // An n of 0 is included, so the empty instance is compared too.
  const auto n = uniform(random, 0, 14);
  const auto spread = uniform(random, 1, 8);
  // Values lie in -spread..spread, so pair sums lie in -2 * spread..2 * spread, the same range L
  // is drawn from. R starts up to 2 below L, which makes some windows empty.
  instance.L = uniform(random, -2 * spread, 2 * spread);
  instance.R = instance.L + uniform(random, -2, 2 * spread);
  for (std::int64_t i = 0; i < n; ++i) instance.values.push_back(uniform(random, -spread, spread));
  return instance;
}

// Values around +-centre, bounds around +-2 * centre, so that pair sums run
// past the 64-bit edge while L - a and R - a stay inside it; the bound
// offsets reach INT64_MAX (positive side) and INT64_MIN (negative side).
certified::sumchain::Instance edge_instance(std::mt19937_64& random, bool positive) {
  // Twice the centre is 2^63 - 20. The largest bound offset, 19, therefore gives exactly 2^63 - 1,
  // and -20 on the negative side gives exactly -2^63. Two values at offset 15 sum to 2^63 + 10,
  // past the edge. Widening the bound offsets would overflow in this generator itself.
  constexpr std::int64_t centre = (std::int64_t{1} << 62) - 10;
  certified::sumchain::Instance instance;
  const auto n = uniform(random, 1, 12);
  const auto bound = [&] {
    return positive ? 2 * centre + uniform(random, -12, 19) : -2 * centre - uniform(random, -12, 20);
  };
  instance.L = bound();
  instance.R = bound();
  // Crossed bounds are put in order three times out of four; the rest stay as L > R, where no pair
  // can fit.
  if (uniform(random, 0, 3) != 0 && instance.L > instance.R) std::swap(instance.L, instance.R);
  for (std::int64_t i = 0; i < n; ++i)
    instance.values.push_back(positive ? centre + uniform(random, -6, 15) : -centre - uniform(random, -6, 15));
  return instance;
}

// Wide 64-bit values whose partners stay in range: |a|, |L|, |R| <= 4e18.
// A few values are mirrored so that some pairs land inside [L, R].
certified::sumchain::Instance wide_instance(std::mt19937_64& random) {
  constexpr std::int64_t magnitude = 4000000000000000000;
  certified::sumchain::Instance instance;
  const auto n = uniform(random, 1, 12);
  instance.L = uniform(random, -magnitude, magnitude);
  // L plus the drawn width is at most 8e18, which still fits in 64 bits, and the minimum then
  // brings R back to the magnitude. R is never below L.
  instance.R = std::min(magnitude, instance.L + uniform(random, 0, magnitude));
  const std::int64_t middle = instance.L / 2 + instance.R / 2;
  for (std::int64_t i = 0; i < n; ++i) {
    // The first value has no predecessor to mirror, and the test of i comes first so that back()
    // is not reached on an empty vector.
    const bool mirrored = i > 0 && uniform(random, 0, 1) == 0;
    // A mirrored value is chosen to sum with its predecessor to the middle: for L = 0 and R = 10
    // the middle is 5, and a predecessor of 3 gives 2. The clamp keeps the value within the
    // magnitude, so that L - a and R - a stay in range; where it acts, the sum moves away from the
    // middle.
    instance.values.push_back(mirrored ? std::max(-magnitude, std::min(magnitude, middle - instance.values.back()))
                                       : uniform(random, -magnitude, magnitude));
  }
  return instance;
}

// n around 1000, large blockers that never pair, and one alternating chain
// +-step: a few links among the first 499 positions, one link at or after
// position 500 and a last link at least 500 positions later where n allows.
// From n = 1000 on, that last step lies outside both of sumchain_window's
// windows, and its answer falls one short. A few stray small values perturb it.
certified::sumchain::Instance window_instance(std::mt19937_64& random) {
  certified::sumchain::Instance instance;
  const auto n = uniform(random, 995, 1005);
  // L is at most 0 and R at least 0, so a link and its negation, which sum to 0, always pair.
  instance.L = uniform(random, -1, 0);
  instance.R = uniform(random, 0, 1);
  for (std::int64_t i = 0; i < n; ++i) instance.values.push_back(1000000000 + uniform(random, 0, 1000000));
  const auto set = [&](std::int64_t position, std::int64_t value) {
    instance.values[static_cast<std::size_t>(position - 1)] = value;
  };

  const std::int64_t step = uniform(random, 1, 3);
  std::int64_t link = step;
  std::vector<std::int64_t> early_links(static_cast<std::size_t>(uniform(random, 1, 4)));
  for (auto& position : early_links) position = uniform(random, 1, 499);
  // Sorting makes the signs alternate along the positions. A position drawn twice is written twice
  // and keeps the later sign, which can cost the chain a link: 5, 10, 10 leaves +step, +step. The
  // expected answer is computed from the finished instance, so this does no harm.
  std::sort(early_links.begin(), early_links.end());
  for (const std::int64_t position : early_links) {
    set(position, link);
    link = -link;
  }
  // The max keeps the range valid for n below 1000, where n - 500 is less than 500. For n = 995
  // the middle link is at 500 and the last at 995, only 495 later; for n = 1000 they are at 500
  // and 1000; for n = 1005 a middle link at 503 puts the last in 1003..1005.
  const std::int64_t middle_link = uniform(random, 500, std::max<std::int64_t>(500, n - 500));
  set(middle_link, link);
  set(uniform(random, std::min(n, middle_link + 500), n), -link);
  // The number of strays is drawn once, when the loop starts. A stray may land on a link and
  // replace it, or be 0.
  for (auto strays = uniform(random, 0, 2); strays > 0; --strays) set(uniform(random, 1, n), uniform(random, -3, 3));
  return instance;
}

// The maker is a plain function pointer, so a lambda in the table must capture nothing.
struct Family {
  const char* name;
  int instances;
  certified::sumchain::Instance (*make)(std::mt19937_64&);
};

TEST(SumchainDifferential, AgreesWithTheModels) {
  const std::vector<Family> families{
      {"small", 160, small_instance},
      {"positive edge", 40, [](std::mt19937_64& random) { return edge_instance(random, true); }},
      {"negative edge", 40, [](std::mt19937_64& random) { return edge_instance(random, false); }},
      {"wide", 40, wide_instance},
      {"around 1000", 20, window_instance},
  };
  // The seed runs on from one family to the next: small takes the first 160 and the positive edge
  // the 40 after them. Changing a family's count therefore gives every later family other
  // instances.
  std::uint64_t seed = 20240601;
  for (const auto& family : families) {
    for (int k = 0; k < family.instances; ++k, ++seed) {
      // Each instance has its own generator, so a reported seed and family are enough to build it
      // again without running those before it.
      std::mt19937_64 random(seed);
      const auto instance = family.make(random);
      const std::string input = tooling::to_text(instance);
      for (const auto& solver : solvers()) {
        const auto outcome = run_solver(solver, input);
        // The model is asked by solver name because the right output differs between them: it must
        // include the line end or its absence, and the shorter answer of sumchain_window where its
        // windows miss a step.
        const std::string expected = certified::sumchain::model_output(solver, instance);
        if (outcome.out == expected && outcome.err.empty() && outcome.exited(0)) continue;
        ADD_FAILURE() << solver << ", family " << family.name << ", seed " << seed << ": expected \"" << expected
                      << "\", got \"" << outcome.out << "\" (" << outcome.status_text() << ", stderr \""
                      << outcome.first_err_line() << "\")\ninstance:\n"
                      << input;
        // The first disagreement ends the whole test, since its message already prints the full
        // instance, which can run to about 1000 values.
        return;
      }
    }
  }
}

}  // namespace
