#!/usr/bin/env bash
# trovix_desktop in a real X display with a window manager: it loads the address it is given in
# its frame, is titled "trovix_desktop" and maximised, draws its 20 px title bar in #1b1b1b, keeps
# its native bridge away from the framed site, and ends with status 0 when × is clicked.
# usage: desktop_window.sh <trovix_desktop> [artifacts folder]
set -euo pipefail
desktop_bin=$1
artifacts=${2:-}
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
trap stop_started EXIT

start_display
start_window_manager
start_session_bus

# The framed site: logs every request; its page tries to reach the bridge and reports the outcome.
site=$work/site
mkdir -p "$site"
cat >"$site/index.html" <<'HTML'
<!doctype html><title>site</title><body style="background:#fff">
<script>
let reached = 'no'
try {
  window.webkit.messageHandlers.trovix.postMessage({ id: 1, call: 'Quit' })
  reached = 'yes'
} catch (e) {}
fetch('/bridge-' + (reached === 'yes' ? 'reached' : 'unreachable'))
</script></body>
HTML
port=$(free_port)
(cd "$site" && exec "$PYTHON" -m http.server --bind 127.0.0.1 "$port") 2>"$work/site.log" &
pids+=($!)
wait_for 30 port_open "$port" || fail "the test site did not start"

WEBKIT_DISABLE_COMPOSITING_MODE=1 "$desktop_bin" "-url=http://127.0.0.1:$port/" \
  >"$work/desktop.out" 2>"$work/desktop.err" &
desktop_pid=$!
pids+=($desktop_pid)

wait_for 30 xdotool search --onlyvisible --name '^trovix_desktop$' || fail "no window titled trovix_desktop"
wid=$(xdotool search --onlyvisible --name '^trovix_desktop$' | head -n 1)
wait_for 30 grep -q '"GET / HTTP' "$work/site.log" || fail "the frame did not load the address"
wait_for 15 grep -q 'GET /bridge-' "$work/site.log" || fail "the framed page did not report"
grep -q 'GET /bridge-unreachable' "$work/site.log" || fail "the framed site reached the bridge"
kill -0 "$desktop_pid" || fail "the window ended"

maximised() {
  xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT &&
    xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ
}
wait_for 10 maximised || fail "the window is not maximised: $(xprop -id "$wid" _NET_WM_STATE)"

# The title bar: the top 20 rows are #1b1b1b away from the title text and the buttons.
eval "$(xdotool getwindowgeometry --shell "$wid")"
pixel() { convert "$work/shot.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
bar_drawn() {
  import -window root "$work/shot.png" && [ "$(pixel $((X + 30)) $((Y + 10)))" = 1B1B1B ]
}
wait_for 20 bar_drawn || fail "title bar pixel is $(pixel $((X + 30)) $((Y + 10)))"
for y in 1 18; do
  [ "$(pixel $((X + 30)) $((Y + y)))" = 1B1B1B ] || fail "row $y of the bar is $(pixel $((X + 30)) $((Y + y)))"
done
[ "$(pixel $((X + 30)) $((Y + 40)))" != 1B1B1B ] || fail "the bar is taller than 20 px"
[ -n "$artifacts" ] && mkdir -p "$artifacts" && cp "$work/shot.png" "$artifacts/desktop_window.png"

# × is the last 45 px of the bar.
xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + 10)) click 1
wait_for 30 exited "$desktop_pid" || fail "× did not end the program"
status=0
wait "$desktop_pid" || status=$?
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/desktop.err")"
echo "desktop window: ok"
