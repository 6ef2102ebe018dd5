# Shared by the system tests: sourced after HERE and TVH_BASE are set. Skips (77) without root
# and network namespaces, gives check/on, a work folder W and a cleanup that takes the test LAN
# down again (KEEP=1 keeps W for a look afterwards).
B=$TVH_BASE/run
PY=/usr/bin/python3
if [ "$(id -u)" != 0 ] || ! command -v ip >/dev/null || ! ip netns list >/dev/null 2>&1; then
  echo "SKIP: needs root and network namespaces"; exit 77
fi
pass=0 fail=0
check() { if eval "$2"; then echo "PASS $1"; pass=$((pass+1)); else echo "FAIL $1"; fail=$((fail+1)); fi; }
on() { local ns=$1; shift; ip netns exec "$ns" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$B/$ns/system_bus_socket" "$@"; }
W=$(mktemp -d /tmp/tavlin-system-test.XXXXXX)
chmod 755 "$W"
cleanup() {
  for p in $(jobs -p); do kill "$p" 2>/dev/null; done
  pkill -KILL -f "$W/" 2>/dev/null
  bash "$HERE/netns/lan-down.sh" >/dev/null 2>&1
  [ -n "${KEEP:-}" ] || rm -rf "$W"
}
trap cleanup EXIT
bash "$HERE/netns/lan-up.sh" > /dev/null || { echo "FAIL harness"; echo "0 passed, 1 failed"; exit 1; }
finish() { echo "$pass passed, $fail failed"; [ "$fail" = 0 ]; }
