#!/usr/bin/env bash
# A private Linux desktop for zavro-live-tap's tests and demo, in one folder, with nothing shared
# with the machine's own session: a PipeWire audio server with WirePlumber and pipewire-pulse and
# three null sinks (48000 Hz, the default; another at 48000 Hz; 44100 Hz), no sound card; an Xvfb
# X server on a free display with the openbox window manager; a system D-Bus of its own with a
# mock logind (python3-dbusmock). No systemd is needed and nothing is left running after `stop`.
#
# usage: livetap-stack.sh start DIR    starts everything; DIR/stack.env then holds the variables a
#                                      program needs to use the stack (source it)
#        livetap-stack.sh stop DIR     stops every process the start left, by its pid, and removes
#                                      its sockets' folder
#        livetap-stack.sh restart DIR SERVICE...
#                                      stops the named services that still run (by pid) and starts
#                                      them again, in the stack's order, each ready before the
#                                      next: pipewire, wireplumber, pipewire-pulse, openbox (for
#                                      the tests that kill or restart a service of the stack, so
#                                      that the tests after them find it as it was)
#
# Programs started with DIR/stack.env see only this stack: XDG_RUNTIME_DIR, PIPEWIRE_RUNTIME_DIR,
# PULSE_SERVER, DISPLAY and DBUS_SYSTEM_BUS_ADDRESS point at it; no session bus is set. Everything
# lives in DIR except the sockets: a Unix socket's path has room for about 100 bytes, less than a
# build folder deep in a clone may need, so they go to a short private folder under /tmp of the
# stack's own (named in DIR/runtime-dir).
set -euo pipefail
command=${1:?start or stop}
dir=${2:?stack folder}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
pids="$dir/pids"

# A process that has ended may stay a zombie until init reaps it: that counts as gone.
alive() { [ -e "/proc/$1" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }
stop_pid() {
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq 1 30); do alive "$1" || return 0; sleep 0.05; done
  kill -KILL "$1" 2>/dev/null || true
}

stop_stack() {
  if [ -f "$pids" ]; then
    # Newest first, so each service goes before the ones it talks to.
    tac "$pids" | while read -r pid name; do stop_pid "$pid"; done
    rm -f "$pids"
  fi
  # The sockets' folder: only one this script made (the name it records, of its own pattern).
  if [ -f "$dir/runtime-dir" ]; then
    runtime=$(cat "$dir/runtime-dir")
    case "$runtime" in /tmp/zavro-stack.*) rm -rf "$runtime" ;; esac
    rm -f "$dir/runtime-dir"
  fi
}

if [ "$command" = stop ]; then
  stop_stack
  exit 0
fi
[ "$command" = start ] || [ "$command" = restart ] ||
  { echo "usage: $0 start|stop DIR | restart DIR SERVICE..." >&2; exit 64; }

