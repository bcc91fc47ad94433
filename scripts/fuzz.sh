#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them all for the given number of seconds,
# in parallel, one a core. A target that finds a crash, a hang or a leak fails the run; its log
# and the input it found are kept under build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${ADV_FUZZ_JOBS:-$(nproc)}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DADV_BUILD_TESTS=OFF -DADV_BUILD_BENCH=OFF -DADV_BUILD_DEMO=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" > /dev/null
cmake --build build-fuzz -j "$(nproc)"
shopt -s nullglob
targets=(build-fuzz/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi

run_one() {
  local t=$1 seconds=$2
  local name corpus seeds
  name=$(basename "$t")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus" "build-fuzz/found/$name"
  seeds=fuzz/seeds/${name#fuzz_}
  [ -d "$seeds" ] || seeds=""
  # -timeout: one input running longer than this is a hang; -rss_limit_mb bounds memory.
  if "$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="build-fuzz/found/$name/" "$corpus" $seeds > "build-fuzz/$name.log" 2>&1; then
    local execs cov
    execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "build-fuzz/$name.log" | grep -o '[0-9]*$' || true)
    cov=$(grep -o 'cov: [0-9]*' "build-fuzz/$name.log" | tail -1 | grep -o '[0-9]*$' || true)
    echo "fuzz: $name clean: ${execs:-?} runs, coverage ${cov:-?}"
  else
    tail -40 "build-fuzz/$name.log"
    echo "fuzz: $name FAILED (log build-fuzz/$name.log)"
    return 1
  fi
}
export -f run_one

echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
if printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"; then
  echo "fuzz: all targets ran clean"
else
  echo "fuzz: a target failed"
  exit 1
fi
