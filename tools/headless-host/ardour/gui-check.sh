#!/usr/bin/env bash
# Opens ZAVRO's editor in Ardour's GUI (Debian's Ardour 7.3) under a private Xvfb and takes a
# screenshot; not part of CI. Steps:
#   1. scan the bundle and create a session with ZAVRO on a track (session.lua, headless);
#   2. start Ardour's GUI on that session with the dummy audio backend, open the mixer and
#      double-click ZAVRO in the track's strip, as a user would;
#   3. check that the editor window and its helper program are there, take a screenshot;
#   4. quit Ardour and check that the helper ended with it.
# The clicks are at fixed positions of Ardour 7.3's default layout on a 1600x1000 screen.
# usage: tools/headless-host/ardour/gui-check.sh BUNDLE [SCREENSHOT.png]
#        (needs: apt-get install ardour xdotool)
set -euo pipefail
bundle=$(realpath "${1:?bundle path}")
shot=$(realpath -m "${2:-ardour-editor.png}")
here=$(cd "$(dirname "$0")" && pwd)
hostbin=$(realpath "$here/../../../build/default/tools/headless-host/zavro-headless-host" 2>/dev/null || true)
[ -x "${ZAVRO_HEADLESS_HOST:-$hostbin}" ] || hostbin=$(dirname "$bundle")/tools/headless-host/zavro-headless-host
hostbin=${ZAVRO_HEADLESS_HOST:-$hostbin}
command -v ardour >/dev/null || { echo "Ardour is not installed (apt-get install ardour)"; exit 2; }
command -v xdotool >/dev/null || { echo "xdotool is not installed (apt-get install xdotool)"; exit 2; }
[ -x "$hostbin" ] || { echo "no zavro-headless-host (for screenshots) next to the bundle; set ZAVRO_HEADLESS_HOST"; exit 2; }

work=$(mktemp -d)
xvfb_pid="" ardour_pid=""
cleanup() {
  [ -n "$ardour_pid" ] && kill "$ardour_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME/.vst3" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME/ardour7"
cp -r "$bundle" "$HOME/.vst3/"
touch -d '-5 seconds' "$HOME/.vst3/$(basename "$bundle")/Contents/x86_64-linux/"*.so
export VST3_PATH="$HOME/.vst3"
# No first-run wizard, and the dummy backend offered in the engine dialog.
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat > "$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="hide-dummy-backend" value="0"/></Config></Ardour>
XML

echo "== scan, and a session with ZAVRO on a track"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/$(basename "$bundle")" >/dev/null
export ZAVRO_SESSION_DIR="$work/session"
ZAVRO_PHASE=create timeout 120 ardour7-lua "$here/session.lua" 2>&1 | grep -E "zavro-check: (plug-in added|saved)"

echo "== Ardour's GUI under Xvfb"
exec 3< <(Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 1600x1000x24 2>/dev/null & echo "pid $!")
read -r _ xvfb_pid <&3
read -r display <&3 || true
export DISPLAY=":$display"
ardour -n -a "$ZAVRO_SESSION_DIR/zavro-check.ardour" > "$work/ardour.log" 2>&1 &
ardour_pid=$!
wait_window() {  # name, seconds
  for _ in $(seq 1 $(( $2 * 2 ))); do xdotool search --name "$1" >/dev/null 2>&1 && return 0; sleep 0.5; done
  return 1
}
echo "   display $DISPLAY"
wait_window "Ardour" 60 || { echo "Ardour did not start"; exit 1; }
sleep 8
xdotool key Return  # "the engine device has changed" notice, when shown
wait_window "Audio/MIDI Setup" 30 || { echo "no engine dialog"; exit 1; }
sleep 2
setup=$(xdotool search --name "Audio/MIDI Setup" | head -1)
xdotool mousemove --window "$setup" 285 49 click 1; sleep 1    # audio system list
xdotool mousemove --window "$setup" 285 93 click 1; sleep 2    # "None (Dummy)"
xdotool mousemove --window "$setup" 498 351 click 1            # Start
wait_window "zavro-check - Ardour" 60 || { echo "the session did not open"; exit 1; }
sleep 3
xdotool mousemove 1326 72 click 1; sleep 3                     # "Mix"
xdotool mousemove 331 207 click --repeat 2 --delay 80 1        # ZAVRO in the track's strip
wait_window "ZAVRO \\(by ZAVRO\\)" 30 || { echo "ZAVRO's editor window did not open"; exit 1; }
helper=""
for _ in $(seq 1 40); do
  helper=$(pgrep -f "$HOME/.vst3/.*/zavro-editor-helper" | head -1 || true)
  [ -n "$helper" ] && break
  sleep 0.5
done
[ -n "$helper" ] || { echo "no editor helper runs"; exit 1; }
sleep 4  # the page loads and paints
"$hostbin" --screenshot-window 0 "$shot"
echo "ZAVRO's editor is open in Ardour (helper pid $helper); screenshot: $shot"

echo "== Ardour quits; the helper must end with it"
kill "$ardour_pid"
for _ in $(seq 1 20); do kill -0 "$helper" 2>/dev/null || break; sleep 0.5; done
if kill -0 "$helper" 2>/dev/null; then echo "THE HELPER OUTLIVED ARDOUR"; exit 1; fi
echo "The helper ended with Ardour."
