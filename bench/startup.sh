#!/bin/sh
# Start-up time of Promptwright's main window against a bare Qt window: process start until the
# window is first drawn (each harness ends on its first expose), on a virtual X screen. The bare
# window is timed empty and holding one line of text (which sets up Qt's font database, as every
# window with text does); the main window with the data files of a first start, with 1,000 models
# and 1,000 tasks in models.json and tasks.json, and with 10 models and 10,000 tasks. The five take
# turns, run after run, so that a change in the machine's load falls on all of them alike.
# Usage: bench/startup.sh [build folder] [runs]   (default: build-tests, 20 runs)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-tests}
runs=${2:-20}
cmake --build "$build" --target promptwright startup_bare_window startup_main_window >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime" "$work/data" "$work/data1000" "$work/data10000"

# 1,000 models and 1,000 tasks that use them, in the stores' file layout (UTF-8 with a byte-order
# mark, CR LF).
awk -v models="$work/data1000/models.json" -v tasks="$work/data1000/tasks.json" 'BEGIN {
    printf "\357\273\277[\r\n" > models
    printf "\357\273\277[\r\n" > tasks
    for (i = 1; i <= 1000; i++) {
        sep = (i < 1000) ? "," : ""
        printf "  {\"name\": \"Model %04d\", \"apiUrl\": \"http://127.0.0.1:11434\", \"apiKey\": \"\", \"apiModel\": \"llama3.2:%d\", \"temperature\": 0.7, \"maxTokens\": 4096, \"connectionTimeout\": 10, \"responseTimeout\": 120}%s\r\n", i, i, sep > models
        printf "  {\"name\": \"Task %04d\", \"model\": \"Model %04d\", \"prompt\": \"Summarise the news of the day, item %d.\", \"inputImageAudio\": \"\", \"outputFile\": \"/tmp/answer%04d.txt\", \"minutes\": 60, \"lastRun\": \"2026-01-01 10:00\"}%s\r\n", i, i, i, i, sep > tasks
    }
    printf "]\r\n" > models
    printf "]\r\n" > tasks
}' </dev/null
# 10 models and 10,000 tasks that use them.
awk -v models="$work/data10000/models.json" -v tasks="$work/data10000/tasks.json" 'BEGIN {
    printf "\357\273\277[\r\n" > models
    printf "\357\273\277[\r\n" > tasks
    for (i = 1; i <= 10; i++) {
        sep = (i < 10) ? "," : ""
        printf "  {\"name\": \"Model %04d\", \"apiUrl\": \"http://127.0.0.1:11434\", \"apiKey\": \"\", \"apiModel\": \"llama3.2:%d\", \"temperature\": 0.7, \"maxTokens\": 4096, \"connectionTimeout\": 10, \"responseTimeout\": 120}%s\r\n", i, i, sep > models
    }
    for (i = 1; i <= 10000; i++) {
        sep = (i < 10000) ? "," : ""
        printf "  {\"name\": \"Task %05d\", \"model\": \"Model %04d\", \"prompt\": \"Summarise the news of the day, item %d.\", \"inputImageAudio\": \"\", \"outputFile\": \"/tmp/answer%05d.txt\", \"minutes\": 60, \"lastRun\": \"2026-01-01 10:00\"}%s\r\n", i, i % 10 + 1, i, i, sep > tasks
    }
    printf "]\r\n" > models
    printf "]\r\n" > tasks
}' </dev/null

cat >"$work/session.sh" <<'SESSION'
#!/bin/sh
# $1 runs, $2 bare harness, $3 main harness, $4 program file, $5 data folder, $6 data folder with
# 1,000 models and tasks, $7 data folder with 10,000 tasks
set -eu
runs=$1
timed() {
    label=$1
    shift
    start=$(date +%s%N)
    "$@" 2>/dev/null
    end=$(date +%s%N)
    echo "$label $(( (end - start) / 1000 ))"
}
# One warm-up run each: file cache, font cache, and the data files of a first start.
"$2" 2>/dev/null
"$2" --text 2>/dev/null
"$3" "$4" "$5" 2>/dev/null
"$3" "$4" "$6" 2>/dev/null
"$3" "$4" "$7" 2>/dev/null
i=0
while [ "$i" -lt "$runs" ]; do
    timed bare "$2"
    timed baretext "$2" --text
    timed main "$3" "$4" "$5"
    timed main1000 "$3" "$4" "$6"
    timed main10000 "$3" "$4" "$7"
    i=$((i + 1))
done
"$3" "$4" "$5" --report 2>&1 | grep "at first expose" || true
SESSION

XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" QTWEBENGINE_DISABLE_SANDBOX=1 \
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qt.webenginecontext.info=false" \
    xvfb-run -a -s "-screen 0 1280x800x24" \
    sh "$work/session.sh" "$runs" "$build/bench/startup/startup_bare_window" \
    "$build/bench/startup/startup_main_window" "$build/promptwright" "$work/data" "$work/data1000" "$work/data10000" \
    >"$work/times.txt"

grep "at first expose" "$work/times.txt" || true
awk '
    /^(bare|baretext|main|main1000|main10000) / { n[$1]++; v[$1, n[$1]] = $2 }
    END {
        split("bare baretext main main1000 main10000", order, " ")
        for (o = 1; o <= 5; o++) {
            k = order[o]
            if (!(k in n)) continue
            for (i = 1; i <= n[k]; i++) s[i] = v[k, i]
            for (i = 2; i <= n[k]; i++) { x = s[i]; j = i - 1; while (j > 0 && s[j] > x) { s[j + 1] = s[j]; j-- } s[j + 1] = x }
            med[k] = (n[k] % 2) ? s[(n[k] + 1) / 2] : (s[n[k] / 2] + s[n[k] / 2 + 1]) / 2
            printf "%-9s runs %d  median %.1f ms  min %.1f ms  max %.1f ms\n", k, n[k], med[k] / 1000, s[1] / 1000, s[n[k]] / 1000
        }
        if (med["bare"] > 0) {
            printf "ratio (median main / bare): %.2f\n", med["main"] / med["bare"]
            printf "ratio (median main with 1,000 models and tasks / bare): %.2f\n", med["main1000"] / med["bare"]
            printf "ratio (median main with 10,000 tasks / bare): %.2f\n", med["main10000"] / med["bare"]
            printf "ratio (median main / bare with text): %.2f\n", med["main"] / med["baretext"]
        }
    }' "$work/times.txt"
