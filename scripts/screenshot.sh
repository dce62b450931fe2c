#!/bin/sh
# Makes docs/screenshot.png: runs the built program on a virtual X screen from a fresh portable
# folder (a copy of the binary in a temporary folder, so its data files go there) and grabs its window.
# Then draws the Home and Queue tabs in English, German, French, Spanish and Turkish into
# docs/languages/ (home-German.png, queue-German.png, ...), off screen.
# Usage: scripts/screenshot.sh [build folder]   (default: build-tests; needs promptwright, window_grab
# and pw_language_shots)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-tests}
cmake --build "$build" --target promptwright window_grab pw_language_shots >/dev/null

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

HOME=/home/user XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
    "$build/i18n/pw_language_shots" "$build/promptwright" docs/languages >/dev/null
echo "docs/languages/home-*.png and queue-*.png written"
