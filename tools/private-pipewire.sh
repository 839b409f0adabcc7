# A private PipeWire daemon as on a current desktop, for scripts that run the
# tuner through pw-jack (sourced, not run): its own runtime, config and state
# folders under WORK, no session bus, and a stereo null sink whose ports are set
# up as a session manager would (so it is a JACK client with inputs too:
# "Null Sink:monitor_FL"). Needs WORK and fail (tools/window-helpers.sh).
#
#   use_private_pipewire_folders   exports HOME, XDG_* and PipeWire's runtime folder under WORK
#   start_private_pipewire         starts the daemon (PID in PRIVATE_PIPEWIRE_PID) and sets up the sink
#   stop_private_pipewire          stops the daemon this script started
#   start_private_pipewire_session the three: folders, a private display (private-services.sh) and the daemon
#   stop_private_pipewire_session  stops the daemon and the display, and removes WORK

PRIVATE_PIPEWIRE_PID=""

use_private_pipewire_folders() {
  # Nothing of the caller's audio set-up: no JACK server name (PipeWire's JACK
  # would take it for the name of a PipeWire daemon), no session bus.
  unset JACK_DEFAULT_SERVER DBUS_SESSION_BUS_ADDRESS PIPEWIRE_REMOTE
  export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" PIPEWIRE_RUNTIME_DIR="$WORK/run"
  export XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d" "$XDG_STATE_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  # A stereo null sink: with its monitor ports it is a device with inputs too.
  cat > "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/10-null-sink.conf" << 'EOF'
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "null-sink" node.description = "Null Sink"
             media.class = "Audio/Sink" audio.position = "FL,FR" object.linger = true } }
]
EOF
}

private_pipewire_sink_id() { pw-cli ls Node 2> /dev/null | awk '/^\tid /{id=$2} /node.name = "null-sink"/{print id+0}'; }
private_pipewire_has_sink() { [ -n "$(private_pipewire_sink_id)" ]; }

start_private_pipewire() {
  pipewire >> "$WORK/pipewire.log" 2>&1 &
  PRIVATE_PIPEWIRE_PID=$!
  wait_for 30 private_pipewire_has_sink || fail "PipeWire did not create the null sink: $(cat "$WORK/pipewire.log")"
  # What WirePlumber does for a sink: DSP ports, one per channel, plus monitors.
  pw-cli set-param "$(private_pipewire_sink_id)" PortConfig '{ direction: Input, mode: dsp, monitor: true, control: false,
    format: { mediaType: audio, mediaSubtype: raw, format: F32P, rate: 48000, channels: 2, position: [ FL, FR ] } }' > /dev/null
  wait_for 30 bash -c "pw-jack jack_lsp | grep -qx 'Null Sink:monitor_FL'" || fail "the null sink has no monitor ports"
}

stop_private_pipewire() {
  stop_private_process "$PRIVATE_PIPEWIRE_PID"
  PRIVATE_PIPEWIRE_PID=""
}

start_private_pipewire_session() {
  use_private_pipewire_folders
  start_private_display || fail "no private display"
  start_private_pipewire
}

stop_private_pipewire_session() {
  stop_private_pipewire
  stop_private_services
  rm -rf "$WORK"
}
