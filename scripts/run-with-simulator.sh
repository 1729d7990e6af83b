#!/usr/bin/env bash
# Runs the built Pelorin with the FT-847 simulator standing in for the transceiver: the simulator on
# a pseudo-terminal, COM1 pointing at it for this run. The simulator stays as long as any Pelorin or
# maintenance tool of this run is alive: Export / Import and Reset in the Files menu end Pelorin and
# start their tool. pelxfer's restart button and pelreset's Cancel start Pelorin again; a finished
# reset asks the user to start Pelorin again and ends, and with it the run: it says how to start again.
# scripts/start.sh builds first and then runs this.
#
#   PELORIN_BUILD_DIR   the build folder holding pelorin and ft847sim (default: build/ of the checkout)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELORIN_BUILD_DIR:-$here/build}"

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

# Every process of this run carries the run's mark in its environment: Pelorin passes its
# environment on to the tool it starts, and the tool to the Pelorin it starts again.
mark="PELORIN_RUN=$$.$(date +%s%N)"
alive() {
  local p name
  for p in /proc/[0-9]*; do
    read -r name 2>/dev/null <"$p/comm" || continue
    case "$name" in pelorin | pelreset | pelxfer) ;; *) continue ;; esac
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "$mark" && return 0
  done
  return 1
}

# A look can miss a hand-over under way (the new process may take a number the look has already
# passed while the old one ends): the run is over only when two looks apart find none.
gone() {
  alive && return 1
  sleep 0.5
  ! alive
}

status=0
env "$mark" PELORIN_DEVICE_COM1="$link" "$build/pelorin" "$@" || status=$?
if ! gone; then
  echo "Pelorin handed over to its maintenance tool; the simulator stays until the last of them ends."
  until gone; do sleep 0.5; done
  echo "The last Pelorin or maintenance tool of this run has ended, and the simulator with it."
  echo "To start Pelorin again on the simulator (after a reset, say): $0"
fi
exit "$status"
