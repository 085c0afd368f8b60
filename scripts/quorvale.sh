#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quorvale and builds it.
#   scripts/quorvale.sh run    install what is missing, build, start the application
#   scripts/quorvale.sh test   install what is missing, build, run the whole test suite, then
#                              again under AddressSanitizer + UBSan, then a short run of each
#                              fuzz target
#   scripts/quorvale.sh fuzz [SECONDS]   build the fuzz targets, run each for SECONDS (600)
#   scripts/quorvale.sh package  install what is missing, build dist/quorvale_<version>_amd64.deb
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

# The Windows build: MinGW-w64 (POSIX threads), Wine for its tests, Debian's source tools for Qt's
# source, and the host's Qt for moc, rcc and uic.
WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev wine64 dpkg-dev zip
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
    # An interrupted build goes on where it stopped, in its work folder.
    [ -f "$work/src/qtbase/.debian-version" ] || fetch_qt_source "$work"
    mkdir -p "$WINDOWS_QT"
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
        -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF \
        -DFEATURE_tabletevent=OFF
    # Debian's source has no wintab (its licence), hence no tablet events; OpenGL stays on, as
    # 6.4.2's Windows platform plugin does not compile without it (dynamic: nothing to link).
    # The image format plugins are not used by the program. Direct2D stays on: without it
    # 6.4.2's Windows platform plugin misses the DirectWrite font database at link time.
    nice -n 10 cmake --build "$work/build" -j "$WINDOWS_JOBS"
    cmake --install "$work/build" --strip >/dev/null
    finish_windows_qt "$work"
}

