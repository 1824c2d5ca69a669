#include "certified/sumchain/families.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

namespace certified {
namespace sumchain {
namespace {

__extension__ using Wide = __int128;  // bound arithmetic that may leave 64 bits

constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void refuse(const std::string& message) { throw std::invalid_argument(message); }

std::int64_t clamp_to_int64(Wide x) {
  if (x < int64_min) return int64_min;
  if (x > int64_max) return int64_max;
  return static_cast<std::int64_t>(x);
}

}  // namespace

const std::vector<std::string>& families() {
  static const std::vector<std::string> names{"random", "equal", "far-pair", "extreme"};
  return names;
}

bool within_format(const Instance& instance) {
  for (const std::int64_t a : instance.values)
    for (const std::int64_t bound : {instance.L, instance.R}) {
      const Wide partner = Wide{bound} - a;
      if (partner < int64_min || partner > int64_max) return false;
    }
  return true;
}

namespace {

void refuse_options(const std::string& family, const Request& request, bool bounds, bool range) {
  if ((bounds && (request.lower_bound || request.upper_bound)) ||
      (range && (request.min_value || request.max_value)))
    refuse(family + " takes no " + (bounds ? "--L, --R" : "") + (bounds && range ? ", " : "") +
           (range ? "--min, --max" : ""));
}

// The values a for which L - a and R - a both stay inside 64 bits:
// a >= max(L, R) - INT64_MAX and a <= min(L, R) - INT64_MIN. Never empty.
std::pair<std::int64_t, std::int64_t> admissible_values(std::int64_t L, std::int64_t R) {
  return {clamp_to_int64(Wide{std::max(L, R)} - int64_max), clamp_to_int64(Wide{std::min(L, R)} - int64_min)};
}

// Gathers values into pieces of a few thousand for the sink: one call a piece.
class ValueBatch {
 public:
  explicit ValueBatch(ValueSink& sink) : sink_(sink) { buffer_.reserve(capacity); }

  void add(std::int64_t value) {
    buffer_.push_back(value);
    if (buffer_.size() == capacity) flush();
  }