started() { echo "$1 $2" >> "$pids"; }
wait_for() {  # wait_for WHAT TRIES COMMAND...: polls every 0.1 s
  local what=$1 tries=$2; shift 2
  for _ in $(seq 1 "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "livetap-stack: $what did not come up (logs in $dir/logs)" >&2
  return 1
}

# Each service: started in the background, recorded, and waited for until it is ready. A socket
# left by a server that was killed is removed first, or the wait would find it at once.
start_pipewire() {
  rm -f "$runtime/pipewire-0" "$runtime/pipewire-0.lock"
  pipewire >> "$dir/logs/pipewire.log" 2>&1 &
  started $! pipewire
  wait_for "PipeWire" 50 test -S "$runtime/pipewire-0"
}
start_wireplumber() {
  wireplumber >> "$dir/logs/wireplumber.log" 2>&1 &
  started $! wireplumber
  wait_for "the default sink" 100 sh -c 'pw-metadata -n default 0 default.audio.sink | grep -q zavro_test_'
}
start_pipewire_pulse() {
  rm -rf "$runtime/pulse"
  pipewire-pulse >> "$dir/logs/pipewire-pulse.log" 2>&1 &
  started $! pipewire-pulse
  wait_for "pipewire-pulse" 50 test -S "$runtime/pulse/native"
}
start_openbox() {
  # A window manager that was killed leaves its properties on the root window; without them gone
  # the wait below would take the old ones for the new window manager.
  xprop -root -remove _NET_SUPPORTED >/dev/null 2>&1 || true
  xprop -root -remove _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || true
  # Up means listing _NET_ACTIVE_WINDOW among what it supports (xdotool refuses to activate a
  # window before). An openbox that ends on its way up (it has failed to open a display that had
  # only just come up) is started again.
  local pid
  for _ in 1 2 3; do
    openbox --sm-disable >> "$dir/logs/openbox.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 50); do
      if xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; then
        started "$pid" openbox
        return 0
      fi
      alive "$pid" || break
      sleep 0.1
    done
    stop_pid "$pid"
  done
  echo "livetap-stack: openbox did not come up (logs in $dir/logs)" >&2
  return 1
}

if [ "$command" = restart ]; then
  shift 2
  [ -f "$dir/stack.env" ] || { echo "livetap-stack: no stack in $dir" >&2; exit 1; }
  # shellcheck disable=SC1091
  . "$dir/stack.env"
  runtime=$XDG_RUNTIME_DIR
  for service in "$@"; do
    while read -r pid name; do
      if [ "$name" = "$service" ]; then stop_pid "$pid"; fi
    done < "$pids"
    grep -v " $service\$" "$pids" > "$pids.new" || true
    mv "$pids.new" "$pids"
  done
  for service in pipewire wireplumber pipewire-pulse openbox; do
    for wanted in "$@"; do
      if [ "$wanted" = "$service" ]; then "start_${service//-/_}"; fi
    done
  done
  exit 0
fi

stop_stack  # a stack left behind by a run that was killed
rm -rf "$dir/runtime" "$dir/config" "$dir/state"
mkdir -p -m 0700 "$dir/config" "$dir/state"
runtime=$(mktemp -d /tmp/zavro-stack.XXXXXX)  # 0700, this user's alone
echo "$runtime" > "$dir/runtime-dir"
# The longest socket path below, with room to spare in the 108 bytes of sun_path.
if [ ${#runtime} -gt 64 ]; then
  echo "livetap-stack: the sockets' folder $runtime is too long a path for Unix sockets" >&2
  stop_stack
  exit 1
fi
mkdir -p "$dir/config/pipewire/pipewire.conf.d" "$dir/config/pipewire/pipewire-pulse.conf.d" \
  "$dir/config/wireplumber/wireplumber.conf.d" "$dir/config/wireplumber/main.lua.d" \
  "$dir/config/wireplumber/bluetooth.lua.d" "$dir/config/openbox" "$dir/logs"

# No session bus: the services must not look for one.
for conf in pipewire/pipewire.conf.d pipewire/pipewire-pulse.conf.d wireplumber/wireplumber.conf.d; do
  echo 'context.properties = { support.dbus = false }' > "$dir/config/$conf/10-zavro-no-dbus.conf"
done
cat > "$dir/config/pipewire/pipewire.conf.d/zavro-test-sinks.conf" <<'CONF'
context.properties = {
  default.clock.allowed-rates = [ 44100 48000 ]
}
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "zavro_test_48k"
             node.description = "ZAVRO test sink 48 kHz" media.class = Audio/Sink
             object.linger = true audio.position = [ FL FR ] audio.rate = 48000
             priority.session = 2000 priority.driver = 2000 } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "zavro_test_48k_b"
             node.description = "ZAVRO test sink 48 kHz (second)" media.class = Audio/Sink
             object.linger = true audio.position = [ FL FR ] audio.rate = 48000
             priority.session = 1500 priority.driver = 1500 } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "zavro_test_44k"
             node.description = "ZAVRO test sink 44.1 kHz" media.class = Audio/Sink
             object.linger = true audio.position = [ FL FR ] audio.rate = 44100
             node.force-rate = 44100
             priority.session = 1000 priority.driver = 1000 } }
]
CONF
# No hardware, no cameras, no Bluetooth, no portal: nothing that needs a device or a session bus.
cat > "$dir/config/wireplumber/main.lua.d/80-zavro-test.lua" <<'LUA'
alsa_monitor.enable = function() end
v4l2_monitor.enable = function() end
libcamera_monitor.enable = function() end
default_access.properties["enable-flatpak-portal"] = false
LUA
cat > "$dir/config/wireplumber/bluetooth.lua.d/80-zavro-test.lua" <<'LUA'
bluez_monitor.enable = function() end
LUA
cat > "$dir/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$runtime/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
CONF

export XDG_RUNTIME_DIR="$runtime" PIPEWIRE_RUNTIME_DIR="$runtime"
export XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state"
export PULSE_SERVER="unix:$runtime/pulse/native"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$runtime/system_bus_socket"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY PIPEWIRE_REMOTE
trap 'stop_stack' ERR

dbus-daemon --config-file="$dir/system-bus.conf" --nofork --nopidfile > "$dir/logs/dbus.log" 2>&1 &
started $! dbus-daemon
wait_for "the system bus" 50 test -S "$runtime/system_bus_socket"
/usr/bin/python3 -m dbusmock --system --template logind > "$dir/logs/logind.log" 2>&1 &
started $! logind-mock
wait_for "the mock logind" 100 dbus-send --system --print-reply --dest=org.freedesktop.login1 \
  /org/freedesktop/login1 org.freedesktop.DBus.Peer.Ping

start_pipewire
start_wireplumber
start_pipewire_pulse

exec 3> "$dir/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 > "$dir/logs/xvfb.log" 2>&1 &
started $! Xvfb
exec 3>&-
wait_for "Xvfb" 50 test -s "$dir/display"
export DISPLAY=":$(head -n1 "$dir/display")"
# The display number comes a moment before the server takes connections; xprop answers once it does.
wait_for "Xvfb" 50 xprop -root _NET_SUPPORTED
start_openbox

cat > "$dir/stack.env" <<ENV
export XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR'
export PIPEWIRE_RUNTIME_DIR='$PIPEWIRE_RUNTIME_DIR'
export XDG_CONFIG_HOME='$XDG_CONFIG_HOME'
export XDG_STATE_HOME='$XDG_STATE_HOME'
export PULSE_SERVER='$PULSE_SERVER'
export DBUS_SYSTEM_BUS_ADDRESS='$DBUS_SYSTEM_BUS_ADDRESS'
export DISPLAY='$DISPLAY'
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY PIPEWIRE_REMOTE
ENV
echo "livetap-stack: up in $dir (DISPLAY $DISPLAY)"
