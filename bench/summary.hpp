#pragma once

#include <algorithm>
#include <vector>

namespace bench {

struct Summary {
    double min = 0;
    double median = 0;
};

// Min and median of one figure over the rounds; `rounds` must not be empty.
inline Summary summarise(std::vector<double> rounds) {
    std::sort(rounds.begin(), rounds.end());
    const std::size_t n = rounds.size();
    const double median = n % 2 ? rounds[n / 2] : (rounds[n / 2 - 1] + rounds[n / 2]) / 2;
    return {rounds.front(), median};
}

}  // namespace bench
