#!/usr/bin/env bash
# Soak and fault runs of the whole program on a private desktop
# (tests/linux/desktop.sh): Tesk runs over tools/demo-app, whose text changes
# every two seconds, and the chosen phases put it under strain:
#
#   socket  ROUNDS rounds of tesk-socket-soak (default 10,000 requests from
#           20 clients, some silent, some hanging up); descriptors and
#           resident memory before and after each round
#   a11y    the accessibility bus (its launcher and its dbus-daemon) killed,
#           then started again; Tesk must start itself afresh (a new
#           process) and draw over a fresh application
#   hang    the application in front stopped (SIGSTOP) for 20 s, then
#           continued; its next change must be drawn
#   rss     MINUTES of ticking, resident memory sampled each minute
#
# Throughout, Tesk's main loop lateness is read from its --report-lateness
# file once a second and every phase reports its worst second.
#
# Usage: bench/soak/soak.sh BUILD_DIR OUT_DIR [--phases LIST] [--minutes N]
#                           [--rounds N] [--requests N] [--clients N]
# LIST is comma-separated (default socket,hang,a11y). BUILD_DIR must hold
# bin/tesk, bin/tesk-demo-app and bin/tesk-socket-soak. Figures go to
# OUT_DIR/soak.json (one JSON object per line) and a summary to stdout.
# Exits 1 when Tesk stopped, a client was left without its reply, or Tesk
# did not draw again after a fault.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${1:-}" != "--inside" ]; then
    [ $# -ge 2 ] || { sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
    build=$(cd "$1" && pwd) || exit 2
    mkdir -p "$2" && out=$(cd "$2" && pwd) || exit 2
    shift 2
    # The desktop's own time limit: generous, the phases bound themselves.
    minutes=0 previous=
    for a in "$@"; do
        [ "$previous" = --minutes ] && minutes=$a
        previous=$a
    done
    limit=$((900 + 70 * minutes))
    exec "$root/tests/linux/desktop.sh" --timeout "$limit" "$0" --inside "$build" "$out" "$@"
fi
shift
build=$1 out=$2
shift 2
phases=socket,hang,a11y minutes=30 rounds=1 requests=10000 clients=20
while [ $# -gt 0 ]; do
    case $1 in
    --phases) phases=$2 ;;
    --minutes) minutes=$2 ;;
    --rounds) rounds=$2 ;;
    --requests) requests=$2 ;;
    --clients) clients=$2 ;;
    *) echo "soak: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done

say() { printf 'soak: %s\n' "$*" >&2; }
record() { printf '%s\n' "$1" >>"$out/soak.json"; printf '%s\n' "$1"; }
: >"$out/soak.json"

