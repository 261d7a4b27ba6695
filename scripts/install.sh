#!/usr/bin/env bash
# Copies what ships from a build folder into a home folder: the bundle into ~/.vst3, the tool into
# ~/.local/bin. `make install` calls it; a test calls it with a scratch home to check what ships.
# usage: install.sh BUILD_DIR HOME_DIR
set -euo pipefail
build=${1:?usage: install.sh BUILD_DIR HOME_DIR}
home=${2:?usage: install.sh BUILD_DIR HOME_DIR}

mkdir -p "$home/.vst3" "$home/.local/bin"
rm -rf "$home/.vst3/ZAVRO.vst3"
cp -r "$build/ZAVRO.vst3" "$home/.vst3/"
install -m 0755 "$build/live-tap/zavro-live-tap" "$home/.local/bin/"
echo "Installed ZAVRO.vst3 into $home/.vst3 and zavro-live-tap into $home/.local/bin"
