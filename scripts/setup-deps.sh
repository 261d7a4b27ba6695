#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, and generates the
# de_DE.UTF-8 locale the tests use; does nothing when all is there already. Works as root or
# through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev           # libFuzzer targets
  nlohmann-json3-dev                 # JSON (3.11.2 on Debian 12)
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev sox libssl-dev     # WAV input of the headless host; WAV and HMAC cross-checks in tests
  python3 valgrind
  locales                            # a decimal-comma locale for the locale-independence tests
  libx11-dev                         # the editor view's child window in the plug-in (libX11 only)
  libgtk-3-dev libwebkit2gtk-4.1-dev # the editor's helper program (never loaded into the host)
  xvfb xauth libxtst-dev libpng-dev  # a display, clicks and screenshots for the editor tests and the demo
  xsettingsd                         # a scaled (HiDPI) desktop for the editor's tests and screenshots
  fonts-droid-fallback               # the editor's song titles in Chinese and Japanese, in the screenshots
  # zavro-live-tap on a Linux desktop: the audio graph, X11 raw input (libX11 above) and logind's
  # sleep signal
  libpipewire-0.3-dev libxi-dev libdbus-1-dev
  # the private desktop its tests and demo start: audio server, session manager, PulseAudio
  # clients (paplay), graph tools (pw-cli, pw-metadata, wpctl), a window manager for Xvfb (above),
  # synthetic input, a system bus with a mock logind
  pipewire wireplumber pipewire-pulse pipewire-bin pulseaudio-utils
  openbox xdotool x11-utils dbus python3-dbusmock
  # JACK apps through PipeWire's JACK library (pw-jack); the tests' JACK client declares the few
  # JACK calls it makes itself and loads the library at run time, so no JACK headers are needed
  pipewire-jack
  # the macOS build (make mac): npm installs the pinned Zig compiler (scripts/setup-zig.sh), lld
  # links the Mach-O slices, llvm's lipo, nm and objdump join and check them; the arm64 test
  # programs run under qemu's user-mode emulator with Debian's arm64 C library, with GoogleTest
  # compiled from its sources for them
  nodejs lld-14 llvm-14 qemu-user libc6-arm64-cross googletest
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's nodejs comes without npm, which is a package of its own there; a Node.js from elsewhere
# brings its npm and refuses Debian's.
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Hosts may run with a German LC_NUMERIC (decimal comma); the tests check the plug-in's texts in one.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the locale de_DE.UTF-8"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
