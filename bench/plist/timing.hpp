#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// Seconds per run of `run` within one round: after one warm-up, the median of runs repeated for
// about `budget` seconds (at least 3). plistlib_bench.py measures the same way.
template <class Run>
double seconds_per_run(Run&& run, double budget) {
    using clock = std::chrono::steady_clock;
    run();
    std::vector<double> samples;
    const auto start = clock::now();
    while (samples.size() < 3 || std::chrono::duration<double>(clock::now() - start).count() < budget) {
        const auto before = clock::now();
        run();
        samples.push_back(std::chrono::duration<double>(clock::now() - before).count());
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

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
