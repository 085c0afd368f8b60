#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quorvale and builds it.
#   scripts/quorvale.sh run    install what is missing, build, start the application
#   scripts/quorvale.sh test   install what is missing, build, run the whole test suite
#   scripts/quorvale.sh package  install what is missing, build dist/quorvale_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

# What the build needs (the application, its catalogue tool and its tests)...
BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    rapidjson-dev libgeos-dev libosmium2-dev zlib1g-dev
    fonts-dejavu-core
)
# ...and what running the tests adds: the benchmarks are compiled too, the tests run under a
# Russian locale, the boundary page is checked in a real browser, and the installed menu and
# software-centre entries go through their validators.
TEST_PACKAGES=(
    libbenchmark-dev
    locales
    chromium nodejs
    desktop-file-utils appstream
)
# ...and what the Debian package adds: dpkg-shlibdeps, which computes its dependencies.
PACKAGE_PACKAGES=(
    dpkg-dev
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

build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build build
}

case "${1:-}" in
run)
    install_missing "${BUILD_PACKAGES[@]}"
    build
    exec ./build/app/quorvale
    ;;
test)
    install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    ensure_russian_locale
    build -DQUORVALE_BUILD_BENCHMARKS=ON
    # The boundary page's browser test: playwright-core and leaflet from the lock file. Debian's
    # npm only where nodejs does not bring its own (NodeSource's nodejs conflicts with it).
    command -v npm >/dev/null || install_missing npm
    npm ci --prefix tests/dialogs/browser --no-audit --no-fund
    ctest --test-dir build --output-on-failure -j "$(nproc)"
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
*)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
