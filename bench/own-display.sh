# Sourced by the measuring scripts that run the real window: a display of their own.
# shellcheck shell=sh

# Starts Xvfb on a free display (Xvfb picks the number and writes it to the descriptor given)
# and exports DISPLAY; $1 is a folder of the caller's. Leaves the server's process id in
# xvfb_pid, which the caller's cleanup ends.
start_own_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
    # shellcheck disable=SC2034 # read by the caller
    xvfb_pid=$!
    while [ ! -s "$1/display" ]; do sleep 0.05; done
    DISPLAY=":$(cat "$1/display")"
    export DISPLAY
}
