#!/usr/bin/env bash
# Installs what is missing, builds the program and runs its main job on the
# committed sample file.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/tools/install_deps.sh"
cmake -S "$here" -B "$here/build-release" -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF >/dev/null
cmake --build "$here/build-release" -j"$(nproc)" --target TessalyStudio
exec "$here/build-release/studio/TessalyStudio" -dump_txt -i "$here/tests/fixtures/sample.mp4" "$@"
