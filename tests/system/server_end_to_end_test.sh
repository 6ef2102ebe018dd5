#!/bin/bash
# The whole server on a LAN of network namespaces: the headless runner serves a folder of
# generated videos on one host; a client device on the other host finds it, gets its room, fetches
# through the link and reports playback; SIGTERM takes everything down; a second run restores.
# Usage: server_end_to_end_test.sh RUNNER. Needs root; exits 77 (skipped) without it.
set -u
RUNNER=$(readlink -f "$1")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export TVH_BASE=${TVH_BASE:-/tmp/tavlin-e2e-test}
. "$HERE/netns/test-lib.sh"

# A folder of generated videos, names with spaces and non-ASCII letters among them.
F="$W/Family Films"
mkdir -p "$F" "$W/home" "$W/runtime"
chmod 700 "$W/runtime"
for name in "Summer Holiday.mp4" "Ünïcode – Café.mkv" "clip.webm"; do
  ffmpeg -v error -y -f lavfi -i testsrc=duration=1:size=160x120:rate=5 -c:v mpeg4 -f matroska "$F/$name" 2>/dev/null ||
    head -c 200000 /dev/urandom > "$F/$name"
done
echo "not a video" > "$F/notes.txt"
SRV_ENV=(env HOME="$W/home" XDG_RUNTIME_DIR="$W/runtime" XDG_CACHE_HOME="$W/home/.cache")

runner() { # OUT ARGS...   (ip netns exec and env exec the runner: $! is its pid)
  local out=$1; shift
  ip netns exec tvh-srv env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$B/tvh-srv/system_bus_socket" "${SRV_ENV[@]:1}" \
    "$RUNNER" "$@" > "$out" 2> "$out.err" &
  echo $! > "$out.pid"
}
wait_for() { # FILE PYTHON-CONDITION-ON-LAST-SNAPSHOT
  for i in $(seq 150); do
    [ -s "$1" ] && tail -n 1 "$1" | $PY -c "import json,sys; s=json.loads(sys.stdin.read()); sys.exit(0 if ($2) else 1)" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

runner "$W/run1.jsonl" --folder "$F" --start
check "runner serves: running with a link" "wait_for $W/run1.jsonl 's[\"serverRunning\"] and s[\"linkToVideo\"] and s[\"videoFiles\"]==3'"
link1=$(tail -n 1 "$W/run1.jsonl" | $PY -c 'import json,sys; print(json.load(sys.stdin)["linkToVideo"])')

on tvh-cli timeout 20 avahi-browse -rpk _http._tcp > "$W/live.txt" 2>&1 &
on tvh-cli timeout 60 $PY "$HERE/e2e_client.py" > "$W/client.out" 2>&1 &
for i in $(seq 200); do grep -q '"room"' "$W/client.out" && break; sleep 0.1; done
check "client found the server by its code and got a room" "grep -q '\"room\"' $W/client.out"
check "room holds exactly the folder's video records and the link" "$PY - '$F' '$link1' <<'PYCODE'
import json, os, sys
folder, link = sys.argv[1], sys.argv[2]
row = json.loads([l for l in open('$W/client.out') if l.startswith('{\"found')][0])
room = row['room']
listed = [os.path.join(folder, n) for n in os.listdir(folder) if not n.endswith('.txt')]
expected = [{'path': p, 'size': os.path.getsize(p), 'duration': 0.0, 'thumbnail': ''} for p in listed]
assert room['video_files'] == expected, (room['video_files'], expected)
assert room['link_to_videos'] == link and room['room_name'] == 'Living room' and room['video'] is None
assert row['found']['address'] == '10.77.0.1'
PYCODE"
check "Range request through the link gives the file's bytes" "grep -q '\"rangeStatus\": 206, \"rangeMatches\": true' $W/client.out"
sleep 0.5
check "playback report accepted (no failure logged)" "grep -q '\"clientSessions\":1' $W/run1.jsonl && ! grep -q 'Error Absorbed' $W/home/.cache/com.zu.rk/tavlin_server_home_gui_tester/app_logs.txt"

kill -TERM "$(cat "$W/run1.jsonl.pid")"
for i in $(seq 100); do grep -q '"closed"' "$W/client.out" && break; sleep 0.1; done
check "SIGTERM closes the client's connection" "grep -q '\"closed\": true' $W/client.out"
wait "$(cat "$W/run1.jsonl.pid")"; code=$?
check "runner exits 0 after stopping" "[ $code = 0 ]"
for i in $(seq 50); do $PY "$HERE/avahi_rows.py" removed "My Qorm (Server) - $(hostname)" < "$W/live.txt" && break; sleep 0.1; done
check "advertisement withdrawn (live browse)" "$PY $HERE/avahi_rows.py removed \"My Qorm (Server) - $(hostname)\" < $W/live.txt"
check "proxy ended" "! pgrep -f '$W/runtime/proxy_qorm_win.exe' >/dev/null"

runner "$W/run2.jsonl"
check "second run restores the folder and starts again" "wait_for $W/run2.jsonl 's[\"serverRunning\"] and s[\"linkToVideo\"] and s[\"currentDirectory\"]==\"$F\"'"
link2=$(tail -n 1 "$W/run2.jsonl" | $PY -c 'import json,sys; print(json.load(sys.stdin)["linkToVideo"])')
check "with a new link" "[ -n '$link2' ] && [ '$link2' != '$link1' ]"
kill -TERM "$(cat "$W/run2.jsonl.pid")"
wait "$(cat "$W/run2.jsonl.pid")"
finish
