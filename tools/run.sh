#!/usr/bin/env bash
# Installs what is missing, builds the program and opens its main window on
# the committed sample file, or on the media file given as the argument.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/tools/install_deps.sh"
cmake -S "$here" -B "$here/build-release" -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF -DTESSALY_GUI=ON >/dev/null
cmake --build "$here/build-release" -j"$(nproc)" --target TessalyStudio
exec "$here/build-release/studio/TessalyStudio" "${1:-$here/tests/fixtures/sample.mp4}"
