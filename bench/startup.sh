#!/bin/sh
# Start-up time of Promptwright's main window against a bare Qt window: process start until the
# window is first drawn (each harness ends on its first expose), on a virtual X screen.
# Usage: bench/startup.sh [build folder] [runs]   (default: build-tests, 20 runs)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-tests}
runs=${2:-20}
cmake --build "$build" --target promptwright startup_bare_window startup_main_window >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime" "$work/data"

cat >"$work/session.sh" <<'SESSION'
#!/bin/sh
# $1 runs, $2 bare harness, $3 main harness, $4 program file, $5 data folder
set -eu
time_runs() {
    label=$1
    shift
    "$@" 2>/dev/null # one warm-up run: file cache and font cache
    i=0
    while [ "$i" -lt "$runs" ]; do
        start=$(date +%s%N)
        "$@" 2>/dev/null
        end=$(date +%s%N)
        echo "$label $(( (end - start) / 1000 ))"
        i=$((i + 1))
    done
}
runs=$1
time_runs bare "$2"
time_runs main "$3" "$4" "$5"
"$3" "$4" "$5" 2>&1 | grep "at first expose" || true
SESSION

XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" QTWEBENGINE_DISABLE_SANDBOX=1 \
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qt.webenginecontext.info=false" \
    xvfb-run -a -s "-screen 0 1280x800x24" \
    sh "$work/session.sh" "$runs" "$build/bench/startup/startup_bare_window" \
    "$build/bench/startup/startup_main_window" "$build/promptwright" "$work/data" >"$work/times.txt"

grep "at first expose" "$work/times.txt" || true
awk '
    /^(bare|main) / { n[$1]++; sum[$1] += $2; v[$1, n[$1]] = $2 }
    END {
        for (k in n) {
            # median by simple insertion sort
            for (i = 1; i <= n[k]; i++) s[i] = v[k, i]
            for (i = 2; i <= n[k]; i++) { x = s[i]; j = i - 1; while (j > 0 && s[j] > x) { s[j + 1] = s[j]; j-- } s[j + 1] = x }
            med[k] = (n[k] % 2) ? s[(n[k] + 1) / 2] : (s[n[k] / 2] + s[n[k] / 2 + 1]) / 2
            printf "%-5s runs %d  mean %.1f ms  median %.1f ms\n", k, n[k], sum[k] / n[k] / 1000, med[k] / 1000
        }
        if (med["bare"] > 0) printf "ratio (median main / bare): %.2f\n", med["main"] / med["bare"]
    }' "$work/times.txt"
