#include "runtime/spin_budget.hpp"

#include <algorithm>

namespace runtime {

void SpinBudget::ended_spinning(std::uint32_t rounds) {
    // Only a probe that needed more than the limit has taught something: a short wait that
    // happens to come while a probe is due leaves the probe due.
    if (probe_due() && rounds > limit_) {
        probe_interval_ = 1;
        parks_until_probe_ = 1;
    }
    limit_ = std::clamp(std::max(limit_, 2 * rounds), floor, ceiling);
}

void SpinBudget::parked() {
    if (probe_due()) {
        probe_interval_ = std::min(2 * probe_interval_, longest_probe_interval);
        parks_until_probe_ = probe_interval_;
        return;
    }
    limit_ = std::max(limit_ - limit_ / 8, floor);
    if (parks_until_probe_ > 0)
        --parks_until_probe_;
}

} // namespace runtime
