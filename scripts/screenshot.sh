#!/bin/sh
# Makes the README's pictures.
# docs/screenshot.png: runs the built program on a virtual X screen from a fresh portable folder (a
# copy of the binary in a temporary folder, so its data files go there) and grabs its window.
# docs/screenshots/*.png: the main tabs (Home, Models, Scheduled Tasks, Queue) on a 1366x768 screen,
# on a 1920x1080 screen at scale 2, and in a dark palette, drawn on the offscreen platform.
# docs/languages/: the Home and Queue tabs in English, German, French, Spanish and Turkish
# (home-German.png, queue-German.png, ...), and the Models and Scheduled Tasks tabs in German
# (models-German.png, tasks-German.png), off screen at 1366x768.
# Usage: scripts/screenshot.sh [build folder]   (default: build-tests; needs promptwright, window_grab,
# window_shots and pw_language_shots)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-tests}
cmake --build "$build" --target promptwright window_grab window_shots pw_language_shots >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/promptwright" "$build/promptwright-window.so" "$work/"
mkdir -m 0700 "$work/runtime"

cat >"$work/session.sh" <<'SESSION'
#!/bin/sh
"$1/promptwright" &
program=$!
"$2" "$3"
status=$?
kill "$program"
wait "$program" 2>/dev/null || true
exit $status
SESSION

# A neutral home folder, so that the default output path in the picture names no real user.
HOME=/home/user XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" QTWEBENGINE_DISABLE_SANDBOX=1 \
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qt.webenginecontext.info=false" \
    xvfb-run -a -s "-screen 0 1280x800x24 -br" \
    sh "$work/session.sh" "$work" "$(pwd)/$build/bench/startup/window_grab" "$(pwd)/docs/screenshot.png"
echo "docs/screenshot.png written"

# On a 1366x768 screen, as the tabs below.
printf '{"screens": [{"name": "Screen", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96}]}\n' \
    >"$work/screen-languages.json"
HOME=/home/user XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
    QT_QPA_PLATFORM="offscreen:configfile=$work/screen-languages.json" \
    "$build/bench/startup/pw_language_shots" "$build/promptwright" docs/languages >/dev/null
echo "docs/languages/home-*.png, queue-*.png, models-German.png and tasks-German.png written"

# The tabs: name, screen width, height, scale, and "--dark" or nothing.
mkdir -p docs/screenshots
shots() {
    name=$1 width=$2 height=$3 scale=$4 palette=${5:-}
    config="$work/screen-$name.json"
    printf '{"screens": [{"name": "Screen", "x": 0, "y": 0, "width": %s, "height": %s, "logicalDpi": 96, "logicalBaseDpi": 96}]}\n' \
        "$width" "$height" >"$config"
    # shellcheck disable=SC2086
    HOME=/home/user XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
        QT_QPA_PLATFORM="offscreen:configfile=$config" QT_SCALE_FACTOR="$scale" \
        "$build/bench/startup/window_shots" "$(pwd)/$build/promptwright" "$(pwd)/docs/screenshots" "$name" $palette
}
shots 1366x768 1366 768 1
shots 1920x1080-scale2 1920 1080 2
shots dark 1366 768 1 --dark
echo "docs/screenshots/*.png written"
