// One entry point for every benchmark of adv_bench.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
