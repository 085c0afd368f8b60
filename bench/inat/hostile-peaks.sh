#!/bin/sh
# Peak memory of the running program against hostile answers: for each case, the real window
# (app/quorvale) under Xvfb makes one load against HostileINatServer, which answers with that
# case's body; once the error box shows, the program's peak resident memory (VmHWM) is read.
#
# Usage (from the source root): [RUNS=n] bench/inat/hostile-peaks.sh [case...]
#   cases: endless dense-numbers dense-arrays deep-nesting duplicate-keys (default: all), each
#   run RUNS times (default 1), a program started afresh for every run
# The program's endpoint is fixed when it is built, so the script configures a build of its
# own (build-hostile, or $HOSTILE_BUILD) whose endpoint is the tool server on 127.0.0.1:$PORT
# (default 18473). Needs the packages xvfb and xdotool, and Google Benchmark and RapidJSON
# for the benchmark build.
set -eu

port=${PORT:-18473}
build=${HOSTILE_BUILD:-build-hostile}
cases=${*:-endless dense-numbers dense-arrays deep-nesting duplicate-keys}
title='Наблюдения в Москве и области'
wait_seconds=${WAIT_SECONDS:-300}
runs=${RUNS:-1}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVALE_BUILD_BENCHMARKS=ON \
    -DQUORVALE_INAT_API_URL="http://127.0.0.1:$port/v1/observations" >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target quorvale HostileINatServer >/dev/null
program=$(cd "$build" && pwd)/app/quorvale
server=$(cd "$build" && pwd)/bench/inat/HostileINatServer

work=$(mktemp -d)
xvfb_pid=
server_pid=
program_pid=
stop() {
    for pid in $program_pid $server_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    program_pid=
    server_pid=
}
cleanup() {
    stop
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# shellcheck source=bench/own-display.sh
. "$(dirname "$0")/../own-display.sh"
start_own_display "$work"

# The program's settings and its exclusions stay out of the user's own.
export QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# $1 from /proc/<pid>/status of process $2, in MB.
status_mb() {
    awk -v key="$1:" '$1 == key { printf "%d", $2 / 1024 }' "/proc/$2/status"
}

printf '%-16s %9s %8s %8s  %s\n' case start_MB peak_MB seconds ending
for case in $(for c in $cases; do seq "$runs" | sed "s/.*/$c/"; done); do
    "$server" "$port" "$case" 2>"$work/server.log" &
    server_pid=$!
    until grep -q listening "$work/server.log" 2>/dev/null; do
        kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
        sleep 0.05
    done

    # time reports the program's peak resident memory when it ends, killed or crashed alike.
    /usr/bin/time -f %M -o "$work/maxrss" "$program" >"$work/program.log" 2>&1 &
    time_pid=$!
    until program_pid=$(pgrep -P "$time_pid"); do sleep 0.05; done
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
    start_mb=$(status_mb VmHWM "$program_pid")
    started=$(date +%s.%N)
    # «Загрузить»: the request button, 616,84 160×79 in the window.
    xdotool mousemove --window "$window" 696 123 click 1
    ending="no error box in $wait_seconds s"
    while [ "$(echo "$(date +%s.%N) - $started < $wait_seconds" | bc)" = 1 ]; do
        if xdotool search --onlyvisible --name '^Ошибка$' >/dev/null 2>&1; then
            ending="error box"
            break
        fi
        if ! kill -0 "$program_pid" 2>/dev/null; then
            ending="program ended: $(tail -n 1 "$work/program.log")"
            break
        fi
        sleep 0.1
    done
    elapsed=$(echo "$(date +%s.%N) - $started" | bc)
    kill "$program_pid" 2>/dev/null || true
    wait "$time_pid" 2>/dev/null || true
    program_pid=
    peak_mb=$(($(tail -n 1 "$work/maxrss") / 1024))
    printf '%-16s %9s %8s %8.1f  %s\n' "$case" "$start_mb" "$peak_mb" "$elapsed" "$ending"
    stop
done
