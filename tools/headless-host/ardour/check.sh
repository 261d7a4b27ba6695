#!/usr/bin/env bash
# Checks a built bundle with a real third-party host: Debian's Ardour 7 (not part of CI).
#   1. ardour7's VST3 scanner must accept the bundle;
#   2. its headless Lua host runs session.lua: ZAVRO on a stereo track, transport rolling, save;
#   3. a state with a song is put into the saved session (chunk.py), the session is reopened
#      (Ardour restores the state while the plug-in processes), rolled and saved again: the
#      plug-in's state must come back unchanged.
# usage: tools/headless-host/ardour/check.sh BUNDLE   (needs: apt-get install ardour)
set -euo pipefail
bundle=$(realpath "${1:?bundle path}")
here=$(cd "$(dirname "$0")" && pwd)
lib=/usr/lib/ardour7
[ -x "$lib/ardour-vst3-scanner" ] || { echo "Ardour 7 is not installed (apt-get install ardour)"; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME/.vst3" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
cp -r "$bundle" "$HOME/.vst3/"
# The Lua host ignores a scan cache that is not newer than the module (whole seconds).
touch -d '-5 seconds' "$HOME/.vst3/$(basename "$bundle")/Contents/x86_64-linux/"*.so
export VST3_PATH="$HOME/.vst3"

echo "== scan"
LD_LIBRARY_PATH=$lib "$lib/ardour-vst3-scanner" -v -f "$HOME/.vst3/$(basename "$bundle")"
ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i >/dev/null

echo "== session: create, roll, save"
export ZAVRO_SESSION_DIR="$work/session"
run() { ZAVRO_PHASE=$1 timeout 120 ardour7-lua "$here/session.lua" 2>&1 | grep -E "zavro-check|rror" || true; }
run create
session="$ZAVRO_SESSION_DIR/zavro-check.ardour"
echo "saved state:    $("$here/chunk.py" show "$session")"

# A state with a song (non-ASCII title included) must come back from Ardour unchanged: put it
# into the saved session, reopen (Ardour restores it while processing), save again.
song='{"alignment":null,"song":{"projectTitle":"Check","trackId":"ardour-check","trackTitle":"Caf\u00e9 \u266b","versionId":"v1","versionTitle":"Take 1"},"v":1}'
song=$(python3 -c 'import json,sys; print(json.dumps(json.loads(sys.argv[1]), ensure_ascii=False, separators=(",",":")))' "$song")
"$here/chunk.py" put "$session" "$song"
echo "== session: reopen, roll, save again"
run reload
back=$("$here/chunk.py" show "$ZAVRO_SESSION_DIR/zavro-check-reloaded.ardour")
echo "injected state: $song bypass 0"
echo "state after:    $back"
[ "$back" = "$song bypass 0" ] && echo "Ardour kept ZAVRO's state across the reopen." || { echo "STATE CHANGED"; exit 1; }
