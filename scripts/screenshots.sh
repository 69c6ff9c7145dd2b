#!/usr/bin/env bash
# Takes the screenshots of the user guide (docs/*.png) from the real tracker in an X window
# under Xvfb, with a demo song loaded: ./scripts/screenshots.sh [BUILD-FOLDER]
# Needs xvfb-run, xdotool and ImageMagick's import; the tracker must be built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build"
fi

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh configuration, no sound device needed.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state HOME=$work SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
cp "$root/examples/night_ferry.sng" "$work/"
cd "$work"
"$build/tessduo" night_ferry.sng &
pid=$!
window=$(xdotool search --sync --pid "$pid" --name '^Tessera Stereo$' | head -1)
xdotool windowfocus --sync "$window"

# Held over a few frame ticks, as the tracker reads keys once per tick.
key() {
  for k in "$@"; do xdotool keydown "$k"; sleep 0.1; xdotool keyup "$k"; sleep 0.2; done
}
shot() {
  sleep 0.5
  import -window "$window" "$root/docs/$1.png"
  echo "docs/$1.png"
}

# The main screen: channel 3 shows the lead's first pattern (08) with the cursor on row 8,
# the instrument window the chord instrument.
key F7 plus plus F5 Right Right Right Right Right Right Right Right Right Right Right Right
key greater greater greater greater greater greater Down Down Down Down Down Down Down Down
shot main-screen
# The packer after packing: sizes and the start address.
key F9 Return
shot packer
key Escape
# The help screen.
key F12
shot help
key Escape
# The scope window while the song plays.
key Pause
scopes=$(xdotool search --sync --all --pid "$pid" --name '^Tessera Stereo scopes$' | head -1)
key F1
sleep 9
import -window "$scopes" "$root/docs/scopes.png"
echo "docs/scopes.png"
key F4 Pause Escape y
wait "$pid"
pid=
