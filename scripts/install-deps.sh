#!/bin/sh
# Installs the Debian 12 packages that Promptwright needs to build, run and test, when any is missing.
set -eu

packages="cmake ninja-build g++ pkg-config
qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-webengine-dev libqt6webenginecore6-bin
libcurl4-openssl-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libsqlite3-dev libdtl-dev qtkeychain-qt6-dev libvalijson-dev qt6-httpserver-dev qt6-websockets-dev ffmpeg libgl1-mesa-dri qt6-translations-l10n"
# --tests: what the tests and benchmarks need too; --lint: clang-tidy for scripts/lint.sh.
for option in "$@"; do
    case $option in
    --tests)
        packages="$packages libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcpp-httplib-dev zlib1g-dev json-schema-test-suite
curl python3 python3-aiosmtpd xvfb xauth iproute2 dbus-daemon gnome-keyring libsecret-tools chromium openssl"
        # The browser test's driver comes from npm (scripts/web-test-deps.sh); a Node.js of another
        # source that brings its own npm is kept.
        command -v npm >/dev/null 2>&1 || packages="$packages nodejs npm" ;;
    --lint) packages="$packages clang-tidy" ;;
    *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
    esac
done

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
else
    sudo="sudo"
fi
echo "Installing:$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
