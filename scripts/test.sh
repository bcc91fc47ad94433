#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the threaded tests under
# ThreadSanitizer, then a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DADV_WERROR=$werror
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 900)

if [ "${ADV_SKIP_SANITIZERS:-0}" != "1" ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DADV_SANITIZE=ON -DADV_BUILD_BENCH=OFF -DADV_WERROR=$werror
  cmake --build build-asan -j "$jobs"
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs" --timeout 1800)
fi

if [ "${ADV_SKIP_TSAN:-0}" != "1" ]; then
  # Only the programs whose tests run threads: the render thread against the main thread (also
  # in the real window under Xvfb), the sound workers and the state lock's users.
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DADV_TSAN=ON -DADV_BUILD_BENCH=OFF -DADV_WERROR=$werror
  cmake --build build-tsan -j "$jobs" --target advplayer demo_game test_render test_ui test_sound test_shell test_archive test_e2e
  export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp halt_on_error=1"
  build-tsan/tests/test_render --gtest_filter='Renderer.*:RenderThread.*'
  build-tsan/tests/test_ui
  build-tsan/tests/test_sound
  build-tsan/tests/test_shell
  build-tsan/tests/test_archive --gtest_filter='*RenderThread*:*Lock*'
  build-tsan/tests/test_e2e --gtest_filter='DemoWindow*'
  # The demo's first chapter headless, with its voice worker: the playthrough's short form.
  ADV_PLAYTHROUGH_SHORT=1 build-tsan/tests/test_e2e --gtest_filter='DemoPlaythrough.EveryBranchReachesTheEnd'
  unset TSAN_OPTIONS
fi

if [ "${ADV_SKIP_FUZZ:-0}" != "1" ]; then
  bash scripts/fuzz.sh "${ADV_FUZZ_SECONDS:-20}"
fi
