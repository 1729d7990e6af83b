#!/usr/bin/env bash
# Configures and builds Pelorin, its tools, the simulator and the tests into build/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELORIN_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
