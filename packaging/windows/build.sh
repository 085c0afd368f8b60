#!/usr/bin/env bash
# Cross-builds Quorvale and its test programs for Windows x64 in build-windows (Qt once, into the
# cache) and packs dist/Quorvale-windows-x64.zip. Arguments go to the program's CMake
# configuration. The packages it needs are installed by scripts/quorvale.sh windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
. packaging/windows/common.sh

packaging/windows/build-qt.sh
# Wine is the emulator through which ctest runs the test programs (test.sh).
"$WINDOWS_QT/bin/qt-cmake" -S . -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZLIB_USE_STATIC_LIBS=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$WINE" "$@"
cmake --build "$WINDOWS_BUILD" -j "$WINDOWS_JOBS"
packaging/windows/pack.sh
