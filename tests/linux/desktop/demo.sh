#!/usr/bin/env bash
# The demo's inside (scripts/demo-session) on private desktops, as
# scripts/tesk demo runs it: over the bundled window with the starter list it
# draws, keeps its picture and report and exits 0; with no window, or with
# words the window does not show, it exits 1 and says why.
#
# Usage: demo.sh BIN (the folder with tesk and tesk-demo-app)
set -u
bin=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tesk-demo-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# run NAME APP [tesk options...]: the session's exit status in $status, its
# messages in $work/NAME.err.
run() {
    local name=$1 app=$2
    shift 2
    "$root/tests/linux/desktop.sh" --timeout 90 "$root/scripts/demo-session" "$bin" \
        "$work/$name" "$app" "$@" 2>"$work/$name.err"
    status=$?
}

run drawn "$bin/tesk-demo-app" --learn "$root/resources/samples/demo-words.json" --roman
[ "$status" = 0 ] || fail "the demo over its own window exited $status: $(cat "$work/drawn.err")"
[ -s "$work/drawn/screen.png" ] || fail "no screen.png"
grep -q '"app":"org.tesk.DemoApp"' "$work/drawn/drawn.json" 2>/dev/null ||
    fail "drawn.json does not name the demo window: $(cat "$work/drawn/drawn.json" 2>/dev/null)"
grep -q '"chars":"' "$work/drawn/drawn.json" 2>/dev/null || fail "drawn.json lists no characters"

run nowindow "true" --learn "$root/resources/samples/demo-words.json"
[ "$status" = 1 ] || fail "without a window the demo exited $status"
grep -q "no application window" "$work/nowindow.err" ||
    fail "without a window the demo said: $(cat "$work/nowindow.err")"
[ ! -e "$work/nowindow/screen.png" ] || fail "a picture was kept without a window"

printf '[{"en":"mountain","zh":"山","yue":"山","py":"shān","jy":"saan1"}]' >"$work/absent.json"
TESK_DEMO_WAIT=8 run nothing "$bin/tesk-demo-app" --learn "$work/absent.json"
[ "$status" = 1 ] || fail "with none of its words on screen the demo exited $status"
grep -q "found none of the learner's words" "$work/nothing.err" ||
    fail "with none of its words on screen the demo said: $(cat "$work/nothing.err")"

if [ "$failed" = 0 ]; then
    echo "3 passed, 0 failed"
else
    exit 1
fi
