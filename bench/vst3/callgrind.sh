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
  awk -v n="$n" '/^summary:|^totals:/ { print int($2 / (n + 1)); exit }' "$out/$1.out"
}
floor=$(count floor RunFloorCallbacks)
closed=$(count closed RunPluginCallbacks)
open=$(count open RunPluginCallbacks)
echo "instructions per 512-frame stereo callback (callgrind, $n callbacks each)"
echo "  floor:            $floor"
awk -v a="$closed" -v b="$floor" 'BEGIN { printf "  live gate closed: %d  (%.2f x floor)\n", a, a / b }'
awk -v a="$open" -v b="$floor" 'BEGIN { printf "  live gate open:   %d  (%.2f x floor)\n", a, a / b }'
