#!/bin/sh
# Idle CPU and peak memory of the real window under Xvfb: the demo game is started, clicked
# through to a page that waits for a click, and left alone. Prints the CPU share of one core
# over the quiet stretch and the peak resident set of the whole run, once per renderer.
#
# usage: bench/window_idle.sh [BUILD_DIR] [SECONDS] [RENDERERS...]
#   BUILD_DIR  default build; the player is BUILD_DIR/advplayer, the game BUILD_DIR/demo/game
#   SECONDS    length of the quiet stretch measured, default 10
#   RENDERERS  SDL render drivers to try, default: the player's own choice, software, opengl
# DISPLAY_NUMBER picks the Xvfb display (default 64). Needs Xvfb and xdotool.
set -eu
build=${1:-build}
seconds=${2:-10}
shift 2 2>/dev/null || shift $#
renderers=${*:-default software opengl}
display=":${DISPLAY_NUMBER:-64}"
player="$build/advplayer"
game="$build/demo/game"
[ -x "$player" ] || { echo "no player at $player" >&2; exit 2; }
[ -d "$game" ] || { echo "no demo game at $game" >&2; exit 2; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs Xvfb and xdotool" >&2; exit 2; }

work=$(mktemp -d)
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT INT TERM
sleep 1
hz=$(getconf CLK_TCK)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

for r in $renderers; do
    home="$work/home-$r"
    # A lock directory of its own: another copy of the demo elsewhere must not stop this one.
    mkdir -p "$home/run"
    chmod 700 "$home/run"
    if [ "$r" = default ]; then
        env HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$display" SDL_AUDIODRIVER=dummy "$player" "$game" >"$work/$r.log" 2>&1 &
    else
        env HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$display" SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER="$r" "$player" "$game" \
            >"$work/$r.log" 2>&1 &
    fi
    pid=$!
    win=""
    for _ in $(seq 50); do
        win=$(DISPLAY="$display" xdotool search --pid "$pid" 2>/dev/null | tail -1 || true)
        [ -n "$win" ] && break
        sleep 0.2
    done
    [ -n "$win" ] || { echo "$r: no window"; kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=""; continue; }
    # The title's first item starts the game (the window's y counts the menu bar band), then
    # into the first pages: a click each, with time for fades and typing. The clicks go to the
    # upper picture, where the title has no item to land on.
    sleep 3
    DISPLAY="$display" xdotool mousemove --window "$win" 330 323 click 1 >/dev/null 2>&1 || true
    sleep 3
    for _ in 1 2 3; do
        DISPLAY="$display" xdotool mousemove --window "$win" 320 200 click 1 >/dev/null 2>&1 || true
        sleep 2
    done
    # The pointer rests on the picture, away from the menu bar; then nothing happens.
    sleep 3
    t0=$(ticks "$pid")
    sleep "$seconds"
    t1=$(ticks "$pid")
    [ -n "${SHOT:-}" ] && DISPLAY="$display" import -window root "$SHOT-$r.png" 2>/dev/null || true
    peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    threads=$(awk '/Threads/ {print $2}' "/proc/$pid/status")
    cpu=$(echo "$t0 $t1 $hz $seconds" | awk '{printf "%.1f", ($2 - $1) * 100 / $3 / $4}')
    echo "$r: idle cpu ${cpu}% of a core, peak rss $((peak / 1024)) MB, threads $threads"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    sleep 1  # the next copy must not find this one still holding the game
done
