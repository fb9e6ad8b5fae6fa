#!/usr/bin/env bash
# Builds the Qt-free test programs with ThreadSanitizer in build-tsan and runs
# them; a data race fails its test. Extra arguments go to ctest (-R pattern).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${TESSALY_JOBS:-$(nproc)}"
"$here/tools/install_deps.sh"

cmake -S "$here" -B "$here/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_TSAN=ON \
  -DTESSALY_GUI=OFF -DTESSALY_TESTS=ON >/dev/null
cmake --build "$here/build-tsan" -j"$jobs"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# ThreadSanitizer cannot map its shadow memory beside a fully randomised
# address space; run without address randomisation where that is allowed.
runner=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  runner=(setarch "$(uname -m)" -R)
fi
"${runner[@]}" ctest --test-dir "$here/build-tsan" -j"$jobs" --output-on-failure --timeout 600 "$@"
