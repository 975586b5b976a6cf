#!/usr/bin/env bash
# Idle memory of the program against the floor and against a browser: PSS summed over each process
# tree (bench/tree_pss.py: as the kernel counts it, and split within the tree only) for the program,
# a bare WebKitGTK window and Debian's Chromium showing the same built client as an app window
# (served from 127.0.0.1), plus the bare window with compositing off. Each is started alone on one private display (PSS splits shared pages among the
# processes mapping them, so two WebKit trees side by side would each look smaller), left to settle,
# sampled a few times, and ended; the medians are printed as a table.
# Usage: bench/memory.sh [--e2e]   (--e2e: the test build and its client; default: scripts/build.sh's)
#        SETTLE_S (default 10) seconds of idle before sampling, SAMPLES (default 5) one second apart.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  "") build=$root/build/release/native program=$root/build/bin/quorvane dist=$root/packages/desktop-win/dist ;;
  --e2e) build=$root/build/e2e/native program=$root/build/e2e/bin/quorvane dist=$root/build/e2e/dist ;;
  *) echo "usage: $0 [--e2e]" >&2; exit 2 ;;
esac
settle_s=${SETTLE_S:-10}
samples=${SAMPLES:-5}
ready_timeout_s=30
chromium=${QUORVANE_CHROMIUM:-/usr/bin/chromium}

[[ -x $program && -f $dist/index.html ]] || {
  echo "no program or client: run scripts/build.sh ${1:-} first" >&2
  exit 1
}
command -v "$chromium" >/dev/null || { echo "no Chromium at $chromium" >&2; exit 1; }
cmake --build "$build" --target bench_bare_webview >/dev/null
bare=$(dirname "$program")/bench_bare_webview

source "$root/scripts/lib/display.sh"
scratch=$(mktemp -d)
server_pid=""
run_pid=""
cleanup() {
  [[ -n $run_pid ]] && stop_tree "$run_pid"
  [[ -n $server_pid ]] && { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
  stop_headless_display
  rm -rf "$scratch"
}
start_headless_display
trap cleanup EXIT

# A fresh home for every run: no caches or profile carried from one to the next, no session bus
# (so no keyring is touched), the same window size for all.
fresh_home() {
  local home=$scratch/home-$1
  mkdir -p "$home/run" && chmod 700 "$home/run"
  export HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config
  export XDG_RUNTIME_DIR=$home/run DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-session-bus
}

# The process and all its descendants, from the parent ids in /proc/<pid>/stat.
tree() {
  local -A children=()
  local stat line pid fields
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    pid=${stat#/proc/} pid=${pid%/stat}
    read -ra fields <<<"${line##*) }"  # after the command name, which may hold spaces
    children[${fields[1]}]+=" $pid"
  done
  local queue=("$1") found=()
  while ((${#queue[@]})); do
    pid=${queue[0]} queue=("${queue[@]:1}")
    found+=("$pid")
    for child in ${children[$pid]:-}; do queue+=("$child"); done
  done
  echo "${found[@]}"
}

# Whether any of the processes still runs (an ended one waiting to be reaped does not).
running() {
  local pid line fields
  for pid; do
    read -r line 2>/dev/null <"/proc/$pid/stat" || continue
    read -ra fields <<<"${line##*) }"
    [[ ${fields[0]} == Z ]] || return 0
  done
  return 1
}

# Ends the tree: a polite TERM to every process, a KILL to whatever is left after a moment.
stop_tree() {
  local pids
  read -ra pids <<<"$(tree "$1")"
  kill "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 50); do
    running "${pids[@]}" || break
    sleep 0.1
  done
  kill -KILL "${pids[@]}" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : int((v[NR/2]+v[NR/2+1])/2)}'; }

# Starts "$@" (its output in $log), waits until `ready` succeeds, lets it settle, samples its tree,
# ends it and adds "<label>|<processes>|<median PSS kB>|<median PSS alone kB>" to the table's rows.
rows=()
measure() {
  local label=$1 name=$2 ready=$3
  shift 3
  fresh_home "$name"
  log=$scratch/$name.log
  : >"$log"
  "$@" >"$log" 2>&1 &
  run_pid=$!
  local waited=0
  until "$ready"; do
    if ! kill -0 "$run_pid" 2>/dev/null || ((waited >= ready_timeout_s * 10)); then
      echo "$name: not ready within ${ready_timeout_s}s; its output:" >&2
      tail -n 20 "$log" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  sleep "$settle_s"
  local pss=() alone=() processes kb kb_alone
  for _ in $(seq "$samples"); do
    read -r processes kb kb_alone <<<"$(python3 "$root/bench/tree_pss.py" "$run_pid")"
    pss+=("$kb") alone+=("$kb_alone")
    sleep 1
  done
  stop_tree "$run_pid"
  run_pid=""
  rows+=("$label|$processes|$(printf '%s\n' "${pss[@]}" | median)|$(printf '%s\n' "${alone[@]}" | median)")
}

webkit_loaded() { grep -q '^\[runtime\] load-finished app://localhost/' "$log"; }
# Chromium says nothing when the page has loaded; the client's script being fetched is close enough.
client_fetched() { grep -q 'GET /assets/.*\.js' "$server_log"; }

# The built client over http on 127.0.0.1, on a port the system picks.
server_log=$scratch/server.log
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$dist" >"$server_log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q 'port [0-9]' "$server_log" && break; sleep 0.05; done
port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$server_log" | head -n 1)
[[ -n $port ]] || { echo "the static server did not start" >&2; exit 1; }

chromium_flags=(
  --app="http://127.0.0.1:$port/" --window-size=580,720 --no-first-run --no-default-browser-check
  --disable-background-networking --disable-component-update --disable-sync --password-store=basic
)
[[ $(id -u) == 0 ]] && chromium_flags+=(--no-sandbox)  # Chromium refuses to run as root otherwise

export QUORVANE_LOG=debug  # for the load-finished line
measure "quorvane" program webkit_loaded "$program"
measure "bare WebKitGTK window" bare webkit_loaded "$bare" "$dist"
WEBKIT_DISABLE_COMPOSITING_MODE=1 measure "bare, compositing off" bare-off webkit_loaded "$bare" "$dist"
measure "Chromium app window" chromium client_fetched "$chromium" --user-data-dir="$scratch/chromium-profile" "${chromium_flags[@]}"

IFS='|' read -r _ _ chromium_pss chromium_alone <<<"${rows[-1]}"
printf '%-24s %9s %8s %10s %10s %10s\n' "idle, over the tree" processes "PSS MB" "x Chromium" "alone MB" "x Chromium"
for row in "${rows[@]}"; do
  IFS='|' read -r label processes kb kb_alone <<<"$row"
  awk -v l="$label" -v p="$processes" -v k="$kb" -v c="$chromium_pss" -v a="$kb_alone" -v ca="$chromium_alone" '
    function ratio(x, y) { return (x ~ /^[0-9]+$/ && y > 0) ? sprintf("%.2f", x / y) : "-" }
    function mb(x) { return (x ~ /^[0-9]+$/) ? sprintf("%.0f", x / 1024) : "-" }
    BEGIN { printf "%-24s %9d %8s %10s %10s %10s\n", l, p, mb(k), ratio(k, c), mb(a), ratio(a, ca) }'
done
echo "(settled ${settle_s}s, median of $samples samples; PSS: as the kernel counts it now, lower while"
echo " other WebKit or Chromium processes share its pages; alone: pages split only within the tree)"