# Keeps Qt's licence texts and the version of Debian's source with the build, for the zip.
finish_windows_qt() {
    local work="$1"
    rm -rf "$WINDOWS_QT/licenses"
    mkdir -p "$WINDOWS_QT/licenses"
    cp "$work/src/qtbase/LICENSES"/*.txt "$WINDOWS_QT/licenses/"
    cp "$work/src/qtbase/.debian-version" "$WINDOWS_QT/licenses/debian-version"
    rm -rf "$work"
    touch "$WINDOWS_QT/.complete"
}

# Wine's Windows path of a local path (drive Z: is the root folder).
wine_path() {
    local path
    path=$(realpath -m "$1")
    echo "Z:${path//\//\\}"
}

wine_environment() {
    local mingw_runtime
    mingw_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
    export WINEPREFIX="${QUORVALE_WINEPREFIX:-$WINDOWS_CACHE/wine}"
    export WINEDEBUG=-all
    # No Mono or Gecko: nothing here needs them, and a new prefix would ask to fetch them.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEPATH="$(wine_path "$WINDOWS_QT/bin");$(wine_path "$mingw_runtime");$(wine_path /usr/x86_64-w64-mingw32/lib)"
    # Wine passes QT_* variables to Windows programs only as WINEQT_*.
    export WINEQT_PLUGIN_PATH="$(wine_path "$WINDOWS_QT/plugins")"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
        /usr/lib/wine/wineserver --wait
    fi
}

# Cross-builds the application and the test programs; wine64 runs the tests through ctest.
build_windows() {
    "$WINDOWS_QT/bin/qt-cmake" -S . -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DZLIB_USE_STATIC_LIBS=ON -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 "$@"
    cmake --build "$WINDOWS_BUILD" -j "$WINDOWS_JOBS"
}

# The DLLs a Windows binary imports (objdump's "DLL Name" lines), in lower case.
imported_dlls() {
    x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ { print tolower($3) }'
}

# dist/Quorvale-windows-x64.zip: the program, the Qt libraries and plugins it loads, the MinGW
# runtime, Qt's licences and where Qt's source comes from. Nothing else.
pack_windows() {
    local stage="$WINDOWS_BUILD/package/Quorvale"
    local mingw_runtime
    mingw_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
    rm -rf "$WINDOWS_BUILD/package"
    mkdir -p "$stage/platforms" "$stage/styles" "$stage/tls" "$stage/licenses/Qt"
    x86_64-w64-mingw32-strip -o "$stage/quorvale.exe" "$WINDOWS_BUILD/quorvale.exe"
    cp "$WINDOWS_QT"/bin/Qt6{Core,Gui,Widgets,Network}.dll "$stage/"
    cp "$WINDOWS_QT/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$WINDOWS_QT/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
    cp "$WINDOWS_QT/plugins/tls/qschannelbackend.dll" "$stage/tls/"
    cp "$mingw_runtime"/{libstdc++-6.dll,libgcc_s_seh-1.dll} /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll \
        "$stage/"
    cp "$WINDOWS_QT/licenses"/*.txt "$stage/licenses/Qt/"
    local version
    version=$(cat "$WINDOWS_QT/licenses/debian-version")
    cat >"$stage/licenses/Qt/SOURCE.txt" <<NOTE
Quorvale uses the Qt $WINDOWS_QT_VERSION libraries Qt6Core, Qt6Gui, Qt6Widgets and Qt6Network
and the plugins in platforms, styles and tls, under the GNU Lesser General Public License
version 3 (LGPL-3.0-only.txt); bundled third-party parts are under the other licences here.

They are built unchanged, as shared libraries you may replace, from Debian's source package
qt6-base $version (Debian 12 "bookworm"): "apt-get source qt6-base=$version"
on a Debian 12 system with a deb-src entry, or https://sources.debian.org/src/qt6-base/$version/.
Qt's upstream source: https://download.qt.io/archive/qt/6.4/$WINDOWS_QT_VERSION/submodules/
NOTE
    # Every DLL imported by what is packed is packed too, or is part of Windows.
    local binary dll missing=0
    while IFS= read -r binary; do
        for dll in $(imported_dlls "$binary"); do
            # api-ms-win-*: Windows' own API sets, resolved by the loader.
            case "$dll" in api-ms-win-*) continue ;; esac
            if [ -z "$(find "$stage" -maxdepth 1 -iname "$dll" -print -quit)" ] &&
                [ -z "$(find /usr/lib/x86_64-linux-gnu/wine/x86_64-windows -maxdepth 1 -iname "$dll" -print -quit)" ]; then
                echo "$binary needs $dll, which is not packed" >&2
                missing=1
            fi
        done
    done < <(find "$stage" -iname '*.exe' -o -iname '*.dll')
    [ "$missing" -eq 0 ]
    mkdir -p dist
    rm -f "$WINDOWS_ZIP"
    (cd "$WINDOWS_BUILD/package" && zip -qr -9 "$OLDPWD/$WINDOWS_ZIP" Quorvale)
    echo "$WINDOWS_ZIP: $(du -k "$WINDOWS_ZIP" | cut -f1) KiB"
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
    install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
    ensure_russian_locale
    build -DQUORVALE_BUILD_BENCHMARKS=ON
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
    build_windows_qt
    build_windows "$@"
    pack_windows
    ;;
windows-test)
    install_missing "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" locales
    ensure_russian_locale
    [ -f "$WINDOWS_BUILD/build.ninja" ] || { echo "run $0 windows first" >&2; exit 2; }
    wine_environment
    # The tests' environment (ctest) sets LANG=ru_RU.UTF-8, from which Wine takes the Russian
    # ANSI code page, Windows-1251.
    # Wine's server and its system processes start once, here, with no test's output pipes:
    # otherwise they hold the pipes of the test that started them, and ctest waits for them.
    /usr/lib/wine/wine64 wineboot >/dev/null 2>&1
    ctest --test-dir "$WINDOWS_BUILD" --output-on-failure -j "$WINDOWS_JOBS"
    ;;
*)
    echo "usage: $0 run|test|package|fuzz [SECONDS]|windows [CMAKE-ARGS...]|windows-test" >&2
    exit 2
    ;;
esac
