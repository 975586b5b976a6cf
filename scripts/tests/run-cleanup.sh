#!/usr/bin/env bash
# However `make run` ends — its window closed, Ctrl+C, a signal, the program failing — nothing it
# started keeps running or holds the stand-in's port; and it refuses to start on a taken port.
# Runs scripts/run.sh over an already built program (QUORVANE_RUN_PROGRAM, default the test build).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
# As on a desktop, a session bus runs, and its services (keyring, accessibility) belong to the
# session, not to the run; a private one with a throwaway home, so nothing of the user's is touched.
[ -n "${QUORVANE_PRIVATE_SECRET_SERVICE:-}" ] || exec scripts/with-secret-service.sh "$0" "$@"
program=${QUORVANE_RUN_PROGRAM:-$root/build/e2e/bin/quorvane}
port=47831
[ -x "$program" ] || { echo "no program at $program: run scripts/build.sh --e2e first" >&2; exit 1; }

source scripts/lib/display.sh
start_headless_display
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-run-cleanup.XXXXXX")
squatter_pid=""
finish() {
  [ -z "$squatter_pid" ] || kill "$squatter_pid" 2>/dev/null || true
  stop_headless_display
  rm -rf "$work"
}
trap finish EXIT

failures=0
fail() { echo "  FAILED: $*"; failures=$((failures + 1)); }
port_answers() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
# Every process the run starts carries this mark in its environment, whatever group it is in.
mark="QV_RUN_CLEANUP_MARK=$work"
marked() { grep -qsaF "$mark" /proc/[0-9]*/environ; }
marked_list() { grep -lsaF "$mark" /proc/[0-9]*/environ | cut -d/ -f3 | xargs -r ps -o pid=,args= -p; }
# Waits up to $2 tenths of a second for command $1 to fail.
until_gone() { for _ in $(seq "$2"); do eval "$1" || return 0; sleep 0.1; done; return 1; }

# Starts run.sh in a session of its own, as a terminal would start it (its group id is its pid).
start_run() {
  local display=$1 program_file=$2
  env -u DISPLAY ${display:+DISPLAY=$display} QUORVANE_RUN_PROGRAM="$program_file" "$mark" \
    setsid scripts/run.sh >"$work/run.log" 2>&1 &
  run_pid=$!
}

# Waits until the program runs and the stand-in answers.
wait_for_run() {
  program_pid=""
  for _ in $(seq 600); do
    [ -n "$program_pid" ] || program_pid=$(pgrep -P "$run_pid" -x quorvane || true)
    [ -n "$program_pid" ] && port_answers && return 0
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/run.log"
  return 1
}

program_window() {
  for _ in $(seq 300); do
    xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -1 | grep . && return 0
    sleep 0.1
  done
  return 1
}

# What a run that did not end was doing: its output, and where each thread of the program waits.
describe_run() {
  echo "  run.sh's output:"; sed 's/^/    /' "$work/run.log"
  if [ -n "${program_pid:-}" ] && kill -0 "$program_pid" 2>/dev/null; then
    echo "  the program still runs; its threads wait in:"
    for task in /proc/"$program_pid"/task/*; do
      echo "    $(cat "$task/comm") $(cat "$task/wchan" 2>/dev/null) $(cut -d' ' -f3 "$task/stat")"
    done
    echo "  its windows: $(xdotool search --pid "$program_pid" 2>/dev/null | tr '\n' ' ')"
  fi
}

# Waits for run.sh to end; checks that nothing it started is left and that the port is free.
expect_all_ended() {
  local case_name=$1
  if ! until_gone 'kill -0 "$run_pid" 2>/dev/null' 300; then
    fail "$case_name: run.sh still running"
    describe_run
    kill -KILL -- "-$run_pid" 2>/dev/null || true
  fi
  wait "$run_pid" 2>/dev/null || true
  # The program's web processes leave shortly after it.
  until_gone marked 50 || fail "$case_name: processes left: $(marked_list)"
  until_gone port_answers 50 || fail "$case_name: port $port still answers"
  grep -lsaF "$mark" /proc/[0-9]*/environ | cut -d/ -f3 | xargs -r kill -KILL 2>/dev/null || true
}

port_answers && { echo "port $port is taken before the test starts" >&2; exit 1; }

echo "case: the window is closed"
start_run "$DISPLAY" "$program"
if wait_for_run && window=$(program_window); then
  # As a user does, pressed again while the window still shows: on two busy cores one press in
  # sixteen rounds never reached the program (it sat idle, its windows all there), likely landing
  # while the page was still shaping the window.
  for presses in $(seq 6); do
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || break
    until_gone 'kill -0 "$program_pid" 2>/dev/null' 50 && break
  done
  [ "$presses" -eq 1 ] || echo "  Alt+F4 was pressed $presses times"
else
  fail "window closed: the program's window did not show"
  kill -- "-$run_pid" 2>/dev/null || true
fi
expect_all_ended "window closed"

echo "case: Ctrl+C, on the run's own headless display"
start_run "" "$program"
wait_for_run || fail "Ctrl+C: the program did not start"
# As a terminal does: the signal goes to the run's whole foreground group.
kill -INT -- "-$run_pid"
expect_all_ended "Ctrl+C"

echo "case: a signal to the script alone"
start_run "$DISPLAY" "$program"
wait_for_run || fail "signal: the program did not start"
kill -TERM "$run_pid"
expect_all_ended "signal"

echo "case: the program fails at once"
start_run "$DISPLAY" /bin/false
until_gone 'kill -0 "$run_pid" 2>/dev/null' 600 || true
if wait "$run_pid"; then fail "program fails: run.sh exited 0"; fi
expect_all_ended "program fails"

echo "case: the port is taken by something else"
node -e "require('node:http').createServer((q, s) => s.end('squatter')).listen($port, '127.0.0.1')" &
squatter_pid=$!
until_gone '! port_answers' 100 || true
start_run "$DISPLAY" "$program"
status=0
if until_gone 'kill -0 "$run_pid" 2>/dev/null' 300; then
  wait "$run_pid" || status=$?
  [ "$status" -ne 0 ] || fail "taken port: run.sh exited 0"
else
  fail "taken port: run.sh started anyway"
  kill -TERM "$run_pid" 2>/dev/null || true
  until_gone 'kill -0 "$run_pid" 2>/dev/null' 100 || kill -KILL -- "-$run_pid" 2>/dev/null || true
  wait "$run_pid" 2>/dev/null || true
fi
grep -q "port $port on 127.0.0.1 is already taken" "$work/run.log" || fail "taken port: no clear message: $(cat "$work/run.log")"
if marked; then
  fail "taken port: something was started: $(marked_list)"
  grep -lsaF "$mark" /proc/[0-9]*/environ | cut -d/ -f3 | xargs -r kill -KILL 2>/dev/null || true
fi
kill -0 "$squatter_pid" 2>/dev/null || fail "taken port: the other process was ended"
[ "$(curl -s "http://127.0.0.1:$port/")" = squatter ] || fail "taken port: the port's holder changed"
kill "$squatter_pid"; wait "$squatter_pid" 2>/dev/null || true; squatter_pid=""

if [ "$failures" -gt 0 ]; then echo "run clean-up: $failures failed"; exit 1; fi
echo "run clean-up: all cases passed"
