#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Processor use of the real tracker under Xvfb with the renderer it chooses itself (or the
# one SDL_RENDER_DRIVER names in the caller's environment), as a share of one core: utime +
# stime from /proc/<pid>/stat over a fixed span, idle with the song loaded, while the song
# plays (F1), idle again after it played for 5 s and was stopped (F4) with 30 s left for
# the releases to end, and while it plays with the scope window open beside the main one
# (/O1; on a screen wide enough for both side by side). The machine's own load does not enter the figures, but a busy machine
# can still stretch them; the runs are repeated to show that.
#   scripts/cpu_usage.sh [build folder] [song file] [seconds] [runs]
# The song defaults to the busy demo song that bench/demo_song writes; 10 s, 3 runs.
set -eu
build=$(cd "${1:-build}" && pwd)
seconds=${3:-10}
runs=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
song=${2:-$work/busy.sng}
[ -n "${2:-}" ] || "$build/bench/demo_song" "$song"

cat > "$work/measure.sh" <<'INNER'
#!/bin/sh
# Runs inside xvfb-run: $1 tessduo, $2 song, $3 seconds, $4 "idle", "play", "stopped" or
# "scopes".
set -eu
tessduo=$1 song=$2 seconds=$3 mode=$4
home=$(mktemp -d)
cd "$home"
scopes=/O0
[ "$mode" = scopes ] && scopes=/O1
XDG_CONFIG_HOME=$home XDG_STATE_HOME=$home HOME=$home SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$tessduo" "$scopes" "$song" &
pid=$!
window=$(xdotool search --sync --name '^Tessera Stereo$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 2
press() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; }
if [ "$mode" = scopes ]; then
    xdotool search --sync --name '^Tessera Stereo scopes$' > /dev/null
    press F1
    sleep 1
elif [ "$mode" = play ]; then
    press F1
    sleep 1
elif [ "$mode" = stopped ]; then
    press F1
    sleep 5
    press F4
    sleep 30
fi
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks)
end=$(date +%s.%N)
hz=$(getconf CLK_TCK)
kill -TERM "$pid"; wait "$pid" || true
rm -rf "$home"
awk -v a="$after" -v b="$before" -v s="$start" -v e="$end" -v hz="$hz" -v m="$mode" \
    'BEGIN { printf "%s: %.2f %% of one core over %.1f s\n", m, 100 * (a - b) / hz / (e - s), e - s }'
INNER
chmod +x "$work/measure.sh"
run=1
while [ "$run" -le "$runs" ]; do
    for mode in idle play stopped; do
        xvfb-run -a -s "-screen 0 1280x1024x24" "$work/measure.sh" "$build/tessduo" "$song" "$seconds" "$mode"
    done
    xvfb-run -a -s "-screen 0 2560x800x24" "$work/measure.sh" "$build/tessduo" "$song" "$seconds" scopes
    run=$((run + 1))
done
