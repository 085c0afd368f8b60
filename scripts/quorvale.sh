#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quorvale and builds it.
#   scripts/quorvale.sh run    install what is missing, build the program, start it
#   scripts/quorvale.sh test   install what is missing, build, run the whole test suite, then
#                              again under AddressSanitizer + UBSan, then a short run of each
#                              fuzz target
#   scripts/quorvale.sh fuzz [SECONDS]   build the fuzz targets, run each for SECONDS (600)
#   scripts/quorvale.sh package  install what is missing, build dist/quorvale_<version>_amd64.deb
#   scripts/quorvale.sh windows [CMAKE-ARGS...]
#                              cross-build for Windows x64 (Qt once, cached) and pack the zip
#   scripts/quorvale.sh windows-test
#                              run the cross-built test programs under Wine
# The Windows build itself lives in packaging/windows/; this script installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the build needs (the application, its catalogue tool and its tests)...
BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgeos-dev libosmium2-dev zlib1g-dev
    fonts-dejavu-core
)
# ...and what running the tests adds: the benchmarks are compiled too (RapidJSON is their
# reference for JSON reading), the tests run under a Russian locale, the boundary page is checked in a real browser, and the installed menu and
# software-centre entries go through their validators.
TEST_PACKAGES=(
    libbenchmark-dev rapidjson-dev
    locales
    chromium nodejs
    desktop-file-utils appstream
)
# ...and what the Debian package adds: dpkg-shlibdeps, which computes its dependencies.
PACKAGE_PACKAGES=(
    dpkg-dev
)

# The Windows build (packaging/windows/): MinGW-w64 (POSIX threads), Wine and its fonts for
# its tests, Debian's source tools for Qt's source, and the host's Qt for moc, rcc and uic.
WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev wine64 fonts-wine dpkg-dev zip
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    fi
}

# The tests run under a Russian locale (decimal comma) to prove that no number written for
# a peer depends on it.
ensure_russian_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
        as_root sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        as_root locale-gen >/dev/null
    fi
}

# Sanitizer builds stop at the first finding.
SANITIZER_RECOVER="-fno-sanitize-recover=undefined"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# The fuzz targets: clang's libFuzzer, and the project's libraries instrumented for it.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
FUZZ_TARGETS=(PageDecodingFuzzer CatalogueFuzzer IniFileFuzzer TextFilesFuzzer
              ContentDecodingFuzzer SearchTextFuzzer)

build_fuzzers() {
    CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUORVALE_BUILD_FUZZERS=ON \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined $SANITIZER_RECOVER" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
    cmake --build build-fuzz --target quorvale_fuzzers
}

# Runs every fuzz target for $1 seconds, at most three at a time and at low priority, each
# from its seed corpus into build-fuzz/work/<target>. A finding does not end the run: each is
# saved as build-fuzz/findings/<target>-crash-… (or -leak-, -oom-, -timeout-), with each
# target's log beside it. Fails when anything was found.
run_fuzzers() {
    local seconds=$1
    local corpus=tests/fuzz/corpus findings=build-fuzz/findings work=build-fuzz/work
    mkdir -p "$findings"
    # The inner shell expands its own positional parameters, given after the script.
    # shellcheck disable=SC2016
    printf '%s\n' "${FUZZ_TARGETS[@]}" | xargs -P 3 -I{} sh -c '
        mkdir -p "$4/{}"
        nice -n 10 "build-fuzz/tests/fuzz/{}" -fork=1 -ignore_crashes=1 -ignore_ooms=1 \
            -ignore_timeouts=1 -max_total_time="$1" -timeout=20 -rss_limit_mb=2048 \
            -artifact_prefix="$3/{}-" "$4/{}" "$2/{}" >"$3/{}.log" 2>&1
        echo "{}: $(grep -E "^#[0-9]+: cov" "$3/{}.log" | tail -1)"' \
        fuzz "$seconds" "$corpus" "$findings" "$work"
    local found
    found=$(find "$findings" -name "*-crash-*" -o -name "*-leak-*" -o -name "*-oom-*" \
                 -o -name "*-timeout-*")
    [ -z "$found" ] || { printf 'findings:\n%s\n' "$found"; return 1; }
}

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer with leak
# detection, in build-asan (the benchmarks are left out). Leaks are suppressed only inside
# system libraries (tests/sanitizers/lsan.supp), never in the program's own code.
test_with_sanitizers() {
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS="-O1 -fno-omit-frame-pointer -fsanitize=address,undefined $SANITIZER_RECOVER" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
    cmake --build build-asan
    ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1" \
        LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0" \
        ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
}

configure() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

case "${1:-}" in
run)
    install_missing "${BUILD_PACKAGES[@]}"
    configure
    # The program alone: the tests and benchmarks are built by the test command.
    cmake --build build --target quorvale
    exec ./build/app/quorvale
    ;;
test)
    install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
    ensure_russian_locale
    configure -DQUORVALE_BUILD_BENCHMARKS=ON
    cmake --build build
    # The boundary page's browser test: playwright-core and leaflet from the lock file. Debian's
    # npm only where nodejs does not bring its own (NodeSource's nodejs conflicts with it).
    command -v npm >/dev/null || install_missing npm
    npm ci --prefix tests/dialogs/browser --no-audit --no-fund
    ctest --test-dir build --output-on-failure -j "$(nproc)"
    test_with_sanitizers
    # Each fuzz target for a few seconds from its seeds (scripts/quorvale.sh fuzz runs longer).
    build_fuzzers
    ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)"
    ;;
fuzz)
    install_missing "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
    ensure_russian_locale
    build_fuzzers
    LC_ALL=ru_RU.UTF-8 QT_QPA_PLATFORM=offscreen run_fuzzers "${2:-600}"
    ;;
package)
    install_missing "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    # A build of its own, of the program alone: installing builds no test, tool or benchmark.
    cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
    cmake --build build-package --target quorvale
    (cd build-package && cpack -B "$PWD/../dist")
    rm -rf dist/_CPack_Packages
    ls dist/*.deb
    ;;
windows)
    shift
    install_missing "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    packaging/windows/build.sh "$@"
    ;;
windows-test)
    install_missing "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" locales
    ensure_russian_locale
    packaging/windows/test.sh
    ;;
*)
    echo "usage: $0 run|test|package|fuzz [SECONDS]|windows [CMAKE-ARGS...]|windows-test" >&2
    exit 2
    ;;
esac
