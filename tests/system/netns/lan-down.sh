#!/bin/bash
# Undoes lan-up.sh: stops the daemons it started (checked by pid and name), ends what tests left
# running in the namespaces, and deletes the namespaces.
set -uo pipefail
BASE=${TVH_BASE:-/tmp/tavlin-lan}
RUN=$BASE/run
stop_pidfile() { # FILE COMM
  [ -s "$1" ] || return 0
  local pid; pid=$(cat "$1")
  if [ "$(cat /proc/$pid/comm 2>/dev/null)" = "$2" ]; then
    kill -TERM "$pid" 2>/dev/null
    for i in $(seq 60); do [ -d /proc/$pid ] && [ "$(awk '{print $3}' /proc/$pid/stat 2>/dev/null)" != Z ] || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null
  fi
  rm -f "$1"
}
for ns in tvh-srv tvh-cli tvh-pub tvh-none; do
  stop_pidfile "$RUN/$ns/avahi.pid" avahi-daemon
  stop_pidfile "$RUN/$ns/dbus.pid" dbus-daemon
  if ip netns list | grep -qw "^$ns"; then
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    ip netns del "$ns"
  fi
done
rm -rf "$RUN"
echo "[lan-down] test LAN removed"
