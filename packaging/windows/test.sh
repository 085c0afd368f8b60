#!/usr/bin/env bash
# Runs the cross-built test programs of build-windows under Wine through ctest. The packages it
# needs and the Russian locale are set up by scripts/quorvale.sh windows-test.
set -euo pipefail
cd "$(dirname "$0")/../.."
. packaging/windows/common.sh

[ -f "$WINDOWS_BUILD/build.ninja" ] || { echo "run scripts/quorvale.sh windows first" >&2; exit 2; }
. packaging/windows/wine.sh
wine_environment
# The tests' environment (ctest) sets LANG=ru_RU.UTF-8, from which Wine takes the Russian
# ANSI code page, Windows-1251.
# Wine's server and its system processes start once, here, with no test's output pipes:
# otherwise they hold the pipes of the test that started them, and ctest waits for them.
"$WINE" wineboot >/dev/null 2>&1
ctest --test-dir "$WINDOWS_BUILD" --output-on-failure -j "$WINDOWS_JOBS"
