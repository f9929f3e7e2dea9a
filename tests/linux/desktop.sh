#!/usr/bin/env bash
# Runs one command on a private desktop: an Xvfb display on a free number, a
# session bus of its own and the openbox window manager. Every process the
# desktop brings up is stopped by its pid when the command ends, fails, hangs
# past the time limit, or the script itself is interrupted; that includes
# helpers that the bus starts on demand (the accessibility bus and registry,
# dconf), found by a marker in their environment.
#
# Usage: desktop.sh [--timeout SECONDS] COMMAND [ARGS...]
# The command sees DISPLAY, DBUS_SESSION_BUS_ADDRESS and private XDG folders.
set -u

limit=120
if [ "${1:-}" = "--timeout" ]; then
    limit=$2
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [--timeout SECONDS] COMMAND [ARGS...]" >&2; exit 2; }

say() { printf 'desktop: %s\n' "$*" >&2; }

session=$(mktemp -d "${TMPDIR:-/tmp}/tesk-desktop.XXXXXX") || exit 1
started=()

# Every process whose environment carries this session's marker.
marked() {
    local dir entry pid
    exec 2>/dev/null # processes come and go while the list is read
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        [ "$pid" = "$$" ] && continue
        [ -r "$dir/environ" ] || continue
        while IFS= read -r -d '' entry; do
            if [ "$entry" = "TESK_DESKTOP_SESSION=$session" ]; then
                echo "$pid"
                break
            fi
        done <"$dir/environ"
    done
}

# Sends TERM to the given pids, waits up to two seconds, then KILLs what is left.
stop() {
    local pid left i
    [ $# -gt 0 ] || return 0
    kill -TERM "$@" 2>/dev/null
    for i in $(seq 20); do
        left=()
        for pid in "$@"; do
            kill -0 "$pid" 2>/dev/null && left+=("$pid")
        done
        [ ${#left[@]} -eq 0 ] && return 0
        sleep 0.1
    done
    say "killing ${left[*]}"
    kill -KILL "${left[@]}" 2>/dev/null
}

cleanup() {
    trap - EXIT INT TERM HUP
    # The command and anything it left, then the desktop in reverse order of
    # start, then helpers the bus started on demand.
    local i rest
    [ -n "${command_pid:-}" ] && stop "$command_pid"
    mapfile -t rest < <(marked)
    [ ${#rest[@]} -gt 0 ] && stop "${rest[@]}"
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        stop "${started[$i]}"
    done
    mapfile -t rest < <(marked)
    [ ${#rest[@]} -gt 0 ] && stop "${rest[@]}"
    # A document portal, if one ever ran, leaves a FUSE mount behind.
    if mountpoint -q "$session/run/doc" 2>/dev/null; then
        fusermount -u "$session/run/doc" 2>/dev/null || umount "$session/run/doc" 2>/dev/null
    fi
    rm -rf "$session"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Waits up to ten seconds for a file to hold a line.
await_line() {
    local i
    for i in $(seq 100); do
        [ -s "$1" ] && grep -q . "$1" && return 0
        sleep 0.1
    done
    return 1
}

export TESK_DESKTOP_SESSION=$session
mkdir -m 700 "$session/run" "$session/home"
mkdir -p "$session/config" "$session/cache" "$session/data" "$session/state"
export XDG_RUNTIME_DIR=$session/run
export XDG_CONFIG_HOME=$session/config XDG_CACHE_HOME=$session/cache
export XDG_DATA_HOME=$session/data XDG_STATE_HOME=$session/state
# No portals (they would start helpers and mount a FUSE folder), no dconf
# writes; accessibility stays on (NO_AT_BRIDGE must not be set).
export GTK_USE_PORTAL=0 GSETTINGS_BACKEND=memory GDK_BACKEND=x11
unset NO_AT_BRIDGE GTK_MODULES DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$session/display" \
    >"$session/xvfb.log" 2>&1 &
started+=($!)
await_line "$session/display" || { say "Xvfb did not start"; cat "$session/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$session/display")

dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$session/bus" \
    >"$session/dbus.log" 2>&1 &
started+=($!)
await_line "$session/bus" || { say "dbus-daemon did not start"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$session/bus")

# Windows mapped before the window manager runs are not made active, so
# the command starts only once openbox has run its start-up command.
openbox --sm-disable --startup "sh -c 'echo ready >\"\$0\"' $session/wm" \
    >"$session/openbox.log" 2>&1 &
started+=($!)
await_line "$session/wm" || { say "openbox did not start"; cat "$session/openbox.log" >&2; exit 1; }

"$@" &
command_pid=$!
(
    sleep "$limit"
    say "time limit of $limit s reached"
    kill -TERM "$command_pid" 2>/dev/null
) &
watchdog=$!
wait "$command_pid"
status=$?
command_pid=
kill "$watchdog" 2>/dev/null
wait "$watchdog" 2>/dev/null
exit "$status"
