#!/bin/sh
# Installs what is missing, builds Promptwright with warnings as errors and runs the whole test suite.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --tests
# The browser test's npm packages, while the network is still reachable (the tests run without it).
./scripts/web-test-deps.sh
# A unity build without debug information cuts the compile time of a fresh folder (docs/build.md); a developer's
# own build folder keeps both choices open, and builds the benchmarks, which no test needs.
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DCMAKE_UNITY_BUILD=ON -DPW_WERROR=ON -DPW_BUILD_BENCH=OFF >/dev/null
cmake --build build-tests
# The program once more with one compile per source file and no precompiled headers, so that a source
# that compiles only inside the unity build's batch, or only with a precompiled header's includes,
# cannot break the README's start command.
cmake -S . -B build-includes -G Ninja -DCMAKE_BUILD_TYPE=Release -DPW_PRECOMPILED_HEADERS=OFF \
    -DPW_BUILD_TESTS=OFF -DPW_BUILD_BENCH=OFF >/dev/null
cmake --build build-includes --target promptwright

runtime_dir=$(mktemp -d)
trap 'rm -rf "$runtime_dir"' EXIT
export XDG_RUNTIME_DIR="$runtime_dir"
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_LOGGING_RULES="qt.webenginecontext.info=false"
cd build-tests
# Most tests wait on loopback servers and timers rather than compute, so they run two per core.
jobs=$(($(nproc) * 2))
# The tests talk to loopback servers of their own only. Where the machine allows it they run in a
# network namespace of their own with nothing but loopback, so that any attempt to reach further fails
# at once; as a normal user that takes an unprivileged user namespace (unshare -r).
run_tests="ip link set lo up && exec ctest --output-on-failure --timeout 300 -j$jobs"
if unshare -n true 2>/dev/null; then
    unshare -n sh -c "$run_tests"
    exit
elif unshare -rn true 2>/dev/null; then
    unshare -rn sh -c "$run_tests"
    exit
fi
echo "test.sh: no network namespace can be made here; the tests run on the machine's own network" >&2
ctest --output-on-failure --timeout 300 -j"$jobs"