work=$(mktemp -d "${TMPDIR:-/tmp}/tesk-soak.XXXXXX") || exit 1
pids=()
failed=0
cleanup() {
    trap - EXIT INT TERM HUP
    local pid
    [ -n "${app_pid:-}" ] && kill -CONT "$app_pid" 2>/dev/null
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    cp "$work"/*.log "$out/" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The program only talks to its own executable and to the extension relay
# beside it: a scratch folder holds copies of tesk and its resources (the page
# is not served from a resources folder reached through a symbolic link), and the
# soak client in the relay's place.
mkdir "$work/bin"
cp "$build/bin/tesk" "$work/bin/tesk"
cp -rL "$build/bin/resources" "$work/bin/resources"
ln -s "$build/bin/tesk-socket-soak" "$work/bin/tesk-extension"

a11y_on() {
    local i
    for i in $(seq 100); do
        gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
            --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' \
            >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
a11y_on || { say "no accessibility bus"; exit 1; }

active_window() {
    local id
    id=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$id" ] && [ "$id" != "0x0" ] && echo "$id"
}

# The application, its text changed every two seconds through a pipe.
start_app() {
    local fifo=$work/app.in.$1
    mkfifo "$fifo"
    "$build/bin/tesk-demo-app" --change <"$fifo" >>"$work/app.log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
    (
        exec 3>"$fifo"
        while kill -0 "$app_pid" 2>/dev/null; do
            echo >&3 || exit 0
            sleep 2
        done
    ) &
    changer_pid=$!
    pids+=($changer_pid)
    local i
    for i in $(seq 150); do
        # The X server may give a new client the identifiers of one that has
        # gone, so the window in front is recognised by its process.
        local id
        if id=$(active_window) &&
            xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $app_pid\$"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}
start_app 1 || { say "the application window did not come to the front"; exit 1; }
sleep 1

mkdir -p "$XDG_CONFIG_HOME/tesk"
echo '{"welcomed": true}' >"$XDG_CONFIG_HOME/tesk/settings.json"
drawn=$work/drawn.json late=$work/lateness.json
"$work/bin/tesk" --every --report-drawn "$drawn" --report-lateness "$late" \
    </dev/null >"$work/tesk.log" 2>&1 &
tesk_pid=$!
pids+=($tesk_pid)

alive() { kill -0 "$tesk_pid" 2>/dev/null; }
rss_kb() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$tesk_pid/status" 2>/dev/null; }
fds() { ls "/proc/$tesk_pid/fd" 2>/dev/null | wc -l; }
sockets() { ls -l "/proc/$tesk_pid/fd" 2>/dev/null | grep -c 'socket:'; }
threads() { sed -n 's/^Threads:[[:space:]]*//p' "/proc/$tesk_pid/status" 2>/dev/null; }
field() { sed -n "s/.*\"$1\":\([0-9.e+-]*\).*/\1/p" "$2" 2>/dev/null; }
drawn_words() { grep -o '"en"' "$drawn" 2>/dev/null | wc -l; }

# Waits up to $1 seconds for a drawn report with words that differs from $2.
await_drawn() {
    local i now
    for i in $(seq $(($1 * 10))); do
        alive || return 1
        now=$(cat "$drawn" 2>/dev/null)
        if grep -q '"en"' <<<"$now" && [ "$now" != "${2:-}" ]; then return 0; fi
        sleep 0.1
    done
    return 1
}
# Waits up to $1 seconds until Tesk has drawn two different sets of words:
# the application's text changes every two seconds, so that proves it reads
# and draws again, whatever it showed before.
await_redrawn() {
    local i now first=
    : >"$work/seen"
    first_drawn_at=
    for i in $(seq $(($1 * 10))); do
        alive || return 1
        now=$(cat "$drawn" 2>/dev/null)
        cksum <<<"$now" >>"$work/seen"
        if grep -q '"en"' <<<"$now"; then
            [ -z "$first" ] && first=$now first_drawn_at=$(date +%s.%N)
            [ "$now" != "$first" ] && return 0
        fi
        sleep 0.1
    done
    return 1
}
await_drawn 60 || { say "Tesk drew nothing"; sed 's/^/  /' "$work/tesk.log" >&2; exit 1; }
sleep 3

# Runs "$@" while watching the loop: the worst second's lateness and the
# count of firings over 50 ms during the command. Sets worst_ms, stalls.
watched() {
    local before watcher
    before=$(field over50 "$late")
    : >"$work/seconds"
    (
        while :; do
            field lastSecondMaxMs "$late" >>"$work/seconds"
            sleep 1
        done
    ) &
    watcher=$!
    "$@"
    local status=$?
    kill "$watcher" 2>/dev/null
    wait "$watcher" 2>/dev/null
    worst_ms=$(sort -g "$work/seconds" | tail -n1)
    stalls=$(($(field over50 "$late" | cut -d. -f1) - ${before%.*}))
    # A Tesk started afresh meanwhile counts from nothing again.
    [ "$stalls" -ge 0 ] || stalls=$(field over50 "$late" | cut -d. -f1)
    return $status
}

socket_phase() {
    local r fd0 rss0 fd1 rss1 result sock0 sock1
    fd0=$(fds) rss0=$(rss_kb) sock0=$(sockets)
    ls -l "/proc/$tesk_pid/fd" 2>/dev/null | sed 's/.* \([0-9]* ->\)/\1/' >"$out/fds-before.txt"
    record "{\"phase\":\"socket\",\"at\":\"start\",\"fds\":$fd0,\"sockets\":$sock0,\"rssKb\":$rss0,\"threads\":$(threads)}"
    for r in $(seq "$rounds"); do
        watched "$work/bin/tesk-extension" --requests "$requests" --clients "$clients" \
            >"$work/round.json" 2>>"$work/soak-client.log"
        local status=$?
        result=$(cat "$work/round.json")
        [ -n "$result" ] || result='{}'
        # Silent connections end at the program's read limit; let them go.
        sleep 12
        fd1=$(fds) rss1=$(rss_kb) sock1=$(sockets)
        ls -l "/proc/$tesk_pid/fd" 2>/dev/null | sed 's/.* \([0-9]* ->\)/\1/' >"$out/fds-after-$r.txt"
        record "{\"phase\":\"socket\",\"round\":$r,\"client\":$result,\"loopWorstMs\":${worst_ms:-0},\"loopOver50\":$stalls,\"fds\":$fd1,\"sockets\":$sock1,\"rssKb\":${rss1:-0},\"alive\":$(alive && echo true || echo false)}"
        [ "$status" = 0 ] || { say "socket round $r: clients not all served"; failed=1; }
        # Connections must all be closed again, and memory must not grow by
        # more than a few megabytes (other descriptors come and go: WebKit
        # opens its memory monitor's files once, a minute after start).
        [ "$sock1" -le "$sock0" ] || { say "socket round $r: $((sock1 - sock0)) sockets more"; failed=1; }
        [ $((${rss1:-0} - rss0)) -lt 5120 ] || { say "socket round $r: memory grew"; failed=1; }
        alive || { say "Tesk stopped during the socket soak"; failed=1; return; }
    done
}

# The accessibility bus of this desktop: its launcher and its dbus-daemon.
a11y_bus_pids() {
    local pid
    for pid in $(pgrep -f 'at-spi-bus-launcher|--config-file=/usr/share/defaults/at-spi2/accessibility.conf'); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "TESK_DESKTOP_SESSION=$TESK_DESKTOP_SESSION" &&
            echo "$pid"
    done
}

# The Tesk of this desktop that restarted itself for a new accessibility bus
# (it carries the restart's time in TESK_BUS_RESTART; forks of the old one
# on their way to start it do not), other than $1.
other_tesk() {
    local pid environment
    for pid in $(pgrep -f "^$work/bin/tesk( |\$)"); do
        [ "$pid" = "$1" ] && continue
        environment=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null)
        grep -qx "TESK_DESKTOP_SESSION=$TESK_DESKTOP_SESSION" <<<"$environment" &&
            grep -q "^TESK_BUS_RESTART=" <<<"$environment" && echo "$pid" && return 0
    done
    return 1
}

