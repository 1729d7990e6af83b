#!/usr/bin/env bash
# Installs what is needed, builds Pelorin and starts it.
#
#   scripts/start.sh            with no radio: the FT-847 simulator on a pseudo-terminal stands in for
#                               the transceiver, and COM1 points at it for this run
#   scripts/start.sh --radio    with a real FT-847 on the serial port chosen in the program
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELORIN_BUILD_DIR:-$here/build}"
step() { echo "==> $*"; }

step "Checking the Debian packages that Pelorin needs"
"$here/scripts/install-deps.sh"
step "Building Pelorin, its tools and the FT-847 simulator in $build (the first build takes minutes)"
"$here/scripts/build.sh" pelorin pelreset pelxfer ft847sim

if [ "${1:-}" = "--radio" ]; then
  step "Starting Pelorin"
  exec "$build/pelorin"
fi

step "Starting the FT-847 simulator and Pelorin"
exec "$here/scripts/run-with-simulator.sh"
