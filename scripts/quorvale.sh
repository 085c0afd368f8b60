#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quorvale and builds it.
#   scripts/quorvale.sh run    install what is missing, build, start the application
#   scripts/quorvale.sh test   install what is missing, build, run the whole test suite
#   scripts/quorvale.sh windows [CMAKE-ARGS...]
#                              cross-build for Windows x64 (Qt once, cached) and pack the zip
#   scripts/quorvale.sh windows-test
#                              run the cross-built test programs under Wine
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
# Russian locale, and the boundary page is checked in a real browser.
TEST_PACKAGES=(
    libbenchmark-dev
    locales
    chromium nodejs
)

# The Windows build: MinGW-w64 (POSIX threads), Wine for its tests, Debian's source tools for Qt's
# source, and the host's Qt for moc, rcc and uic.
WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine64 dpkg-dev zip
)
WINDOWS_QT_VERSION=6.4.2
WINDOWS_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/quorvale"
WINDOWS_QT="${QUORVALE_WINDOWS_QT:-$WINDOWS_CACHE/qt-$WINDOWS_QT_VERSION-mingw64}"
WINDOWS_BUILD=build-windows
WINDOWS_ZIP=dist/Quorvale-windows-x64.zip
# Other builds share the machine: the long Qt build stays polite.
WINDOWS_JOBS="${QUORVALE_JOBS:-4}"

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

# The first URI of the machine's own Debian archive for this release (deb822 or one-line form),
# so Qt's source comes from the same mirror as the machine's packages.
debian_mirror() {
    local codename="$1" uri=""
    if [ -r /etc/apt/sources.list.d/debian.sources ]; then
        uri=$(awk -v suite="$codename" '
            BEGIN { RS = ""; FS = "\n" }
            {
                uris = ""; suites = ""; types = ""
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^URIs:/) uris = substr($i, 6)
                    else if ($i ~ /^Suites:/) suites = " " substr($i, 8) " "
                    else if ($i ~ /^Types:/) types = " " substr($i, 7) " "
                }
                if (types ~ / deb / && suites ~ (" " suite " ")) { split(uris, u, " "); print u[1]; exit }
            }' /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$uri" ]; then
        uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            sed -E 's/\[[^]]*\]//' |
            awk -v suite="$codename" '$1 == "deb" && $3 == suite { print $2; exit }')
    fi
    [ -n "$uri" ] || { echo "no Debian archive for $codename in the apt sources" >&2; return 1; }
    echo "$uri"
}

# Gets the Debian source of the host Qt's own version into $1 through an apt configuration of
# the build's own: the system's sources and lists stay as they are.
fetch_qt_source() {
    local work="$1" codename version mirror
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    version=$(dpkg-query -W -f='${source:Version}' libqt6core6)
    case "$version" in
    "$WINDOWS_QT_VERSION"*) ;;
    *) echo "the host Qt is $version, the Windows build needs $WINDOWS_QT_VERSION" >&2; return 1 ;;
    esac
    mirror=$(debian_mirror "$codename")
    mkdir -p "$work/apt/sources" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
    cat >"$work/apt/sources/qt-source.sources" <<SOURCES
Types: deb-src
URIs: $mirror
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    local apt=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$work/apt/sources"
        -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache")
    [ "$(id -u)" -ne 0 ] || apt+=(-o APT::Sandbox::User=root)
    apt-get "${apt[@]}" -qq update
    (cd "$work/src" && apt-get "${apt[@]}" -qq source --download-only "qt6-base=$version")
    rm -rf "$work/src/qtbase"
    dpkg-source -x "$work/src"/qt6-base_*.dsc "$work/src/qtbase" >/dev/null
    echo "$version" >"$work/src/qtbase/.debian-version"
}

# Cross-builds Qt's base module once into $WINDOWS_QT; later runs find it finished and reuse it.
build_windows_qt() {
    [ -f "$WINDOWS_QT/.complete" ] && return 0
    local work="$WINDOWS_QT.work"
    rm -rf "$WINDOWS_QT" "$work/build"
    mkdir -p "$work" "$WINDOWS_QT"
    fetch_qt_source "$work"
    # The toolchain file lives with the Qt build, so qt-cmake keeps working after this tree moves.
    cp cmake/mingw-w64-x86_64.cmake "$WINDOWS_QT/mingw-w64-x86_64.cmake"
    cmake -S "$work/src/qtbase" -B "$work/build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_QT/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$WINDOWS_QT" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF \
        -DINPUT_openssl=no -DFEATURE_schannel=ON \
        -DFEATURE_tabletevent=OFF
    # Debian's source has no wintab (its licence), hence no tablet events; OpenGL stays on, as
    # 6.4.2's Windows platform plugin does not compile without it (dynamic: nothing to link).
    nice -n 10 cmake --build "$work/build" -j "$WINDOWS_JOBS"
    cmake --install "$work/build" --strip >/dev/null
    mkdir -p "$WINDOWS_QT/licenses"
    cp "$work/src/qtbase"/LICENSE.* "$WINDOWS_QT/licenses/"
    cp "$work/src/qtbase/.debian-version" "$WINDOWS_QT/licenses/debian-version"
    rm -rf "$work"
    touch "$WINDOWS_QT/.complete"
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
windows)
    shift
    install_missing "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    build_windows_qt
    ;;
*)
    echo "usage: $0 run|test|windows [CMAKE-ARGS...]|windows-test" >&2
    exit 2
    ;;
esac
