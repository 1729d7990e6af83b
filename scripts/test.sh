#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite twice: first the normal
# build (build/), then a second build (build-asan/) made with AddressSanitizer and UBSan, where any
# memory error, undefined behaviour or leak fails the run. Leaks inside system libraries (Qt's
# plugins, fontconfig, D-Bus ...) are listed in tests/lsan.supp.
# Between the two, a small build (build-tsan/) of the threaded CAT link's tests runs under
# ThreadSanitizer (tests/tsan.supp lists what is suppressed inside Qt and GLib).
# PELORIN_SKIP_SANITIZERS=1 runs only the first pass.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
build="${PELORIN_BUILD_DIR:-$here/build}"
jobs="$(nproc)"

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
    trap '"$here/scripts/sound-server.sh" stop "$PELORIN_SOUND_DIR"' EXIT
fi

(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 300)

if [ "${PELORIN_SKIP_SANITIZERS:-0}" = 1 ]; then
    exit 0
fi
tsan="${PELORIN_TSAN_BUILD_DIR:-$here/build-tsan}"
echo "==> ThreadSanitizer: the threaded CAT link's tests (link_tsan) in $tsan"
cmake -S "$here" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_TSAN=ON \
      -DPELORIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$tsan" --parallel "$jobs" --target link_tsan
# Qt's own code is not instrumented: its thread start and event posting are taken as they are.
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp" ./link_tsan)

asan="${PELORIN_ASAN_BUILD_DIR:-$here/build-asan}"
echo "==> Second pass: building the tests with AddressSanitizer, UBSan and LeakSanitizer in $asan and running them again"
cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_SANITIZE=ON \
      -DPELORIN_BUILD_BENCH=OFF >/dev/null
# The tests and what they start (the simulator, the program, the database templates).
cmake --build "$asan" --parallel "$jobs" --target pelorin_tests sim_tests
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
(cd "$asan" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 600)
