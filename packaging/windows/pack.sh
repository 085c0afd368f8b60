#!/usr/bin/env bash
# Packs dist/Quorvale-windows-x64.zip from the cross-built program: the program, the Qt
# libraries and plugins it loads, the MinGW runtime, Qt's licences and where Qt's source comes
# from. Nothing else; fails when a packed binary imports a DLL that is neither packed nor Windows'.
set -euo pipefail
cd "$(dirname "$0")/../.."
. packaging/windows/common.sh

# The DLLs a Windows binary imports (objdump's "DLL Name" lines), in lower case.
imported_dlls() {
    x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ { print tolower($3) }'
}

# Whether folder $1 holds file $2, in any letter case (as Windows' loader finds it).
holds_file() {
    [ -n "$(find "$1" -maxdepth 1 -iname "$2" -print -quit)" ]
}

# Every DLL imported by what is packed in $1 is packed too, or is part of Windows.
check_imports() {
    local stage="$1" binary dll unresolved=0
    while IFS= read -r binary; do
        for dll in $(imported_dlls "$binary"); do
            # api-ms-win-*: Windows' own API sets, resolved by the loader.
            case "$dll" in api-ms-win-*) continue ;; esac
            if ! holds_file "$stage" "$dll" && ! holds_file "$WINE_SYSTEM_DLLS" "$dll"; then
                echo "$binary needs $dll, which is not packed" >&2
                unresolved=1
            fi
        done
    done < <(find "$stage" -iname '*.exe' -o -iname '*.dll')
    [ "$unresolved" -eq 0 ]
}

stage="$WINDOWS_BUILD/package/Quorvale"
runtime=$(mingw_runtime)
rm -rf "$WINDOWS_BUILD/package"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/tls" "$stage/licenses/Qt"
x86_64-w64-mingw32-strip -o "$stage/quorvale.exe" "$WINDOWS_BUILD/quorvale.exe"
cp "$WINDOWS_QT"/bin/Qt6{Core,Gui,Widgets,Network}.dll "$stage/"
cp "$WINDOWS_QT/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$WINDOWS_QT/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp "$WINDOWS_QT/plugins/tls/qschannelbackend.dll" "$stage/tls/"
cp "$runtime"/{libstdc++-6.dll,libgcc_s_seh-1.dll} /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll \
    "$stage/"
cp "$WINDOWS_QT/licenses"/*.txt "$stage/licenses/Qt/"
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
check_imports "$stage"
mkdir -p dist
rm -f "$WINDOWS_ZIP"
(cd "$WINDOWS_BUILD/package" && zip -qr -9 "$OLDPWD/$WINDOWS_ZIP" Quorvale)
echo "$WINDOWS_ZIP: $(du -k "$WINDOWS_ZIP" | cut -f1) KiB"
