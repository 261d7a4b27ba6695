#!/usr/bin/env bash
# Instruction counts of one capture IO block and of one plain interleaving copy (480 frames each),
# measured by callgrind over a short run of bench_livetap.
# usage: callgrind.sh BUILD_DIR
set -euo pipefail
build=${1:?build dir}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" \
  "$build/bench/livetap/bench_livetap" --benchmark_min_time=0.05 >/dev/null 2>&1
# In the caller tree each function's block lists its callers ("< caller (Nx)") and then the
# function itself ("* function") with its inclusive cost.
callgrind_annotate --tree=caller --inclusive=yes "$out" 2>/dev/null | python3 -c '
import re, sys
calls, cost = 0, {}
for line in sys.stdin:
    m = re.match(r"\s*([\d,]+) .*?<.*\(([\d,]+)x\)", line)
    if m:
        calls += int(m.group(2).replace(",", ""))
        continue
    m = re.match(r"\s*([\d,]+) .*?\*\s.*::(tapCallback|plainInterleave)\(", line)
    # A function can be listed a second time under the header that inlined part of it, with no
    # callers of its own: only the block with callers counts.
    if m and calls:
        cost[m.group(2)] = int(m.group(1).replace(",", "")) / calls
    if not line.strip() or "*" in line:
        calls = 0
for name in ("tapCallback", "plainInterleave"):
    print("%-16s %6.0f instructions per call" % (name, cost.get(name, 0)))
if cost.get("plainInterleave"):
    print("ratio            %6.2f" % (cost["tapCallback"] / cost["plainInterleave"]))
'
