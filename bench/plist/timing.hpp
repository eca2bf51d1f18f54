#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// Median seconds of `run`, repeated for about half a second (at least 5 times) after one warm-up.
template <class Run>
double median_seconds(Run&& run) {
    using clock = std::chrono::steady_clock;
    run();
    std::vector<double> samples;
    const auto start = clock::now();
    while (samples.size() < 5 || (clock::now() - start < std::chrono::milliseconds(500) && samples.size() < 200)) {
        const auto before = clock::now();
        run();
        samples.push_back(std::chrono::duration<double>(clock::now() - before).count());
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

}  // namespace bench
