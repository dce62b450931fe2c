#!/bin/sh
# What any program pays that starts Qt Core and then loads libcurl, as "promptwright run" does, against
# curl: three small programs built here, timed with the real commands, alternating. Prints the
# median processor time (user + system, perf stat's task-clock) of each, in ms.
# Usage: bench/cli/start_floor.sh [program file] [runs]
set -eu
program=${1:-build/promptwright}
runs=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/qt.cpp" <<'CODE'
#include <QCoreApplication>
int main(int argc, char **argv) { QCoreApplication app(argc, argv); return 0; }
CODE
cat > "$work/qtcurl.cpp" <<'CODE'
#include <QCoreApplication>
#include <dlfcn.h>
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    void *curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    auto init = reinterpret_cast<int (*)(long)>(dlsym(curl, "curl_global_init"));
    return init(3);
}
CODE
cat > "$work/curlonly.c" <<'CODE'
#include <dlfcn.h>
int main(void)
{
    void *curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    int (*init)(long) = (int (*)(long))dlsym(curl, "curl_global_init");
    return init(3);
}
CODE
g++ -O2 -fPIC "$work/qt.cpp" -o "$work/qt" $(pkg-config --cflags --libs Qt6Core)
g++ -O2 -fPIC "$work/qtcurl.cpp" -o "$work/qtcurl" $(pkg-config --cflags --libs Qt6Core)
gcc -O2 "$work/curlonly.c" -o "$work/curlonly"
set -- "$work/qt" "$work/qtcurl" "$work/curlonly" "curl --version" "$program --version"
for i in $(seq "$runs"); do
    n=0
    for command in "$@"; do
        n=$((n + 1))
        # shellcheck disable=SC2086 # the command's words are split on purpose
        perf stat -x, -e task-clock $command </dev/null 2>&1 >/dev/null | cut -d, -f1 >> "$work/times.$n"
    done
done
n=0
for command in "Qt Core start (QCoreApplication)" "Qt Core start + libcurl loaded and initialised" \
    "libcurl loaded and initialised (C)" "curl --version" "$program --version"; do
    n=$((n + 1))
    printf '%8.2f ms  %s\n' "$(sort -n "$work/times.$n" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" "$command"
done