a11y_phase() {
    local victims
    victims=$(a11y_bus_pids | tr '\n' ' ')
    [ -n "$victims" ] || { say "no accessibility bus found to kill"; failed=1; return; }
    watched sh -c "kill -KILL $victims; sleep 10"
    local gone_worst=$worst_ms gone_stalls=$stalls
    alive || { record '{"phase":"a11y","alive":false}'; failed=1; return; }
    # The bus comes back when asked for (D-Bus activation of its launcher,
    # whose daemon starts when its address is asked for); applications
    # started from now on join it. The old window's text is gone with it.
    a11y_on && gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.a11y.Bus.GetAddress >/dev/null 2>&1 ||
        { say "the accessibility bus did not come back"; failed=1; return; }
    local back=$(date +%s.%N)
    # Tesk cannot read through its closed connection: it starts a copy of
    # itself on the new bus and ends. Follow the new process from here.
    local old_pid=$tesk_pid new_pid= i
    for i in $(seq 300); do
        new_pid=$(other_tesk "$old_pid") && break
        new_pid=
        sleep 0.1
    done
    local restarted=$(date +%s.%N)
    if [ -z "$new_pid" ]; then
        record "{\"phase\":\"a11y\",\"alive\":$(alive && echo true || echo false),\"restarted\":false}"
        say "Tesk did not start afresh after the accessibility bus came back"
        grep -i 'accessibility bus' "${XDG_STATE_HOME:-$HOME/.local/state}/tesk/helper.log" >&2
        failed=1
        return
    fi
    tesk_pid=$new_pid
    pids+=($tesk_pid)
    grep -i 'accessibility bus' "${XDG_STATE_HOME:-$HOME/.local/state}/tesk/helper.log" |
        sed 's/^/  tesk log: /' >&2
    for i in $(seq 100); do
        kill -0 "$old_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -TERM "$app_pid" "$changer_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    # Only what the new copy draws from now on counts.
    rm -f "$drawn"
    local t0=$(date +%s.%N)
    if ! start_app 2; then
        record "{\"phase\":\"a11y\",\"alive\":$(alive && echo true || echo false),\"secondApp\":false}"
        say "the second application window did not come to the front"
        failed=1
        return
    fi
    watched await_redrawn 60
    local drew=$? t1=$(date +%s.%N)
    local first_at=${first_drawn_at:-$t1}
    record "{\"phase\":\"a11y\",\"killed\":\"$victims\",\"loopWorstMsWhileGone\":${gone_worst:-0},\"loopOver50WhileGone\":$gone_stalls,\"alive\":$(alive && echo true || echo false),\"oldPid\":$old_pid,\"newPid\":$new_pid,\"secondsBusBackToRestart\":$(awk "BEGIN{print $restarted - $back}"),\"drewAgain\":$([ $drew = 0 ] && echo true || echo false),\"secondsToDrawAgain\":$(awk "BEGIN{print $t1 - $t0}"),\"secondsBusBackToFirstPlates\":$(awk "BEGIN{print $first_at - $back}"),\"secondsBusBackToRedrawn\":$(awk "BEGIN{print $t1 - $back}"),\"loopWorstMsAfter\":${worst_ms:-0}}"
    [ $drew = 0 ] || { say "Tesk did not draw again after the accessibility bus came back"; failed=1; }
}

