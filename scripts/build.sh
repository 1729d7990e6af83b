#!/usr/bin/env bash
# Configures and builds into build/: everything (the programs, the simulator, the tests and the
# benchmarks), or only the targets named and what they need.
#
#   scripts/build.sh                          everything
#   scripts/build.sh pelorin ft847sim         these targets only
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELORIN_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$build" --parallel "$(nproc)" --target "$@"
else
  cmake --build "$build" --parallel "$(nproc)"
fi
