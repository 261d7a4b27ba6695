#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, and nothing when they
# are all there already. Works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev           # libFuzzer targets
  nlohmann-json3-dev                 # JSON (3.11.2 on Debian 12)
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev sox libssl-dev     # WAV input of the headless host; WAV and HMAC cross-checks in tests
  python3 valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
