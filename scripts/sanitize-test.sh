#!/bin/sh
# Builds Promptwright with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and runs the test
# suite there; any report of either sanitizer ends the process that met it, so the test fails.
# Arguments go to ctest, e.g. `scripts/sanitize-test.sh -R 'TaskOutcome|SharedList'` for a subset.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --tests
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_UNITY_BUILD=ON -DPW_WERROR=ON -DPW_BUILD_BENCH=OFF -DPW_SANITIZE=ON >/dev/null
cmake --build build-asan

runtime_dir=$(mktemp -d)
trap 'rm -rf "$runtime_dir"' EXIT
export XDG_RUNTIME_DIR="$runtime_dir"
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_LOGGING_RULES="qt.webenginecontext.info=false"
# Every test process preloads the name-resolution watch, so the sanitizer runtime cannot come first in
# the list of libraries; the watch replaces no allocation function, so that order is harmless.
# Leaks are not reported: Qt, fontconfig and the web engine keep caches alive until the process ends.
# Qt WebEngine (as Debian builds it) deletes some of its own objects by a base type of another size.
# Frames that have returned are kept apart, so that a reference into one is reported when it is used.
export ASAN_OPTIONS="${ASAN_OPTIONS:-verify_asan_link_order=0:detect_leaks=0:new_delete_type_mismatch=0:detect_stack_use_after_return=1:abort_on_error=0:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd build-asan
jobs=${PW_TEST_JOBS:-8}
run_tests='ip link set lo up && exec ctest --output-on-failure --timeout 600 -j'"$jobs"' "$@"'
if unshare -n true 2>/dev/null; then
    exec unshare -n sh -c "$run_tests" sh "$@"
elif unshare -rn true 2>/dev/null; then
    exec unshare -rn sh -c "$run_tests" sh "$@"
fi
echo "sanitize-test.sh: no network namespace can be made here; the tests run on the machine's own network" >&2
exec ctest --output-on-failure --timeout 600 -j"$jobs" "$@"
