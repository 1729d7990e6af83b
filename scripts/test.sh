#!/usr/bin/env bash
# Installs what is needed, builds the programs and the tests and runs the whole test suite twice:
# first the normal build (build/), then a second build (build-asan/) made with AddressSanitizer and
# UBSan, where any memory error, undefined behaviour or leak fails the run. Leaks inside system
# libraries (Qt's plugins, fontconfig, D-Bus ...) are listed in tests/lsan.supp.
# Between the two, a small build (build-tsan/) of the threaded CAT link's tests and the remote
# server door's tests runs under ThreadSanitizer (tests/tsan.supp lists what is suppressed inside Qt,
# GLib and the proxy library).
# All three are built before any test runs: the tests play sound and key the radio in real time and
# are not run while the compiler has the machine. The sanitizer builds go beside the first one at a
# lower priority, on the cores its slower steps leave idle.
# PELORIN_SKIP_SANITIZERS=1 runs only the first pass.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
build="${PELORIN_BUILD_DIR:-$here/build}"
tsan="${PELORIN_TSAN_BUILD_DIR:-$here/build-tsan}"
asan="${PELORIN_ASAN_BUILD_DIR:-$here/build-asan}"
jobs="$(nproc)"
sanitizers=1
[ "${PELORIN_SKIP_SANITIZERS:-0}" = 1 ] && sanitizers=0

# What this script leaves running is ended when it ends, however it ends.
side_builds=()
sound_dir=""
cleanup() {
    local pid
    for pid in "${side_builds[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    if [ -n "$sound_dir" ]; then
        "$here/scripts/sound-server.sh" stop "$sound_dir"
    fi
}
trap cleanup EXIT

# A sanitizer build in the background, its output in its folder's build.log (shown if it fails).
side_build() {
    local dir="$1"
    shift
    mkdir -p "$dir"
    nice -n 10 cmake --build "$dir" --parallel "$jobs" "$@" >"$dir/build.log" 2>&1 &
    side_builds+=("$!")
}
side_wait() {
    local pid="$1" dir="$2" what="$3"
    echo "==> Waiting for the $what build in $dir"
    if ! wait "$pid"; then
        cat "$dir/build.log"
        echo "test.sh: the $what build in $dir failed" >&2
        exit 1
    fi
    tail -n 1 "$dir/build.log"
}

if [ "$sanitizers" = 1 ]; then
    echo "==> Configuring the ThreadSanitizer build ($tsan) and the AddressSanitizer build ($asan)"
    cmake -S "$here" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_TSAN=ON \
          -DPELORIN_BUILD_BENCH=OFF >/dev/null
    cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_SANITIZE=ON \
          -DPELORIN_BUILD_BENCH=OFF >/dev/null
    # The threads' tests (link_tsan); the tests and what they start (the simulator, the program, the
    # database templates).
    side_build "$tsan" --target link_tsan
    tsan_build="$!"
    side_build "$asan" --target pelorin_tests sim_tests
    asan_build="$!"
fi
# The programs and the tests with what they run; the benchmarks are built by scripts/build.sh.
"$here/scripts/build.sh" pelorin_tests sim_tests
if [ "$sanitizers" = 1 ]; then
    side_wait "$tsan_build" "$tsan" ThreadSanitizer
    side_wait "$asan_build" "$asan" AddressSanitizer
    side_builds=()
fi

# The sound server of this run: a private PulseAudio with a null sink, for the tests that play
# through the real sound output and record what is heard (scripts/sound-server.sh). It is stopped
# when this script ends, however it ends. PELORIN_NO_SOUND_SERVER=1 runs without it: those tests
# then say so and skip.
if [ "${PELORIN_NO_SOUND_SERVER:-0}" != 1 ]; then
    sound_exports="$("$here/scripts/sound-server.sh" start)" || {
        echo "test.sh: the sound server for the tests did not start" >&2
        exit 1
    }
    eval "$sound_exports"
    sound_dir="$PELORIN_SOUND_DIR"
fi

(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 300)

if [ "$sanitizers" = 0 ]; then
    exit 0
fi
echo "==> ThreadSanitizer: the threaded CAT link's and the server door's tests (link_tsan) in $tsan"
# Qt's own code is not instrumented: its thread start and event posting are taken as they are.
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp" ./link_tsan)

echo "==> Second pass: the tests built with AddressSanitizer, UBSan and LeakSanitizer in $asan"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
(cd "$asan" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 600)
