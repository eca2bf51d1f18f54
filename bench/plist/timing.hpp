#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace bench {

// CPU time of the calling thread, in seconds. Runs are timed in CPU time rather than wall time:
// on a shared machine, wall time also counts the slices other processes take, and those hit a
// run of several milliseconds nearly every time while most sub-millisecond runs escape them, so
// wall time would favour the faster codec beyond its real advantage.
inline double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds per run of `run` within one round: after one warm-up, the median of runs repeated
// for about `budget` seconds of wall time (at least 3). plistlib_bench.py measures the same way.
template <class Run>
double seconds_per_run(Run&& run, double budget) {
    using clock = std::chrono::steady_clock;
    run();
    std::vector<double> samples;
    const auto start = clock::now();
    while (samples.size() < 3 || std::chrono::duration<double>(clock::now() - start).count() < budget) {
        const double before = thread_cpu_seconds();
        run();
        samples.push_back(thread_cpu_seconds() - before);
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

}  // namespace bench
