#!/usr/bin/env bash
# Cross-builds Qt's base module for Windows x64 once, from Debian's source of the host Qt's own
# version, into the cache (common.sh); later runs find it finished and leave it.
set -euo pipefail
cd "$(dirname "$0")/../.."
. packaging/windows/common.sh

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
    # shellcheck source=/dev/null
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

# Keeps Qt's licence texts and the version of Debian's source with the build, for the zip.
finish_qt() {
    local work="$1"
    rm -rf "$WINDOWS_QT/licenses"
    mkdir -p "$WINDOWS_QT/licenses"
    cp "$work/src/qtbase/LICENSES"/*.txt "$WINDOWS_QT/licenses/"
    cp "$work/src/qtbase/.debian-version" "$WINDOWS_QT/licenses/debian-version"
    rm -rf "$work"
    touch "$WINDOWS_QT/.complete"
}

[ -f "$WINDOWS_QT/.complete" ] && exit 0
work="$WINDOWS_QT.work"
# An interrupted build goes on where it stopped, in its work folder.
[ -f "$work/src/qtbase/.debian-version" ] || fetch_qt_source "$work"
mkdir -p "$WINDOWS_QT"
# The toolchain file lives with the Qt build, so qt-cmake keeps working after this tree moves.
cp packaging/windows/mingw-w64-x86_64.cmake "$WINDOWS_QT/mingw-w64-x86_64.cmake"
# Debian's source has no wintab (its licence), hence no tablet events; OpenGL stays on, as
# 6.4.2's Windows platform plugin does not compile without it (dynamic: nothing to link).
# The image format plugins are not used by the program. Direct2D stays on: without it
# 6.4.2's Windows platform plugin misses the DirectWrite font database at link time.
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
nice -n 10 cmake --build "$work/build" -j "$WINDOWS_JOBS"
cmake --install "$work/build" --strip >/dev/null
finish_qt "$work"
