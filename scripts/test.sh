#!/usr/bin/env bash
# Installs what the tests need, builds everything with warnings as errors and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
export BUILD_DIR="${BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" -DTAVLIN_BUILD_TESTS=ON -DTAVLIN_WARNINGS_AS_ERRORS=ON
# Third-party test clients from npm, pinned by their lock file.
mkdir -p "$BUILD_DIR/node_clients"
cp "$root"/tavlin_server_home_gui_package/tests/web_socket/clients/package*.json "$BUILD_DIR/node_clients/"
(cd "$BUILD_DIR/node_clients" && npm ci --no-audit --no-fund --loglevel=error)
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 300
