#!/usr/bin/env bash
# trovix_server -t -o on a desktop whose tray cannot be shown (no StatusNotifier host, no XEmbed
# tray), under a private X display with a window manager and a session bus: closing the desktop
# window (its ×) stops the server as "退出" does (its lines, status 0, the port closed, no icon
# folder left). With an XEmbed tray (trayer), which shows the icon, closing the window leaves the
# tray serving: its menu opens the window again.
# usage: tray_no_host.sh <trovix_server>
set -euo pipefail
server_bin=$(realpath "$1")
bin=$(dirname "$server_bin")
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
source "$(dirname "$0")/indicator.sh"
trap stop_started EXIT

start_display
start_window_manager
start_session_bus
watch_menus
export WEBKIT_DISABLE_COMPOSITING_MODE=1
source "$(dirname "$0")/runtime_dir.sh"
write_server_config "$work/run"

# start_tray NAME: a tray with -o in $work/run; its process id in tray_pid, once its window shows.
start_tray() {
  (cd "$work/run" && exec "$server_bin" -t -o) >"$work/$1.out" 2>"$work/$1.err" &
  tray_pid=$!
  track "$tray_pid"
  server_outputs+=("$work/$1.out" "$work/$1.err")
  wait_for 60 window_shown || fail "$1: -o did not open the window: $(cat "$work/$1.out" "$work/$1.err")"
}
window_shown() { [ -n "$(desktop_windows "$bin" "$work/run")" ]; }

# close_window: a click on the × of the one window shown; waits until its program has ended.
close_window() {
  local window wid
  read -r window _ <<<"$(desktop_windows "$bin" "$work/run")"
  track "$window"
  wid=$(xdotool search --onlyvisible --pid "$window" --name '^trovix_desktop$' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  click_at $((X + WIDTH - 20)) $((Y + 10))
  wait_for 30 exited "$window" || fail "× did not close the window at $X,$Y ${WIDTH}x$HEIGHT: $(xwininfo -id "$wid" | grep Absolute)"
}

start_tray no_tray
wait_for 60 grep -q 系统托盘不可用 "$work/no_tray.err" || fail "no_tray: no warning: $(cat "$work/no_tray.err")"
close_window
wait_for 30 exited "$tray_pid" || fail "closing the window left the server running"
status=0
wait "$tray_pid" || status=$?
[ "$status" = 0 ] || fail "no_tray: exit status $status: $(cat "$work/no_tray.err")"
for line in 正在退出... 服务器已关闭 系统托盘退出; do
  grep -qx "$line" "$work/no_tray.out" || fail "no_tray: no line $line in: $(cat "$work/no_tray.out")"
done
port_open "$port" && fail "no_tray: the port is still open"
[ -z "$(icon_folders)" ] || fail "no_tray: left $(icon_folders)"

trayer --edge bottom --align right --widthtype pixel --width 200 --height 32 >"$work/trayer.log" 2>&1 &
track "$!"
wait_for 30 xwininfo -name panel || fail "trayer did not start: $(cat "$work/trayer.log")"
seen=$(menus_recorded)
start_tray xembed
icon_in_tray() { xwininfo -name panel -tree | grep -q '"Trovix Server"'; }
wait_for 60 icon_in_tray || fail "xembed: the icon is not in the tray"
find_indicator "$tray_pid" "$seen"
close_window
click 打开应用程序
wait_for 60 window_shown || fail "xembed: the menu did not open the window again: $(cat "$work/xembed.out")"
kill -0 "$tray_pid" || fail "xembed: closing the window ended the tray"
grep -qx 正在退出... "$work/xembed.out" && fail "xembed: the tray quit: $(cat "$work/xembed.out")"
kill -TERM "$tray_pid"
status=0
wait "$tray_pid" || status=$?
[ "$status" = 0 ] || fail "xembed: exit status $status"
echo "tray without a host: ok"
