#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite twice: first the normal
# build (build/), then a second build (build-asan/) made with AddressSanitizer and UBSan, where any
# memory error, undefined behaviour or leak fails the run. Leaks inside system libraries (Qt's
# plugins, fontconfig, D-Bus ...) are listed in tests/lsan.supp.
# PELORIN_SKIP_SANITIZERS=1 runs only the first pass.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
build="${PELORIN_BUILD_DIR:-$here/build}"
jobs="$(nproc)"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 300)

if [ "${PELORIN_SKIP_SANITIZERS:-0}" = 1 ]; then
    exit 0
fi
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
