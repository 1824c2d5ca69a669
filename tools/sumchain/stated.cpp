// The sum chain's stated differences: from n = 1000 on, sumchain_window's
// windows miss partners in between, so it may print a smaller length; more
// values than sumchain_hashed holds, or more distinct values than
// sumchain_segtree holds, which that solver rejects; and an instance outside
// the format, where the solvers' readings differ on purpose.

#include "stated.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "certified/sumchain/model.hpp"

namespace tooling::comparison {
namespace {

// Whether `values` holds more than `limit` distinct numbers; the values are
// sorted and made unique whenever they fill twice the limit, so that at most
// that many are held at once.
class DistinctCount {
 public:
  explicit DistinctCount(std::size_t limit) : limit_(limit) {}
  void add(std::int64_t value) {
    if (above_) return;
    values_.push_back(value);
    if (values_.size() >= 2 * limit_ + 2) settle();
  }
  bool above() {
    settle();
    return above_;
  }

 private:
  void settle() {
    std::sort(values_.begin(), values_.end());
    values_.erase(std::unique(values_.begin(), values_.end()), values_.end());
    if (values_.size() > limit_) {
      above_ = true;
      std::vector<std::int64_t>().swap(values_);
    }
  }
  std::size_t limit_;
  std::vector<std::int64_t> values_;
  bool above_ = false;
};

}  // namespace

std::vector<StatedDifference> sumchain_stated(InstanceTokens& tokens) {
  std::string problem;
  const auto outside = [&](const std::string& why) {
    return std::vector<StatedDifference>{
        {"outside the format: " + why, certified::sumchain::solvers(), Allowed::any_outcome}};
  };
  const auto n = tokens.next(Named{"n"}, problem);
  if (!n) return outside(problem);
  const auto L = tokens.next(Named{"L"}, problem);
  if (!L) return outside(problem);
  const auto R = tokens.next(Named{"R"}, problem);
  if (!R) return outside(problem);
  if (*n < 0 || *n > int32_max) return outside("n is not in 0..2147483647");

  __extension__ using Wide = __int128;
  DistinctCount distinct(500'010);
  for (std::int64_t i = 1; i <= *n; ++i) {
    const Named value{"value", i};
    const auto a = tokens.next(value, problem);
    if (!a) return outside(problem);
    for (const Wide partner : {Wide{*L} - *a, Wide{*R} - *a})
      if (partner < std::numeric_limits<std::int64_t>::min() || partner > std::numeric_limits<std::int64_t>::max())
        return outside("L - a or R - a leaves 64 bits at " + value());
    distinct.add(*a);
  }

  std::vector<StatedDifference> stated;
  if (*n >= 1000)
    stated.push_back({"n >= 1000, beyond sumchain_window's windows", {"sumchain_window"}, Allowed::smaller_answer});
  if (*n > 500'009) stated.push_back({"n above sumchain_hashed's table", {"sumchain_hashed"}, Allowed::rejection});
  if (distinct.above())
    stated.push_back({"more distinct values than sumchain_segtree's tree", {"sumchain_segtree"}, Allowed::rejection});
  return stated;
}

}  // namespace tooling::comparison
