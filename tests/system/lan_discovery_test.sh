#!/bin/bash
# The server's address selection and DNS-SD advertisement on a LAN of network namespaces, seen
# by peers nobody here wrote (avahi-browse, python-zeroconf, python websockets).
# Usage: lan_discovery_test.sh LAN_PROBE. Needs root; exits 77 (skipped) without it.
set -u
PROBE=$(readlink -f "$1")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export TVH_BASE=${TVH_BASE:-/tmp/tavlin-lan-test}
. "$HERE/netns/test-lib.sh"

name="My Qorm (Server) - $(hostname)"

# Address selection for real.
check "private interface address (method 1)" "[ \"\$(on tvh-srv timeout 20 $PROBE address)\" = 'ADDRESS 10.77.0.1 -' ]"
check "public-only host gets the broadcast's source (method 4)" "[ \"\$(on tvh-pub timeout 20 $PROBE address)\" = 'ADDRESS 203.0.113.5 -' ]"
check "host without network fails in method 4" "on tvh-none timeout 20 $PROBE address | grep -q '^FAILED: '"

# advertise NS OUT: starts the probe with its standard input on a fifo, waits for ADVERTISED.
advertise() {
  local ns=$1 out=$2
  mkfifo "$out.in"
  on "$ns" "$PROBE" advertise < "$out.in" > "$out" 2>&1 &
  exec {fd}>"$out.in"
  eval "${out##*/}_fd=$fd"
  for i in $(seq 100); do grep -qE '^(ADVERTISED|FAILED)' "$out" && break; sleep 0.1; done
}

advertise tvh-srv "$W/srv"
check "advertisement registered" "grep -q '^ADVERTISED ' $W/srv"
port=$(awk '/^ADVERTISED/{print $2}' "$W/srv")

on tvh-cli timeout 10 avahi-browse -rptk _http._tcp > "$W/browse.txt" 2>&1
rows() { $PY "$HERE/avahi_rows.py" "$@"; }
check "avahi-browse: name, type, address, port and both TXT entries" \
  "rows resolved \"$name\" $port 10.77.0.1 < $W/browse.txt"
on tvh-cli timeout 20 $PY "$HERE/zeroconf_browse.py" _http._tcp 10 "$name" > "$W/zc.txt" 2>&1
check "python-zeroconf: exact name, port, TXT in order" \
  "$PY -c 'import json,sys; rows=[json.loads(l) for l in open(\"$W/zc.txt\") if l.startswith(\"{\")]; r=[x for x in rows if x[\"name\"]==sys.argv[1]+\"._http._tcp.local.\"][0]; assert r[\"port\"]==$port and r[\"addresses\"]==[\"10.77.0.1\"]; assert [k for k,_ in r[\"txt\"]]==[\"addresses\",\"serverCodeNoised\"]; assert r[\"txt\"][0][1]==\"10.77.0.1\"' \"$name\""
check "a client on the other host reaches the advertised endpoint" \
  "on tvh-cli timeout 10 $PY -c 'import asyncio,websockets
async def main():
    async with websockets.connect(\"ws://10.77.0.1:$port/\"): pass
asyncio.run(main())'"

# A live browse reports the removal once the advertisement is withdrawn.
on tvh-cli timeout 20 avahi-browse -rpk _http._tcp > "$W/live.txt" 2>&1 &
sleep 2
echo stop >&"$srv_fd"
for i in $(seq 50); do grep -q '^STOPPED' "$W/srv" && break; sleep 0.1; done
check "stopBroadcasting completes" "grep -q '^STOPPED' $W/srv"
for i in $(seq 50); do rows removed "$name" < "$W/live.txt" && break; sleep 0.1; done
check "live browse reports the service removed" "rows removed \"$name\" < $W/live.txt"
eval "exec $srv_fd>&-"

# Another host already publishes the same name: ours is renamed, not refused.
on tvh-cli avahi-publish-service "$name" _http._tcp 40000 "serverCodeNoised=other" > "$W/other.txt" 2>&1 &
for i in $(seq 50); do grep -q Established "$W/other.txt" && break; sleep 0.1; done
advertise tvh-srv "$W/second"
check "same name on another host does not make ours fail" "grep -q '^ADVERTISED ' $W/second"
on tvh-cli timeout 10 avahi-browse -rptk _http._tcp > "$W/browse2.txt" 2>&1
check "both instances visible, ours under Avahi's alternative name" \
  "rows present \"$name\" < $W/browse2.txt && rows present \"$name #2\" < $W/browse2.txt"

# The daemon restarts: the advertisement comes back by itself.
kill "$(cat "$B/tvh-srv/avahi.pid")"
sleep 0.5
bash "$HERE/netns/lan-up.sh" > /dev/null
ok=
for i in $(seq 20); do
  on tvh-cli timeout 5 avahi-browse -rptk _http._tcp > "$W/browse3.txt" 2>&1
  rows present "$name #2" < "$W/browse3.txt" && { ok=1; break; }
done
check "published again after the Avahi daemon restarted" "[ -n \"$ok\" ]"

# No Avahi on the system bus: a clear failure.
advertise tvh-pub "$W/none"
check "without Avahi the start fails naming the missing service" "grep -q 'FAILED: The Avahi daemon (org.freedesktop.Avahi) is not running' $W/none"

# Nothing of ours outside the namespaces.
check "no test interface in the root namespace" "! ip -br link | grep -qE '^(veth-|pub[01])'"
outside_avahi() {
  for p in $(pgrep -x avahi-daemon); do
    case "$(ip netns identify "$p")" in tvh-*) ;; *) return 0;; esac
  done
  return 1
}
check "no avahi-daemon outside the namespaces" "! outside_avahi"

finish
