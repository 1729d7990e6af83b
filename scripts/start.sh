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

step "Starting the FT-847 simulator"
runtime="${XDG_RUNTIME_DIR:-/tmp}/pelorin-$(id -un)"
mkdir -p "$runtime"
link="$runtime/ft847sim"
rm -f "$link"
"$build/ft847sim" --link "$link" --log "$runtime/ft847sim.log" </dev/null >"$runtime/ft847sim.out" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "$link" ] && break
  sleep 0.1
done
if [ ! -e "$link" ]; then
  echo "The FT-847 simulator did not start; its output is in $runtime/ft847sim.out" >&2
  exit 1
fi
echo "FT-847 simulator on $(readlink "$link"); COM1 points at it. Press CAT ON."
step "Starting Pelorin"
PELORIN_DEVICE_COM1="$link" "$build/pelorin"
