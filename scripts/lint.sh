#!/bin/sh
# Runs clang-tidy with the checks of .clang-tidy over every source file of the program (not tests/ or
# bench/), in a build folder of its own, and exits non-zero when it finds anything.
# Usage: scripts/lint.sh [folders or files]   ('ai|jobs' looks at two folders only, 'ai/charset' at one file)
set -eu
cd "$(dirname "$0")/.."

# clang-tidy, and the program's own build packages for configuring the build folder.
./scripts/install-deps.sh --lint

# A build folder of its own: one compile command per source file (no unity build, no precompiled
# headers, so that each file is checked with what it includes itself), and the automatic
# moc runs without first building the libraries each target links.
build=build-lint
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_UNITY_BUILD=OFF -DCMAKE_AUTOGEN_ORIGIN_DEPENDS=OFF -DPW_BUILD_TESTS=OFF -DPW_BUILD_BENCH=OFF \
    -DPW_PRECOMPILED_HEADERS=OFF >/dev/null
# What the sources include but the build makes: Qt's moc output (the version block source is written
# when the folder is configured).
autogen_targets=$(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_autogen\): phony$/\1/p')
# shellcheck disable=SC2086
cmake --build "$build" --target $autogen_targets >/dev/null

folders=${1:-base|platform|config|ai|jobs|queue|ui|i18n|windows|cli|app}
files="^$(pwd)/($folders)(/.*)?\\.cpp\$"
log="$build/clang-tidy.log"
status=0
esc=$(printf '\033')
# run-clang-tidy always asks for colours; the log and the count want plain text.
{ run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$files" 2>&1 || echo "run-clang-tidy failed: $?"; } |
    sed "s/$esc\[[0-9;]*m//g" >"$log"
grep -q '^run-clang-tidy failed: ' "$log" && status=1
# The findings with their notes, without the command lines and the counts of warnings clang-tidy
# suppressed in headers that are not ours.
grep -v -e '^[0-9]* warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' \
    -e '^Use -header-filter=' -e '^clang-tidy[-0-9]* ' -e '^Running clang-tidy for' "$log" || true
# A finding in a header shows once for every source that includes it; it is counted once.
findings=$(grep -E '^/.*:[0-9]+:[0-9]+: (warning|error):' "$log" | sort -u | wc -l)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "lint.sh: $findings finding(s); the whole output is in $log" >&2
    exit 1
fi
echo "lint.sh: no findings"
