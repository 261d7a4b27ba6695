#!/usr/bin/env bash
# Runs every libFuzzer target in a build tree for a bounded time each, as many at once as there are
# cores (each target is single-threaded), and fails when any of them finds something.
# usage: run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=${1:?build dir}
seconds=${2:-20}
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

fuzz_one() {
  local target=$1 seconds=$2 logs=$3
  local name corpus rc=0
  name=$(basename "$target")
  corpus=$(mktemp -d)
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" \
    > "$logs/$name.log" 2>&1 || rc=$?
  rm -rf "$corpus"
  echo "== fuzzed $name for ${seconds}s (exit $rc)"
  tail -n 5 "$logs/$name.log"
  return $rc
}
export -f fuzz_one

targets=$(find "$build" -type f -executable -name 'fuzz_*' | sort)
if [ -z "$targets" ]; then
  echo "no fuzz targets found"
  exit 0
fi
# xargs exits non-zero when any target did.
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$@"' _ {} "$seconds" "$logs"
