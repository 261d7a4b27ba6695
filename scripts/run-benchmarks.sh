#!/usr/bin/env bash
# Runs every benchmark program of a build tree.
# usage: run-benchmarks.sh BUILD_DIR [extra benchmark flags]
set -euo pipefail
build=${1:?build dir}
shift
while IFS= read -r bench; do
  echo "== $(basename "$bench")"
  "$bench" "$@"
done < <(find "$build/bench" -type f -executable -name 'bench_*' | sort)
