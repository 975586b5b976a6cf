# Sourced by scripts that need an X display. Starts Xvfb with openbox (window-manager behaviour:
# keep-above, skip-taskbar, focus) on a free display and stops both when the script exits. Each waits
# for the state it needs, up to 30 s: a loaded machine can take seconds to bring either up.

start_headless_display() {
  local number=99
  while [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; do
    number=$((number + 1))
  done
  Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  HEADLESS_XVFB_PID=$!
  export DISPLAY=":$number"
  for _ in $(seq 600); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.05
  done
  openbox >/dev/null 2>&1 &
  HEADLESS_WM_PID=$!
  # Window-manager behaviour is only there once openbox has announced itself on the root window.
  for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  trap stop_headless_display EXIT
}

stop_headless_display() {
  kill "${HEADLESS_WM_PID:-}" "${HEADLESS_XVFB_PID:-}" 2>/dev/null || true
  wait "${HEADLESS_WM_PID:-}" "${HEADLESS_XVFB_PID:-}" 2>/dev/null || true
}
