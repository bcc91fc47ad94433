#pragma once
// Wall-clock timing shared by the benchmarks: each one times its own baseline in the same run.
#include <chrono>

namespace bench_timing {

using SteadyClock = std::chrono::steady_clock;

inline double Micros(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

// The mean time of one call of f over `calls` calls.
template <class F>
double MicrosPerCall(F&& f, int calls) {
    const auto t0 = SteadyClock::now();
    for (int i = 0; i < calls; ++i) f();
    return Micros(t0, SteadyClock::now()) / calls;
}

}  // namespace bench_timing
