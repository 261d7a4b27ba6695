#!/usr/bin/env bash
# Runs every libFuzzer target in a build tree for a bounded time each.
# usage: run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=${1:?build dir}
seconds=${2:-20}
found=0
while IFS= read -r target; do
  found=1
  name=$(basename "$target")
  corpus=$(mktemp -d)
  echo "== fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 5
  rm -rf "$corpus"
done < <(find "$build" -type f -executable -name 'fuzz_*' | sort)
[ $found -eq 1 ] || echo "no fuzz targets found"
