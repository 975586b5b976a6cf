# Sourced by scripts that need an X display. Starts Xvfb with openbox (window-manager behaviour:
# keep-above, skip-taskbar, focus) on a free display and stops both when the script exits. Each waits
# for the state it needs, up to 30 s: a loaded machine can take seconds to bring either up. Returns 1,
# with what openbox said, when the display comes up without a window manager.

start_headless_display() {
  # Xvfb takes the first free display itself and writes its number out: scripts that start at the
  # same moment never share one. (Choosing by the lock files raced under load: the later Xvfb found
  # the display taken and ended, and its script drew its windows on the other one's display.)
  # -noreset: by default the server resets when its last client leaves, refusing connections while
  # it does, so openbox, starting just after the readiness probe below has left, could fail to
  # connect and end; the tests then ran without a window manager.
  local number_file number=""
  number_file=$(mktemp)
  Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  HEADLESS_XVFB_PID=$!
  for _ in $(seq 600); do
    number=$(head -n 1 "$number_file")
    [ -n "$number" ] && break
    sleep 0.05
  done
  rm -f "$number_file"
  if [ -z "$number" ]; then
    echo "display: Xvfb did not start" >&2
    stop_headless_display
    return 1
  fi
  export DISPLAY=":$number"
  for _ in $(seq 600); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.05
  done
  HEADLESS_WM_LOG=$(mktemp)
  openbox >"$HEADLESS_WM_LOG" 2>&1 &
  HEADLESS_WM_PID=$!
  # Window-manager behaviour is only there once openbox has announced itself on the root window.
  for _ in $(seq 600); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      trap stop_headless_display EXIT
      return 0
    fi
    kill -0 "$HEADLESS_WM_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "display: openbox did not come up on $DISPLAY:" >&2
  cat "$HEADLESS_WM_LOG" >&2
  stop_headless_display
  return 1
}

stop_headless_display() {
  kill "${HEADLESS_WM_PID:-}" "${HEADLESS_XVFB_PID:-}" 2>/dev/null || true
  wait "${HEADLESS_WM_PID:-}" "${HEADLESS_XVFB_PID:-}" 2>/dev/null || true
  rm -f "${HEADLESS_WM_LOG:-}"
}
