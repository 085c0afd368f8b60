#!/bin/sh
# Start-up benchmark: the program from exec to its main window mapped and to its first content
# painted, against two references with the same title under one Xvfb: an empty Qt Widgets window
# and a window with exactly the main window's widgets and nothing loaded. The three run
# alternately, repeated; the script reports the medians, the program's ratios to the references
# and the peak resident memory of each half a second after its first paint.
#
# Usage: bench/startup/startup.sh [build folder, default build] [runs, default 21] [program,
#        default the build's app/quorvale: another build's, to compare two builds against one
#        reference]
# Needs a build with -DQUORVALE_BUILD_BENCHMARKS=ON and the packages xvfb and libx11-dev.
set -eu

build=$(cd "${1:-build}" && pwd)
runs=${2:-21}
title='Наблюдения в Москве и области'
program=${3:-$build/app/quorvale}
probe=$build/bench/startup/StartupProbe
empty=$build/bench/startup/EmptyWindow
same=$build/bench/startup/SameWidgetsWindow
for tool in "$probe" "$empty" "$same" "$program"; do
    [ -x "$tool" ] || { echo "missing $tool: build the benchmarks first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# shellcheck source=bench/own-display.sh
. "$(dirname "$0")/../own-display.sh"
start_own_display "$work"

# The program's settings and its exclusions file stay out of the user's own.
export QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

: >"$work/empty"
: >"$work/same"
: >"$work/program"
i=0
while [ "$i" -lt "$runs" ]; do
    "$probe" --mapped-only "$title" "$empty" >>"$work/empty"
    "$probe" "$title" "$same" >>"$work/same"
    "$probe" "$title" "$program" >>"$work/program"
    i=$((i + 1))
done

# The median of column $2 of file $1.
median() {
    sort -n -k "$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
        print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One line per window: the medians of mapped, first paint and peak memory.
report() {
    printf '%-22s %7s ms mapped  %7s ms first paint  peak %s MB\n' "$1" "$(median "$2" 1)" \
        "$(median "$2" 2)" "$(( $(median "$2" 3) / 1024 ))"
}

echo "runs: $runs each, alternating, medians"
# The empty window has no text whose paint could be seen: mapped only.
report "empty window:" "$work/empty"
report "same widgets, no data:" "$work/same"
report "Quorvale:" "$work/program"
awk -v p="$(median "$work/program" 2)" -v s="$(median "$work/same" 2)" \
    -v e="$(median "$work/empty" 1)" -v m="$(median "$work/program" 1)" 'BEGIN {
    printf "first paint, Quorvale / same widgets: %.2f\n", p / s
    printf "mapped, Quorvale / empty window: %.2f\n", m / e }'
