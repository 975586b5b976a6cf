# Sourced by scripts that run the program against the local stand-in backend. The stand-in (npm,
# tsx and node) runs in a process group of its own, so that stopping it ends every one of them.

STAND_IN_PGID=""

# Something already answering on the port would be used silently, with whatever accounts it holds.
refuse_taken_port() {
  local port=$1
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "run: port $port on 127.0.0.1 is already taken by another process; stop it and try again" >&2
    local holder
    holder=$(ss -H -ltnp "sport = :$port" 2>/dev/null || true)
    [ -z "$holder" ] || echo "run: listening there: $holder" >&2
    exit 1
  fi
}

# start_stand_in PORT [OPTION...]: the options go to the stand-in (e.g. --state-file FILE).
start_stand_in() {
  local port=$1
  shift
  refuse_taken_port "$port"
  # Without job control a background child is no group leader, so setsid runs npm itself in a new
  # session and group whose id is npm's process id.
  setsid npm start --silent -w @quorvane/local-backend -- --port "$port" "$@" &
  STAND_IN_PGID=$!
  for _ in $(seq 300); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0
    kill -0 "$STAND_IN_PGID" 2>/dev/null || break
    sleep 0.1
  done
  echo "run: the stand-in backend did not start on port $port" >&2
  exit 1
}

# Asks the whole group to stop, then forces what is left after a few seconds.
stop_stand_in() {
  [ -n "$STAND_IN_PGID" ] || return 0
  kill -TERM -- "-$STAND_IN_PGID" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 -- "-$STAND_IN_PGID" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$STAND_IN_PGID" 2>/dev/null || true
  wait "$STAND_IN_PGID" 2>/dev/null || true
  STAND_IN_PGID=""
}
