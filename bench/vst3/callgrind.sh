#!/usr/bin/env bash
# Instruction counts of one host callback, floor and plug-in, under callgrind (these repeat
# exactly, unlike times on a noisy machine).
# usage: bench/vst3/callgrind.sh BUILD_DIR [CALLBACKS]
set -euo pipefail
build=${1:?build dir}
n=${2:-1000}
bench="$build/bench/vst3/bench_vst3"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {  # kind function
  valgrind --tool=callgrind --callgrind-out-file="$out/$1.out" --toggle-collect="$2" "$bench" --callgrind "$1" "$n" \
    >/dev/null 2>"$out/$1.log"
  # Every call of the toggled function is collected; the warm-up call adds one callback.
  awk '/^summary:|^totals:/ { print $2; exit }' "$out/$1.out"
}
floor=$(count floor RunFloorCallbacks)
plugin=$(count plugin RunPluginCallbacks)
per() { echo $(( $1 / (n + 1) )); }
echo "floor:   $(per "$floor") instructions per callback"
echo "plug-in: $(per "$plugin") instructions per callback (live gate closed)"
awk -v a="$plugin" -v b="$floor" 'BEGIN { printf "ratio:   %.2f\n", a / b }'
