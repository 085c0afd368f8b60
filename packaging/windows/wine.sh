# Sourced after common.sh: the environment in which Wine runs the cross-built programs.
# shellcheck shell=bash

# Exports Wine's settings (Qt's and the MinGW runtime's DLLs on its path, a Wine prefix of the
# build's own) and creates the prefix on first use.
wine_environment() {
    local runtime qt_bin qt_plugins mingw_lib
    runtime=$(mingw_runtime)
    qt_bin=$(wine_path "$WINDOWS_QT/bin")
    qt_plugins=$(wine_path "$WINDOWS_QT/plugins")
    mingw_lib=$(wine_path /usr/x86_64-w64-mingw32/lib)
    runtime=$(wine_path "$runtime")
    export WINEPREFIX="${QUORVALE_WINEPREFIX:-$WINDOWS_CACHE/wine}"
    export WINEDEBUG=-all
    # No Mono or Gecko: nothing here needs them, and a new prefix would ask to fetch them.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEPATH="$qt_bin;$runtime;$mingw_lib"
    # Wine passes QT_* variables to Windows programs only as WINEQT_*.
    export WINEQT_PLUGIN_PATH="$qt_plugins"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        "$WINE" wineboot --init >/dev/null 2>&1
        /usr/lib/wine/wineserver --wait
    fi
    install_wine_fonts
}

# Windows has its interface fonts in C:\Windows\Fonts ("MS Shell Dlg" stands for Tahoma there);
# Wine's own Tahoma is not listed to programs from its data folder. Without it in the prefix Qt
# falls back to the first family it knows, which may be a mathematical font whose line box is
# four lines tall: every line edit then draws its text above its field.
install_wine_fonts() {
    local fonts="$WINEPREFIX/drive_c/windows/Fonts" font
    mkdir -p "$fonts"
    for font in "$WINE_FONTS"/*.ttf; do
        [ -f "$fonts/${font##*/}" ] || cp "$font" "$fonts/"
    done
}
