#!/bin/bash
# Builds the test LAN inside network namespaces: nothing is attached to this machine's real
# interfaces, no namespace has a default route, and every daemon lives in a namespace.
#
#   tvh-srv  veth-srv 10.77.0.1/24  <-- veth -->  veth-cli 10.77.0.2/24  tvh-cli
#            (system D-Bus + avahi-daemon)        (system D-Bus + avahi-daemon)
#   tvh-pub  pub0 203.0.113.5/24 only (a public address), a system D-Bus without Avahi
#   tvh-none loopback only
#
# Run a command on a host:  ip netns exec NS env DBUS_SYSTEM_BUS_ADDRESS=$(bus NS) CMD
# Idempotent; undone by lan-down.sh. TVH_BASE chooses the state folder.
set -euo pipefail
BASE=${TVH_BASE:-/tmp/tavlin-lan}
RUN=$BASE/run
say() { printf '[lan-up] %s\n' "$*"; }
die() { printf '[lan-up] ERROR: %s\n' "$*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || die "must run as root"
for b in ip dbus-daemon avahi-daemon dbus-send; do command -v $b >/dev/null || die "missing $b"; done

# An avahi-daemon outside our namespaces would announce on the real network: refuse.
for p in $(pgrep -x avahi-daemon || true); do
  [ "$(awk '{print $3}' /proc/$p/stat 2>/dev/null)" = Z ] && continue
  case "$(ip netns identify "$p")" in tvh-*) ;; *) die "avahi-daemon pid $p runs outside the test namespaces - stop it first";; esac
done
mkdir -p "$RUN"

for ns in tvh-srv tvh-cli tvh-pub tvh-none; do
  ip netns list | grep -qw "^$ns" || ip netns add "$ns"
  ip -n "$ns" link set lo up
done
ip -n tvh-srv link show veth-srv >/dev/null 2>&1 ||
  ip link add veth-srv netns tvh-srv type veth peer name veth-cli netns tvh-cli
for host in "tvh-srv veth-srv 10.77.0.1/24" "tvh-cli veth-cli 10.77.0.2/24"; do
  set -- $host
  ip -n "$1" addr replace "$3" dev "$2"
  ip -n "$1" link set "$2" multicast on up
  ip -n "$1" route replace 224.0.0.0/4 dev "$2"
  ip -n "$1" route replace 255.255.255.255/32 dev "$2"
done
# A veth pair with both ends inside tvh-pub: a link whose only address is public.
ip -n tvh-pub link show pub0 >/dev/null 2>&1 || ip link add pub0 netns tvh-pub type veth peer name pub1 netns tvh-pub
ip -n tvh-pub addr replace 203.0.113.5/24 dev pub0
ip -n tvh-pub link set pub0 up
ip -n tvh-pub link set pub1 up
ip -n tvh-pub route replace 255.255.255.255/32 dev pub0
for ns in tvh-srv tvh-cli tvh-pub tvh-none; do
  [ -z "$(ip -n "$ns" route show default)" ] || die "$ns has a default route"
done
for i in $(seq 50); do
  ip -n tvh-srv link show veth-srv | grep -q LOWER_UP && ip -n tvh-cli link show veth-cli | grep -q LOWER_UP && break
  sleep 0.1
done

alive() { # PIDFILE COMM
  [ -s "$1" ] || return 1
  local pid; pid=$(cat "$1")
  [ -r "/proc/$pid/stat" ] && [ "$(awk '{print $3}' /proc/$pid/stat)" != Z ] && [ "$(cat /proc/$pid/comm 2>/dev/null)" = "$2" ]
}

start_bus() { # NS
  local ns=$1 d=$RUN/$1
  mkdir -p "$d"
  local sock=$d/system_bus_socket
  cat > "$d/dbus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Properties"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
  <includedir>/etc/dbus-1/system.d</includedir>
</busconfig>
CONF
  alive "$d/dbus.pid" dbus-daemon && return 0
  rm -f "$sock"
  setsid ip netns exec "$ns" sh -c 'echo $$ > "$1"; shift; exec "$@"' sh "$d/dbus.pid" \
    dbus-daemon --config-file="$d/dbus.conf" --nofork --nopidfile </dev/null >"$d/dbus.log" 2>&1 &
  for i in $(seq 100); do [ -S "$sock" ] && break; sleep 0.05; done
  [ -S "$sock" ] || die "$ns: dbus-daemon did not come up, see $d/dbus.log"
}

start_avahi() { # NS DEV
  local ns=$1 dev=$2 d=$RUN/$1 bus="unix:path=$RUN/$1/system_bus_socket"
  cat > "$d/avahi-daemon.conf" <<CONF
[server]
host-name=$ns
use-ipv4=yes
use-ipv6=no
allow-interfaces=$dev
ratelimit-interval-usec=1000000
ratelimit-burst=1000
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-aaaa-on-ipv4=no
[reflector]
enable-reflector=no
CONF
  mkdir -p "$d/avahi-rundir" "$d/avahi-services"
  alive "$d/avahi.pid" avahi-daemon && return 0
  rm -rf "$d/avahi-rundir"/*
  chown avahi:avahi "$d/avahi-rundir" 2>/dev/null || true
  # /run/avahi-daemon is fixed in avahi: each daemon gets its own, bind-mounted in the private
  # mount namespace that `ip netns exec` gives it.
  setsid ip netns exec "$ns" sh -c '
      set -e; d=$1; shift
      mount --bind "$d/avahi-rundir" /run/avahi-daemon
      mount --bind "$d/avahi-services" /etc/avahi/services
      echo $$ > "$d/avahi.pid"
      exec "$@"' sh "$d" \
    env DBUS_SYSTEM_BUS_ADDRESS="$bus" avahi-daemon -f "$d/avahi-daemon.conf" --no-chroot --no-rlimits \
    </dev/null >"$d/avahi.log" 2>&1 &
  for i in $(seq 100); do
    st=$(dbus-send --bus="$bus" --print-reply --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetState 2>/dev/null | awk '/int32/{print $2}') || true
    [ "$st" = 2 ] && return 0
    sleep 0.1
  done
  die "$ns: avahi-daemon not running, see $d/avahi.log"
}

[ -d /run/avahi-daemon ] || mkdir -p /run/avahi-daemon
[ -d /etc/avahi/services ] || mkdir -p /etc/avahi/services
start_bus tvh-srv; start_avahi tvh-srv veth-srv
start_bus tvh-cli; start_avahi tvh-cli veth-cli
start_bus tvh-pub
for ns in tvh-srv tvh-cli; do
  for f in dbus avahi; do
    got=$(ip netns identify "$(cat "$RUN/$ns/$f.pid")")
    [ "$got" = "$ns" ] || die "$f of $ns runs in namespace '$got'"
  done
done
ip netns exec tvh-cli ping -c1 -W1 10.77.0.1 >/dev/null || die "tvh-cli cannot reach 10.77.0.1"
say "test LAN up in $BASE"
