#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build-fuzz/ and runs the box decoder's
# fuzzer for SECONDS (default 300), starting from the checked-in corpus.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-300}"
"$root/scripts/install-deps.sh" --fuzz
CXX=clang++-14 cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DTAVLIN_BUILD_FUZZERS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build-fuzz" --target box_decode_fuzzer
work="$(mktemp -d)"
cp "$root"/tavlin_server_home_gui_package/tests/fuzz/corpus/* "$work"/
"$root/build-fuzz/tavlin_server_home_gui_package/tests/box_decode_fuzzer" "$work" \
  -max_total_time="$seconds" -max_len=4096 -print_final_stats=1
