#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build-fuzz/ and runs each for SECONDS
# (default 300), starting from the checked-in corpora.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-300}"
"$root/scripts/install-deps.sh" --fuzz
CXX=clang++-14 cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DTAVLIN_BUILD_FUZZERS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build-fuzz" --target box_decode_fuzzer frame_parser_fuzzer
fuzz_dir="$root/tavlin_server_home_gui_package/tests/fuzz"
for target in box_decode_fuzzer:corpus frame_parser_fuzzer:web_socket_corpus; do
  name="${target%%:*}"
  work="$(mktemp -d)"
  cp "$fuzz_dir/${target#*:}"/* "$work"/
  echo "== $name for $seconds s"
  "$root/build-fuzz/tavlin_server_home_gui_package/tests/$name" "$work" \
    -max_total_time="$seconds" -max_len=70000 -print_final_stats=1
done
