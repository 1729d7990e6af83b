#!/bin/bash
# scripts/run-with-simulator.sh (what scripts/start.sh runs after its build) with the real FT-847
# simulator and stand-ins for Pelorin and its maintenance tool: Pelorin hands over to the tool and
# ends, the tool starts Pelorin again. The simulator must outlive the hand-over and answer the Pelorin
# started again, the script must end with the run's last process, and processes of other runs hold
# nothing. Usage: test_run_with_simulator.sh <build folder holding ft847sim>
set -uo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
sim="$(cd "$1" && pwd)/ft847sim"
[ -x "$sim" ] || { echo "no simulator at $sim" >&2; exit 1; }
work="$(mktemp -d)"
others=()
cleanup() {
  for p in "${others[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Waits up to 60 s (a busy machine) for a condition; every wait ends as soon as it holds.
until_true() {
  local i
  for i in $(seq 1200); do
    eval "$1" && return 0
    sleep 0.05
  done
  return 1
}

bin="$work/build"
mkdir -p "$bin"
ln -s "$sim" "$bin/ft847sim"

# The stand-in for Pelorin. Its first start hands over to the tool (started detached, in a session
# as Pelorin starts it) and ends; a later start asks the simulator for VFO1's frequency
# over COM1, notes the answer and ends with status $PELORIN_STANDIN_STATUS.
cat >"$bin/pelorin" <<'STANDIN'
#!/bin/bash
log="$STANDIN_DIR/log"
if [ ! -e "$STANDIN_DIR/handed-over" ] && [ -n "${STANDIN_HAND_OVER:-}" ]; then
  touch "$STANDIN_DIR/handed-over"
  echo "first $$" >>"$log"
  "$(dirname "$0")/pelreset" "$$" </dev/null >/dev/null 2>&1 &
  exit 0
fi
answer="none"
if [ -e "$PELORIN_DEVICE_COM1" ]; then
  exec 3<>"$PELORIN_DEVICE_COM1"
  stty raw -echo <&3
  # A frame lost on a busy machine is asked again, as Pelorin's poll does.
  for _ in 1 2 3; do
    printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03' >&3
    answer="$(timeout 10 head -c 5 <&3 | od -An -tx1 | tr -s ' ')"
    [ -n "$answer" ] && break
  done
  exec 3>&-
fi
echo "again $$ answer:${answer}" >>"$log"
exit "${PELORIN_STANDIN_STATUS:-0}"
STANDIN

# The stand-in for the tool: it waits until the Pelorin that started it has ended and the script has
# had its chance to stop the simulator, then starts Pelorin again and ends.
cat >"$bin/pelreset" <<'STANDIN'
#!/bin/bash
first="$1"
for _ in $(seq 1200); do
  kill -0 "$first" 2>/dev/null || break
  sleep 0.05
done
for _ in $(seq 1200); do
  grep -q "handed over" "$STANDIN_DIR/out" 2>/dev/null && break
  [ -e "$PELORIN_DEVICE_COM1" ] || break   # the simulator was stopped: its pseudo-terminal is gone
  sleep 0.05
done
echo "tool $$" >>"$STANDIN_DIR/log"
"$(dirname "$0")/pelorin" </dev/null >/dev/null 2>&1 &
exit 0
STANDIN
chmod +x "$bin/pelorin" "$bin/pelreset"

run() {  # run <case folder> <env...>: the script in the background, its status in <case>/status
  local dir="$1"
  shift
  mkdir -p "$dir/runtime"
  (env STANDIN_DIR="$dir" XDG_RUNTIME_DIR="$dir/runtime" PELORIN_BUILD_DIR="$bin" "$@" \
     "$src/scripts/run-with-simulator.sh" >"$dir/out" 2>&1; echo $? >"$dir/status") &
}
link_of() { echo "$1/runtime/pelorin-$(id -un)/ft847sim"; }

echo "== the tool's hand-over: the simulator answers the Pelorin started again"
c="$work/handover"
run "$c" STANDIN_HAND_OVER=1
until_true "[ -e '$c/status' ]" || fail "the script did not end after the run's last process"
grep -q "^again " "$c/log" 2>/dev/null || fail "Pelorin was not started again: $(cat "$c/log" 2>/dev/null)"
# FT-847 answer to the frequency read: four BCD bytes and the mode (the simulator starts on 145.5 MHz FM)
answer="$(sed -n 's/^again .* answer://p' "$c/log")"
frame='^ ?([0-9a-f]{2} ){4}[0-9a-f]{2} ?$'
[[ "$answer" =~ $frame ]] \
  || fail "the simulator did not answer the Pelorin started again (answer: '$answer')"
[ "$(cat "$c/status" 2>/dev/null)" = 0 ] || fail "status $(cat "$c/status" 2>/dev/null), expected 0"
until_true "[ ! -e '$(link_of "$c")' ]" || fail "the simulator outlived the run"
grep -q "00 00 00 00 03\|00000003" "$c/runtime/pelorin-$(id -un)/ft847sim.log" \
  || fail "the simulator's log holds no frame of the Pelorin started again"
grep -q "environ\|comm:" "$c/out" && fail "the script's own look at the processes left words: $(cat "$c/out")"
cat "$c/log"

echo "== no hand-over: the script ends with Pelorin and passes its status on"
c="$work/plain"
run "$c" PELORIN_STANDIN_STATUS=3
until_true "[ -e '$c/status' ]" || fail "the script did not end with Pelorin"
[ "$(cat "$c/status" 2>/dev/null)" = 3 ] || fail "status $(cat "$c/status" 2>/dev/null), expected Pelorin's 3"
grep -q "answer:none" "$c/log" && fail "Pelorin found no simulator"
until_true "[ ! -e '$(link_of "$c")' ]" || fail "the simulator outlived Pelorin"

echo "== a Pelorin of another run holds nothing"
c="$work/other"
mkdir -p "$c"
# A process called pelorin, with a mark of another run, alive all through this run.
printf '#!/bin/bash\nwhile :; do sleep 1; done\n' >"$work/pelorin"
chmod +x "$work/pelorin"
PELORIN_RUN="1.2" "$work/pelorin" &
others+=($!)
run "$c"
until_true "[ -e '$c/status' ]" || fail "a Pelorin of another run kept the script waiting"
[ "$(cat "$c/status" 2>/dev/null)" = 0 ] || fail "status $(cat "$c/status" 2>/dev/null), expected 0"

if [ "$failures" -ne 0 ]; then
  for f in "$work"/*/out; do echo "--- $f"; cat "$f"; done
  exit 1
fi
echo "all passed"
