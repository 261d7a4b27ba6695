#!/usr/bin/env bash
# First the bundle that ships is checked as hosts load it (validate's summary line). Then the main
# job, end to end: the reference desktop app starts, our headless host plays a signal
# through the ZAVRO bundle that ships (what `make install` installs) like a DAW, the plug-in finds
# the app, authenticates and streams the track live; then we show what the app received and
# whether it equals what the host played. The editor's screenshots at the end need to read and
# click the page, which only the test bundle's helper allows: that step uses the test bundle.
# usage: demo.sh BUILD_DIR
set -euo pipefail
build=${1:-build/default}
bundle="$build/ZAVRO.vst3"
test_bundle="$build/testing/ZAVRO.vst3"
app="$build/tools/reference-app/zavro-reference-app"
host="$build/tools/headless-host/zavro-headless-host"
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d /tmp/zavro-demo-XXXXXX)
app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill -TERM "$app_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# The conformance check of the bundle that ships, in a scratch home (the plug-in must not find an app).
mkdir -p "$work/validate-home"
validate_rc=0
HOME="$work/validate-home" "$host" validate --pass-through "$bundle" > "$work/validate.out" 2>/dev/null || validate_rc=$?
echo "== $(tail -n 1 "$work/validate.out") (zavro-headless-host validate --pass-through on the bundle that ships; every check: $work/validate.out)"

echo "== Input: 8 s of stereo noise, 32-bit float, 48 kHz ($work/input.wav)"
sox -q -R -n -r 48000 -c 2 -e floating-point -b 32 "$work/input.wav" synth 8 whitenoise vol 0.5

echo "== The reference desktop app starts (bridge folder, key, socket)"
"$app" --out "$work/app" --print-summary > "$work/app.out" 2> "$work/app.err" &
app_pid=$!
for _ in $(seq 1 100); do
  grep -q '"event":"ready"' "$work/app.out" 2>/dev/null && break
  sleep 0.1
done
if ! grep -q '"event":"ready"' "$work/app.out"; then
  echo "the reference app did not start:"; cat "$work/app.err"; exit 1
fi
python3 -c 'import json,sys; r=json.loads(open(sys.argv[1]).readline()); print("   listening on", r["socket"])' "$work/app.out"

echo "== The headless host plays the input through the bundle that ships, in real time"
host_rc=0
"$host" --bundle "$bundle" --no-app --host-name "Ardour" --seconds 6 --realtime \
  --signal "$work/input.wav" --transport "0:play,2.5:tempo=132,4:sig=3/4" || host_rc=$?

echo "== The app stops and tells what it received"
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=""
report_rc=0
python3 "$here/live-report.py" "$work/app.out" "$work/input.wav" ardour || report_rc=$?

livetap_rc=0
"$here/demo-livetap.sh" "$build" "$work" || livetap_rc=$?

echo "== The editor: the real view in a private X server, photographed in its main states, with a"
echo "   302-song list, at the smallest size and on a desktop scaled to 200 %"
echo "   (through the test bundle, $test_bundle: its helper has the page probe that reads and"
echo "   clicks the page; its plug-in side is the one that ships)"
shots_rc=0
"$host" --screenshots "$work/editor" --bundle "$test_bundle" 2> "$work/editor.err" || shots_rc=$?
echo "   screenshots of the editor: $work/editor/"
echo "(all files of this run are in $work)"
exit $(( validate_rc != 0 || host_rc != 0 || report_rc != 0 || livetap_rc != 0 || shots_rc != 0 ))
