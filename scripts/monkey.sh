#!/usr/bin/env bash
# The long monkey run: the demo played headless with seeded random input in the sanitizer
# build, one seed a process, all seeds at once. Usage: scripts/monkey.sh [FRAMES] [SEEDS]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-100000}
seeds=${2:-5}
# The sanitizer's quarantine of freed blocks moves the resident size by tens of megabytes from one
# moment to the next, which would drown the growth check; it is off unless ADV_MONKEY_ASAN_OPTIONS
# says otherwise (every access is still checked; a use long after a free is left to the other suites).
asan=${ADV_MONKEY_ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=0}
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DADV_SANITIZE=ON -DADV_BUILD_BENCH=OFF > /dev/null
cmake --build build-asan -j "$(nproc)" --target test_e2e advplayer demo_game
pids=()
for s in $(seq 1 "$seeds"); do
  ADV_MONKEY_FRAMES=$frames ADV_MONKEY_SEEDS=1 ADV_MONKEY_FIRST_SEED=$s ASAN_OPTIONS=$asan \
    build-asan/tests/test_e2e --gtest_filter='Monkey.*' > "build-asan/monkey$s.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed=1; echo "monkey: seed $((i + 1)) FAILED (build-asan/monkey$((i + 1)).log)"; fi
  grep -h "^monkey seed" "build-asan/monkey$((i + 1)).log" || true
done
[ $failed -eq 0 ] && echo "monkey: all seeds ran clean"
exit $failed
