#!/usr/bin/env bash
# Sets up, builds the programs and the demo game, and plays it in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target advplayer demo_game
exec ./build/advplayer build/demo/game "$@"
