#!/bin/sh
# Start-up benchmark: the program from exec to its main window mapped, against an empty Qt
# Widgets window with the same title, both under one Xvfb, alternating, repeated; reports the
# medians, their ratio and the peak resident memory of each half a second after mapping.
#
# Usage: bench/startup.sh [build folder, default build] [runs, default 21] [program, default
#        the build's app/quorvale: another build's, to compare two builds against one reference]
# Needs a build with -DQUORVALE_BUILD_BENCHMARKS=ON and the packages xvfb and libx11-dev.
set -eu

build=$(cd "${1:-build}" && pwd)
runs=${2:-21}
title='Наблюдения в Москве и области'
program=${3:-$build/app/quorvale}
probe=$build/bench/startup/StartupProbe
for tool in "$probe" "$build/bench/startup/EmptyWindow" "$program"; do
    [ -x "$tool" ] || { echo "missing $tool: build the benchmarks first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A display of its own: Xvfb picks a free number and writes it to the given descriptor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
while [ ! -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"

# The program's settings and its exclusions file stay out of the user's own.
export QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

: >"$work/empty"
: >"$work/program"
i=0
while [ "$i" -lt "$runs" ]; do
    "$probe" "$title" "$build/bench/startup/EmptyWindow" >>"$work/empty"
    "$probe" "$title" "$program" >>"$work/program"
    i=$((i + 1))
done

# The median of column $2 of file $1.
median() {
    sort -n -k "$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
        print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

empty_ms=$(median "$work/empty" 1)
program_ms=$(median "$work/program" 1)
empty_kb=$(median "$work/empty" 2)
program_kb=$(median "$work/program" 2)
echo "runs: $runs each, alternating, medians"
echo "empty window: $empty_ms ms to mapped, peak $((empty_kb / 1024)) MB"
echo "Quorvale:     $program_ms ms to mapped, peak $((program_kb / 1024)) MB"
awk -v p="$program_ms" -v e="$empty_ms" 'BEGIN { printf "ratio: %.2f\n", p / e }'
