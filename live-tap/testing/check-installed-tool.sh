#!/usr/bin/env bash
# What `make install` installs of zavro-live-tap carries nothing of the tests: installed into a
# scratch home by scripts/install.sh, the tool gives this machine's answers whatever
# ZAVRO_LIVE_TAP_SYSTEM names (a described world whose answers differ, or an unusable
# description: never exit code 78), and its binary holds none of the simulated Mac's texts.
# usage: check-installed-tool.sh BUILD_DIR SOURCE_DIR TEST_VARIANT
set -euo pipefail
build=${1:?build folder}
source=${2:?source folder}
variant=${3:?the test variant of the program}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
home="$scratch/home"
mkdir -p "$home" "$scratch/runtime"
"$source/scripts/install.sh" "$build" "$home" > /dev/null
tool="$home/.local/bin/zavro-live-tap"

# A world whose answers differ from this machine's in every command below.
cat > "$scratch/world.json" <<'JSON'
{"macos": "14.4.1", "inputMonitoring": "granted",
 "devices": [{"uid": "Speakers"}], "defaultOutput": "Speakers",
 "processes": [{"pid": 500, "app": {"name": "Music"}, "audio": {"tone": 440, "playing": true}}]}
JSON
echo 'not a description' > "$scratch/broken.json"

# This machine with no audio server and no X server within reach, whatever the caller's session.
answer() {  # answer PROGRAM SYSTEM COMMAND...: its standard output, standard error and exit code
  local program=$1 system=$2
  shift 2
  local code=0
  env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$scratch/runtime" \
    ${system:+ZAVRO_LIVE_TAP_SYSTEM="$system"} "$program" "$@" \
    > "$scratch/out" 2> "$scratch/err" < /dev/null || code=$?
  printf '%s\n--\n%s\n--\nexit %s\n' "$(cat "$scratch/out")" "$(cat "$scratch/err")" "$code"
}

failures=0
for command in check list ptt-access "ptt-access --request" "capture --pid 500"; do
  # shellcheck disable=SC2086
  machine=$(answer "$tool" "" $command)
  # shellcheck disable=SC2086
  world=$(answer "$variant" "$scratch/world.json" $command)
  if [ "$world" = "$machine" ]; then
    echo "the test variant answers '$command' on the world as this machine does: no proof" >&2
    failures=$((failures + 1))
  fi
  for system in "$scratch/world.json" "$scratch/broken.json"; do
    # shellcheck disable=SC2086
    installed=$(answer "$tool" "$system" $command)
    if [ "$installed" != "$machine" ]; then
      printf 'the installed tool answers %s differently with ZAVRO_LIVE_TAP_SYSTEM=%s:\n%s\ninstead of\n%s\n' \
        "'$command'" "$system" "$installed" "$machine" >&2
      failures=$((failures + 1))
    fi
  done
done

for text in ZAVRO_LIVE_TAP_SYSTEM system_description objectLog SimulatedMac; do
  if grep -aq "$text" "$tool"; then
    echo "the installed tool holds '$text', a part of the simulated Mac" >&2
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "the installed zavro-live-tap ignores ZAVRO_LIVE_TAP_SYSTEM and holds no simulated Mac"
