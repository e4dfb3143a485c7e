# Sourced by the scripts: makes sure DISPLAY names a working X display, starting a
# virtual one (Xvfb with Mesa's software renderer) when there is none, and stopping
# it again when the calling script ends.
lumorra_display_works() {
  [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}

lumorra_start_virtual_display() {
  lumorra_display_works && return 0
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    LUMORRA_XVFB_PID=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 50); do
      if lumorra_display_works; then
        trap 'kill "$LUMORRA_XVFB_PID" 2>/dev/null || true' EXIT
        return 0
      fi
      kill -0 "$LUMORRA_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$LUMORRA_XVFB_PID" 2>/dev/null || true
  done
  echo "could not start a virtual X display" >&2
  return 1
}
