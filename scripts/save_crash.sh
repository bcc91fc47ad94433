#!/usr/bin/env bash
# Kills a game that saves in a loop, and one that writes only its system file, at random moments
# (200 times each by default) and checks that every slot and the system file it leaves are whole
# and load. Uses the build tree given as $2
# (default build/), building its save tests first.
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-200}
tree=${2:-build}
cmake --build "$tree" --target test_save
ADV_CRASH_KILLS="$kills" "$tree/tests/test_save" --gtest_filter='CrashTest.*'
