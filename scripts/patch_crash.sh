#!/usr/bin/env bash
# Kills sndpatch's patching at random moments (200 times by default) and checks that every voice
# archive it leaves is the old one or the patched one, that a later run finishes the job without
# leftovers, and that the game plays the voices. Uses the build tree given as $2 (default build/),
# building its patch tests first.
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-200}
tree=${2:-build}
cmake --build "$tree" --target test_patch
ADV_CRASH_KILLS="$kills" "$tree/tests/test_patch" --gtest_filter='PatchCrash.*'
