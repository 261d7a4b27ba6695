#!/usr/bin/env bash
# zavro-live-tap at work, on a described world (a simulated Mac): an app plays a 440 Hz tone; the
# tool lists it, captures a few seconds of it, and watches a push-to-talk key that the world
# presses. Described worlds are for the test variant of the program (zavro-live-tap-test); the
# tool that ships runs the second half, on a private Linux desktop.
# usage: demo-livetap.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=${1:-build/default}
work=${2:-$(mktemp -d /tmp/zavro-livetap-demo-XXXXXX)}
tool="$build/live-tap/zavro-live-tap"
worlds="$build/live-tap/testing/zavro-live-tap-test"
here=$(cd "$(dirname "$0")" && pwd)

cat > "$work/world.json" <<'JSON'
{
  "macos": "14.4.1",
  "inputMonitoring": "granted",
  "devices": [{"uid": "BuiltInSpeakerDevice", "rate": 48000}],
  "defaultOutput": "BuiltInSpeakerDevice",
  "processes": [
    {"pid": 500, "app": {"name": "Music", "bundleId": "com.apple.Music"},
     "bundleId": "com.apple.Music", "audio": {"tone": 440, "playing": true}},
    {"pid": 610, "app": {"name": "Notes", "bundleId": "com.apple.Notes"}}
  ],
  "timeline": [
    {"at": 1.5, "do": "key", "key": 96, "down": true},
    {"at": 1.7, "do": "key", "key": 96, "down": true, "autorepeat": true},
    {"at": 2.5, "do": "key", "key": 96, "down": false},
    {"at": 3.0, "do": "activate", "pid": 610}
  ]
}
JSON
export ZAVRO_LIVE_TAP_SYSTEM="$work/world.json"

echo "== zavro-live-tap on a simulated Mac ($work/world.json), as its test variant zavro-live-tap-test"
echo "\$ zavro-live-tap list"
"$worlds" list

echo "\$ zavro-live-tap capture --pid 500   (3 s, then \"stop\"; events on standard error)"
( sleep 3; echo stop ) | "$worlds" capture --pid 500 > "$work/capture.f32" 2> "$work/capture.events"
sed 's/^/   /' "$work/capture.events"
echo "   the captured audio ($work/capture.f32; the right channel carries the world's frame"
echo "   position, which the tests use to tell a dropped chunk from corruption):"
python3 "$here/livetap-meter.py" "$work/capture.f32" 48000

echo "\$ zavro-live-tap ptt   (\"bind key 96 0\": F5; the world presses it at 1.5 s, releases at 2.5 s)"
( sleep 0.5; echo "bind key 96 0"; sleep 3; echo stop ) | "$worlds" ptt | sed 's/^/   /'

# The same tool on a real Linux desktop: a private PipeWire (with WirePlumber and pipewire-pulse,
# two null sinks), an Xvfb X server with openbox and a system bus with a mock logind, started here
# and stopped at the end. The app is zavro-tone-app playing 440 Hz left and 660 Hz right.
unset ZAVRO_LIVE_TAP_SYSTEM
stack="$work/desktop"
tone_app="$build/live-tap/testing/zavro-tone-app"
tone_pid=""
stop_desktop() {
  if [ -n "$tone_pid" ]; then kill -TERM "$tone_pid" 2>/dev/null || true; wait "$tone_pid" 2>/dev/null || true; fi
  "$here/livetap-stack.sh" stop "$stack"
}
echo
echo "== zavro-live-tap on a Linux desktop: private PipeWire, Xvfb + openbox, mock logind ($stack)"
"$here/livetap-stack.sh" start "$stack"
trap stop_desktop EXIT
# shellcheck disable=SC1091
. "$stack/stack.env"

mkfifo "$work/tone.in"
"$tone_app" --name "Tone App" --left 440 --right 660 < "$work/tone.in" > "$work/tone.out" 2>&1 &
tone_pid=$!
exec 8> "$work/tone.in"
for _ in $(seq 1 50); do grep -q playing "$work/tone.out" && break; sleep 0.1; done
echo "   an app plays 440 Hz (left) and 660 Hz (right) through PipeWire: pid $tone_pid"

echo "\$ zavro-live-tap check"
"$tool" check
echo "\$ zavro-live-tap list"
"$tool" list

echo "\$ zavro-live-tap capture --pid $tone_pid   (3 s, then \"stop\"; events on standard error)"
( sleep 3; echo stop ) | "$tool" capture --pid "$tone_pid" > "$work/desktop.f32" 2> "$work/desktop.events"
sed 's/^/   /' "$work/desktop.events"
echo "   the captured audio ($work/desktop.f32):"
python3 "$here/livetap-meter.py" "$work/desktop.f32" 48000
echo "   what is left of the capture in the audio graph: $(pw-dump 2>/dev/null | grep -c '"node.name": "zavro-live-tap"') nodes"

echo "\$ zavro-live-tap ptt   (\"bind key 96 5\": Control+Shift+F5; xdotool presses it on the X server)"
( sleep 0.5; echo "bind key 96 5"; sleep 0.3
  xdotool keydown ctrl+shift+F5; sleep 0.3; xdotool keyup F5; xdotool keyup ctrl+shift; sleep 0.3
  echo stop ) | "$tool" ptt | sed 's/^/   /'
echo quit >&8
exec 8>&-
wait "$tone_pid" 2>/dev/null || true
tone_pid=""
