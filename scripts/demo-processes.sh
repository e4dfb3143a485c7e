# Sourced by scripts/demo and scripts/demo-fleet: the processes a demo starts, waiting
# for them and ending them. A demo adds the pid of every process it starts to pids;
# cleanup ends them all, and the virtual display when one was started.

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "${LUMORRA_XVFB_PID:-}" ] && kill "$LUMORRA_XVFB_PID" 2>/dev/null || true
}

# Waits until a log file holds a line matching the pattern, at most the given seconds.
wait_for_line() {
  local file=$1 pattern=$2 limit=$3 i
  for i in $(seq 1 $((limit * 10))); do
    grep -qE "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Ends one process politely (SIGINT, then SIGTERM after at most the given tenths of a
# second, 50 unless given) and waits for it.
stop() {
  local pid=$1 tenths=${2:-50} i
  kill -INT "$pid" 2>/dev/null || return 0
  for i in $(seq 1 "$tenths"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
