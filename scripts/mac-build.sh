#!/usr/bin/env bash
# make mac: the universal macOS bundle build/mac/ZAVRO.vst3, built here and checked.
#   1. the toolchain: Debian's lld-14 and llvm-14 (setup-deps.sh), the pinned Zig (setup-zig.sh)
#   2. the stub system root from our lists (mac-stubs.py)
#   3. one build folder per architecture (presets mac-arm64, mac-x86_64; toolchain/mac): each makes
#      a one-architecture bundle and links the tool's portable logic's tests
#   4. the slices joined with llvm-lipo into build/mac/ZAVRO.vst3
#   5. check-mac-bundle.py on it, then its planted faults, each of which must fail the check
# ZAVRO_MAC_JOBS sets the build's parallelism (default: the processor count).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

scripts/setup-deps.sh
zig="$(scripts/setup-zig.sh)"
python3 scripts/mac-stubs.py common/macos "$(dirname "$zig")/lib/libc/darwin/libSystem.11.tbd" build/mac/sysroot

jobs="${ZAVRO_MAC_JOBS:-$(nproc)}"
for arch in arm64 x86_64; do
  cmake --preset "mac-$arch" >build/mac/configure-$arch.log || { cat build/mac/configure-$arch.log; exit 1; }
  cmake --build --preset "mac-$arch" -j "$jobs"
done

bundle=build/mac/ZAVRO.vst3
rm -rf "$bundle.new"
cp -R build/mac/arm64/ZAVRO.vst3 "$bundle.new"
llvm-lipo-14 -create build/mac/arm64/ZAVRO.vst3/Contents/MacOS/ZAVRO build/mac/x86_64/ZAVRO.vst3/Contents/MacOS/ZAVRO \
  -output "$bundle.new/Contents/MacOS/ZAVRO"
rm -rf "$bundle"
mv "$bundle.new" "$bundle"
echo "mac-build: $bundle ($(du -sk "$bundle" | cut -f1) KiB)"

python3 scripts/check-mac-bundle.py "$bundle"
python3 scripts/check-mac-bundle_test.py "$bundle"
