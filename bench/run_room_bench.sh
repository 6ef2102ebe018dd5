#!/usr/bin/env bash
# Room benchmark on loopback: the real endpoint against a minimal node `ws` server that sends
# the same answer bytes. Each holds SESSIONS concurrent sessions that ask for a room of ROOM_SIZE
# records REQUESTS times each; the servers run alternately, ROUNDS times, and the medians are
# compared as ratios (client and servers share this machine's cores).
# Usage: bench/run_room_bench.sh [build dir]   (after scripts/test.sh, which installs node ws)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
sessions="${SESSIONS:-1000}" room="${ROOM_SIZE:-1000}" requests="${REQUESTS:-5}" rounds="${ROUNDS:-3}"
export NODE_PATH="$build/node_clients/node_modules"
ulimit -n "$(ulimit -Hn)"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

measure() { # name command...
  local name="$1"; shift
  "$@" > "$work/$name.out" &
  local pid=$!
  for _ in $(seq 100); do grep -q PORT "$work/$name.out" 2>/dev/null && break; sleep 0.1; done
  local port; port="$(awk '/PORT/{print $2}' "$work/$name.out")"
  node "$root/bench/room_load.js" "$port" "$pid" "$sessions" "$requests"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

server="$build/bench/room_server"
"$server" "$room" "$work/answer.json" > /dev/null & sleep 0.5; kill $! 2>/dev/null || true
for round in $(seq "$rounds"); do
  measure tavlin "$server" "$room" >> "$work/tavlin.jsonl"
  measure node node "$root/bench/node_room_server.js" "$work/answer.json" >> "$work/node.jsonl"
done
python3 - "$work" <<'PY'
import json, statistics, sys
work = sys.argv[1]
def load(name):
    rows = [json.loads(l) for l in open(f"{work}/{name}.jsonl")]
    return {k: statistics.median(r[k] for r in rows) for k in rows[0]}
t, n = load("tavlin"), load("node")
print(f"{'':28}{'tavlin':>12}{'node ws':>12}{'ratio':>10}")
for key, better in [("sessions", "="), ("answersPerSecond", "higher"), ("kbPerSessionHeld", "lower"), ("kbPerSessionAfterRooms", "lower")]:
    ratio = t[key] / n[key] if n[key] else float("nan")
    print(f"{key:28}{t[key]:>12}{n[key]:>12}{ratio:>10.2f}   ({better} is better)")
PY
