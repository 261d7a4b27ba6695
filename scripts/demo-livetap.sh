#!/usr/bin/env bash
# zavro-live-tap at work, on a described world (a simulated Mac): an app plays a 440 Hz tone; the
# tool lists it, captures a few seconds of it, and watches a push-to-talk key that the world
# presses.
# usage: demo-livetap.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=${1:-build/default}
work=${2:-$(mktemp -d /tmp/zavro-livetap-demo-XXXXXX)}
tool="$build/live-tap/zavro-live-tap"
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

echo "== zavro-live-tap on a simulated Mac ($work/world.json)"
echo "\$ zavro-live-tap list"
"$tool" list

echo "\$ zavro-live-tap capture --pid 500   (3 s, then \"stop\"; events on standard error)"
( sleep 3; echo stop ) | "$tool" capture --pid 500 > "$work/capture.f32" 2> "$work/capture.events"
sed 's/^/   /' "$work/capture.events"
echo "   the captured audio ($work/capture.f32; the right channel carries the world's frame"
echo "   position, which the tests use to tell a dropped chunk from corruption):"
python3 "$here/livetap-meter.py" "$work/capture.f32" 48000

echo "\$ zavro-live-tap ptt   (\"bind key 96 0\": F5; the world presses it at 1.5 s, releases at 2.5 s)"
( sleep 0.5; echo "bind key 96 0"; sleep 3; echo stop ) | "$tool" ptt | sed 's/^/   /'
