# Sourced by the Windows build's scripts: where the build, the cached Qt and the zip live, and
# helpers they share. Paths are relative to the source tree's root, the scripts' working folder.
# shellcheck shell=bash
# The settings are read by the scripts that source this file.
# shellcheck disable=SC2034

WINDOWS_QT_VERSION=6.4.2
WINDOWS_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/quorvale"
WINDOWS_QT="${QUORVALE_WINDOWS_QT:-$WINDOWS_CACHE/qt-$WINDOWS_QT_VERSION-mingw64}"
WINDOWS_BUILD=build-windows
WINDOWS_ZIP=dist/Quorvale-windows-x64.zip
# Other builds share the machine: the long Qt build stays polite.
WINDOWS_JOBS="${QUORVALE_JOBS:-4}"
# Windows' own DLLs as Wine provides them: what the loader finds without the program's folder.
WINE_SYSTEM_DLLS=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
WINE=/usr/lib/wine/wine64
# Wine's own fonts (Debian's fonts-wine): Tahoma and the other fonts Windows programs expect.
WINE_FONTS=/usr/share/wine/fonts

# The folder of the MinGW runtime DLLs libstdc++-6.dll and libgcc_s_seh-1.dll.
mingw_runtime() {
    local libgcc
    libgcc=$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)
    dirname "$libgcc"
}

# Wine's Windows path of a local path (drive Z: is the root folder).
wine_path() {
    local path
    path=$(realpath -m "$1")
    echo "Z:${path//\//\\}"
}
