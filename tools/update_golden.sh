#!/usr/bin/env bash
# Rewrites tests/golden/*.txt from the current program; review the diff after.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSALY_BUILD_DIR:-$here/build-golden}"
cmake -S "$here" -B "$build" -DTESSALY_GUI=OFF >/dev/null
cmake --build "$build" -j4 --target studio_tests >/dev/null
TESSALY_UPDATE_GOLDEN=1 "$build/tests/studio_tests" --gtest_filter='Fixtures/GoldenStructureText.*'
git -C "$here" status --short tests/golden
