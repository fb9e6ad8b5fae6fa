#!/usr/bin/env bash
# Rewrites the golden structure texts (tests/golden, tests/presentation/golden)
# from the current program; review the diff after. The golden tests themselves
# only ever compare.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSALY_BUILD_DIR:-$here/build-golden}"
cmake -S "$here" -B "$build" -DTESSALY_GUI=OFF >/dev/null
cmake --build "$build" -j4 --target golden_writer >/dev/null
"$build/tests/golden_writer"
git -C "$here" status --short tests/golden tests/presentation/golden