hang_phase() {
    kill -STOP "$app_pid"
    watched sleep 20
    local hung_worst=$worst_ms hung_stalls=$stalls
    kill -CONT "$app_pid"
    watched await_redrawn 60
    local drew=$?
    # How many different drawings came while waiting (1: the same throughout).
    local seen=$(sort -u "$work/seen" | wc -l)
    record "{\"phase\":\"hang\",\"drawingsSeen\":$seen,\"stoppedSeconds\":20,\"loopWorstMsWhileStopped\":${hung_worst:-0},\"loopOver50WhileStopped\":$hung_stalls,\"alive\":$(alive && echo true || echo false),\"drewAgain\":$([ $drew = 0 ] && echo true || echo false),\"loopWorstMsAfter\":${worst_ms:-0}}"
    if [ $drew != 0 ]; then
        say "Tesk did not draw again after the application continued; it drew:"
        cut -c1-300 "$drawn" >&2
        failed=1
    fi
    alive || failed=1
}

rss_phase() {
    local m first now
    first=$(rss_kb)
    record "{\"phase\":\"rss\",\"minute\":0,\"rssKb\":$first,\"fds\":$(fds),\"drawnWords\":$(drawn_words)}"
    for m in $(seq "$minutes"); do
        watched sleep 60
        alive || { record "{\"phase\":\"rss\",\"minute\":$m,\"alive\":false}"; failed=1; return; }
        now=$(rss_kb)
        record "{\"phase\":\"rss\",\"minute\":$m,\"rssKb\":$now,\"growthKb\":$((now - first)),\"fds\":$(fds),\"loopWorstMs\":${worst_ms:-0},\"loopOver50\":$stalls,\"drawnWords\":$(drawn_words)}"
    done
}

for phase in ${phases//,/ }; do
    say "phase $phase"
    case $phase in
    socket) socket_phase ;;
    a11y) a11y_phase ;;
    hang) hang_phase ;;
    rss) rss_phase ;;
    *) say "unknown phase $phase"; failed=1 ;;
    esac
    alive || { say "Tesk is no longer running"; failed=1; break; }
done
record "{\"done\":true,\"failed\":$failed,\"tesk\":$(cat "$late" 2>/dev/null || echo null)}"
exit $failed
