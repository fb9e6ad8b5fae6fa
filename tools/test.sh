#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs them, builds everything once more as
# Release with warnings as errors, then fuzzes the parser for a bounded time.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$here/tools/install_deps.sh"

cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=ON >/dev/null
cmake --build "$here/build-asan" -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$here/build-asan" -j"$jobs" --output-on-failure --timeout 600

# A Release build of every library, program and test with warnings as errors
# in our code (optimised builds warn where debug builds do not).
cmake -S "$here" -B "$here/build-werror" -DCMAKE_BUILD_TYPE=Release -DTESSALY_WERROR=ON >/dev/null
cmake --build "$here/build-werror" -j"$jobs"

# Fuzz the parser from memory, seeded with the committed fixtures.
fuzz_seconds="${TESSALY_FUZZ_SECONDS:-60}"
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALY_FUZZ=ON -DTESSALY_GUI=OFF -DTESSALY_TESTS=ON >/dev/null
cmake --build "$here/build-fuzz" -j"$jobs" --target parser_fuzz
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
find "$here/tests/fixtures" -type f -size -2M -exec cp {} "$corpus/" \;
"$here/build-fuzz/tests/parser_fuzz" -max_total_time="$fuzz_seconds" -max_len=65536 -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1 "$corpus" 2>&1 | tail -n 25
echo "fuzz: no findings in ${fuzz_seconds} s"
