// SPDX-License-Identifier: MIT
// The statistic every benchmark prints.
#pragma once

#include <algorithm>
#include <vector>

namespace lumetra::bench {

// The middle value; the mean of the two middle values for an even count; 0 for none.
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

}  // namespace lumetra::bench
