#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
# Idempotent: packages already present are left alone. Run as root or through sudo.
# With --fuzz it also installs clang and libFuzzer for the fuzz targets.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # Qt 6 and coroutines
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev libqt6svg6
  qcoro-qt6-dev
  # QML modules used by the views
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel qml6-module-qt-labs-platform
  qml6-module-qt5compat-graphicaleffects qml6-module-qtqml-workerscript qml6-module-qttest
  # libraries
  zlib1g-dev nlohmann-json3-dev libmicrohttpd-dev
  # tests, and the real clients they run against the server
  libgtest-dev libgmock-dev python3 python3-websockets curl ffmpeg
  # LAN advertisement (the daemon runs only inside the tests' own network namespaces)
  avahi-daemon avahi-utils dbus-daemon dbus-bin python3-zeroconf python3-dbus iproute2 iputils-ping hostname
  # running without a display, fonts for rendering
  xvfb xauth libgl1-mesa-dri fonts-dejavu-core
)

# The node clients of the tests need node and npm; use the machine's own where it has one.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

case "${1:-}" in
  --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
  # reference servers of the benchmarks (policy-rc.d keeps them from starting on install)
  --bench) packages+=(nginx-light) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Installing daemons must never start them on this machine's real network.
if [ ! -x /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod 755 /usr/sbin/policy-rc.d
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-o DPkg::Lock::Timeout=600 -y -q --no-install-recommends)
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
$SUDO apt-get "${apt_opts[@]}" install "${missing[@]}"
