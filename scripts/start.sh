#!/usr/bin/env bash
# Installs what is needed, builds Pelorin and starts it.
#
#   scripts/start.sh            with no radio: the FT-847 simulator on a pseudo-terminal stands in for
#                               the transceiver, and COM1 points at it for this run
#   scripts/start.sh --radio    with a real FT-847 on the serial port chosen in the program
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" >/dev/null
build="${PELORIN_BUILD_DIR:-$here/build}"

if [ "${1:-}" = "--radio" ]; then
  exec "$build/pelorin"
fi

runtime="${XDG_RUNTIME_DIR:-/tmp}/pelorin-$(id -un)"
mkdir -p "$runtime"
link="$runtime/ft847sim"
"$build/ft847sim" --link "$link" --log "$runtime/ft847sim.log" </dev/null >"$runtime/ft847sim.out" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "$link" ] && break
  sleep 0.1
done
echo "FT-847 simulator on $(readlink "$link"); COM1 points at it. Press CAT ON."
PELORIN_DEVICE_COM1="$link" "$build/pelorin"