  void flush() {
    if (!buffer_.empty()) sink_.values(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  static constexpr std::size_t capacity = 8192;
  ValueSink& sink_;
  std::vector<std::int64_t> buffer_;
};

// Draws its partners among all earlier values, so it makes the instance in
// `instance` and hands each finished piece of it to `sink` when there is one.
void extreme(const Request& request, Rng& rng, Instance& instance, ValueSink* sink) {
  static constexpr std::array<std::int64_t, 9> edges{
      int64_min, int64_min + 1, -(std::int64_t{1} << 62), -1, 0, 1, std::int64_t{1} << 62, int64_max - 1,
      int64_max};
  const auto pick_edge = [&] { return edges[rng.below(edges.size())]; };
  std::int64_t L = request.lower_bound.value_or(pick_edge());
  std::int64_t R = request.upper_bound.value_or(pick_edge());
  // A proper window, so that chains form; only given bounds make L > R. The
  // draw once kept L > R in one case of four; it stays, so that every seed
  // whose bounds came out in order keeps its instance.
  if (!request.lower_bound && !request.upper_bound && L > R) {
    rng.below(4);
    std::swap(L, R);
  }

  // The values' room is taken before the counts go out, so that memory that
  // runs out for it leaves nothing written.
  const auto n = static_cast<std::size_t>(request.count);
  const auto [lo, hi] = admissible_values(L, R);
  instance = {L, R, {}};
  auto& values = instance.values;
  values.reserve(n);
  if (sink) sink->counts(n, L, R);
  // Made a piece at a time, each piece's room taken at once (while it is in
  // the cache) and filled by index.
  constexpr std::size_t piece = 8192;
  for (std::size_t made = 0; made < n; made = values.size()) {
    values.resize(std::min(n, made + piece));
    for (std::size_t i = made; i < values.size(); ++i) {
      switch (i == 0 ? rng.below(2) : rng.below(3)) {
        case 0: {
          // The range may be as narrow as one value.
          const Wide inward = static_cast<int>(rng.below(3));
          const Wide near_end = rng.one_in(2) ? Wide{lo} + inward : Wide{hi} - inward;
          values[i] = static_cast<std::int64_t>(std::clamp<Wide>(near_end, lo, hi));
          break;
        }
        case 1: values[i] = rng.between(lo, hi); break;
        default: {
          // A partner whose sum with an earlier value meets a bound exactly or
          // just misses it.
          const std::int64_t earlier = values[rng.below(i)];
          const Wide target = Wide{rng.one_in(2) ? L : R} + static_cast<int>(rng.below(3)) - 1;
          values[i] = static_cast<std::int64_t>(std::clamp<Wide>(target - earlier, lo, hi));
          break;
        }
      }
    }
    if (sink) sink->values(values.data() + made, values.size() - made);
  }
}

// Fills an Instance as the families make it.
class Collector final : public ValueSink {
 public:
  explicit Collector(Instance& instance) : instance_(instance) {}
  void counts(std::size_t n, std::int64_t L, std::int64_t R) override {
    instance_.L = L;
    instance_.R = R;
    instance_.values.reserve(n);
  }
  void values(const std::int64_t* first, std::size_t count) override {
    instance_.values.insert(instance_.values.end(), first, first + count);
  }

 private:
  Instance& instance_;
};

}  // namespace

void make_instance(const std::string& family, const Request& request, Rng& rng, ValueSink& sink) {
  if (request.count < 0 || request.count > int32_max) refuse("n must lie in 0..2147483647");
  const auto n = static_cast<std::size_t>(request.count);

  if (family == "random" || family == "equal") {
    const std::int64_t min_value = request.min_value.value_or(-1'000'000'000);
    const std::int64_t max_value = request.max_value.value_or(1'000'000'000);
    if (min_value > max_value) refuse("--min is above --max");
    if (family == "random") {
      const std::int64_t L = request.lower_bound.value_or(-100'000'000);
      const std::int64_t R = request.upper_bound.value_or(100'000'000);
      // Both ends of the value range decide whether some L - a leaves 64 bits.
      if (!within_format({L, R, {min_value, max_value}}))
        refuse("L - a or R - a leaves 64 bits for some a in [min, max]");
      sink.counts(n, L, R);
      ValueBatch batch(sink);
      for (std::size_t i = 0; i < n; ++i) batch.add(rng.between(min_value, max_value));
      batch.flush();
    } else {
      const std::int64_t v = rng.between(min_value, max_value);
      const Wide twice = Wide{v} * 2;
      if ((!request.lower_bound || !request.upper_bound) && (twice < int64_min || twice > int64_max))
        refuse("2v leaves 64 bits for v = " + std::to_string(v) + "; give --L and --R");
      const std::int64_t L = request.lower_bound.value_or(static_cast<std::int64_t>(twice));
      const std::int64_t R = request.upper_bound.value_or(static_cast<std::int64_t>(twice));
      // No value, no difference to leave 64 bits.
      if (n > 0 && !within_format({L, R, {v}})) refuse("L - v or R - v leaves 64 bits");
      sink.counts(n, L, R);
      ValueBatch batch(sink);
      for (std::size_t i = 0; i < n; ++i) batch.add(v);
      batch.flush();
    }
  } else if (family == "far-pair") {
    refuse_options(family, request, true, true);
    if (n < 1000) refuse("far-pair needs n >= 1000");
    const auto position = static_cast<std::size_t>(rng.between(500, static_cast<std::int64_t>(n) - 500));
    sink.counts(n, 0, 0);
    ValueBatch batch(sink);
    for (std::size_t i = 1; i < n; ++i) batch.add(i == position ? 5 : 1'000'000'000);
    batch.add(-5);
    batch.flush();
  } else if (family == "extreme") {
    refuse_options(family, request, false, true);
    Instance instance;
    extreme(request, rng, instance, &sink);
  } else {
    refuse("unknown sumchain family \"" + family + "\"");
  }
}

Instance make_instance(const std::string& family, const Request& request, Rng& rng) {
  Instance instance;
  if (family == "extreme" && request.count >= 0 && request.count <= int32_max) {
    // extreme keeps its values anyway: they become the instance itself.
    refuse_options(family, request, false, true);
    extreme(request, rng, instance, nullptr);
    return instance;
  }
  Collector collector(instance);
  make_instance(family, request, rng, collector);
  return instance;
}

}  // namespace sumchain
}  // namespace certified
