#!/usr/bin/env bash
# How a trovix_server -t -o ends when something else stops it, and how a start ends when its port
# is taken, under a private X display and session bus: the desktop windows it opened close with it.
# - SIGTERM while "-o" is still opening the window (its program has started, the window is not
#   shown yet): the tray ends with status 0 and the window's program ends too.
# - A second start in the same folder (as the menu entry starts Trovix again): the running tray
#   is asked to stop rather than killed: it ends with status 0 and its exit line, removes its
#   icon folder and closes its window; the second one then serves on the port.
# - A second start while the first hangs (stopped) with its window open: the first is ended by
#   force once its time to stop has passed, its window is closed and its icon folder removed, and
#   only then, on the second's own server, does "-o" open the window.
# - A start while another program holds the port: it ends with status 1 and leaves no folder
#   behind.
# usage: tray_stop.sh <trovix_server>
set -euo pipefail
server_bin=$(realpath "$1")
bin=$(dirname "$server_bin")
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
trap stop_started EXIT

start_display
start_session_bus
export WEBKIT_DISABLE_COMPOSITING_MODE=1
source "$(dirname "$0")/runtime_dir.sh"
write_server_config "$work/run"

# start_tray NAME ARGS...: starts a tray in $work/run; its process id in tray_pid.
start_tray() {
  local name=$1; shift
  (cd "$work/run" && exec "$server_bin" "$@") >"$work/$name.out" 2>"$work/$name.err" &
  tray_pid=$!
  track "$tray_pid"
  server_outputs+=("$work/$name.out" "$work/$name.err")
}

# ended_well NAME PID: the tray ends with status 0 and its exit line.
ended_well() {
  wait_for 30 exited "$2" || fail "$1: the tray did not end"
  local status=0
  wait "$2" || status=$?
  [ "$status" = 0 ] || fail "$1: exit status $status: $(cat "$work/$1.out" "$work/$1.err")"
  grep -qx 系统托盘退出 "$work/$1.out" || fail "$1: no exit line in: $(cat "$work/$1.out")"
}

windows_started() { [ -n "$(running_from "$bin/trovix_desktop" "$work/run")" ]; }
window_shown() { [ -n "$(desktop_windows "$bin" "$work/run")" ]; }

# The stop comes as soon as the window's program runs.
start_tray opening -t -o
wait_for 60 windows_started || fail "opening: -o started no window: $(cat "$work/opening.out")"
window=$(running_from "$bin/trovix_desktop" "$work/run")
track "$window"
kill -TERM "$tray_pid"
ended_well opening "$tray_pid"
wait_for 30 exited "$window" || fail "opening: the window outlived the tray"

# A second start while the first runs with its window shown.
start_tray first -t -o
first=$tray_pid
wait_for 60 port_open "$port" || fail "first: the server did not listen: $(cat "$work/first.err")"
wait_for 60 window_shown || fail "first: -o did not open the window"
window=$(running_from "$bin/trovix_desktop" "$work/run")
track "$window"
icons=$(ls -d "$XDG_RUNTIME_DIR"/trovix-tray-*) || fail "first: no icon folder"
start_tray second -t
second=$tray_pid
ended_well first "$first"
[ ! -e "$icons" ] || fail "first: its icon folder stayed behind"
wait_for 30 exited "$window" || fail "first: its window outlived it"
wait_for 60 grep -q "成功终止进程 PID: $first" "$work/second.out" ||
  fail "second: $(cat "$work/second.out" "$work/second.err")"
wait_for 60 port_open "$port" || fail "second: the server did not listen: $(cat "$work/second.err")"
kill -TERM "$second"
ended_well second "$second"

# A second start while the first hangs with its window open: a connection to the port still
# completes (the system accepts it for the hung process), but the new window waits for the
# second's own server. Killing the hung one closes its window and removes its icon folder.
start_tray hung -t -o
hung=$tray_pid
wait_for 60 port_open "$port" || fail "hung: the server did not listen: $(cat "$work/hung.err")"
wait_for 60 window_shown || fail "hung: -o did not open the window"
hung_window=$(running_from "$bin/trovix_desktop" "$work/run")
track "$hung_window"
hung_icons=$(ls -d "$XDG_RUNTIME_DIR"/trovix-tray-*) || fail "hung: no icon folder"
# A stopped process ignores the clean-up's SIGTERM until it runs again.
trap 'kill -CONT "$hung" 2>/dev/null || true; stop_started' EXIT
kill -STOP "$hung"
start_tray after_hung -t -o
second=$tray_pid
other_windows() { running_from "$bin/trovix_desktop" "$work/run" | grep -vx "$hung_window"; }
wait_for 60 other_windows || fail "after_hung: -o started no window: $(cat "$work/after_hung.out")"
exited "$hung" || fail "after_hung: the window opened while the hung server still held the port"
grep -q "成功终止进程 PID: $hung" "$work/after_hung.out" || fail "after_hung: $(cat "$work/after_hung.out")"
wait_for 30 exited "$hung_window" || fail "after_hung: the hung server's window stayed open"
wait_for 30 test ! -e "$hung_icons" || fail "after_hung: the hung server's icon folder stayed behind"
window=$(other_windows)
track "$window"
wait_for 60 window_shown || fail "after_hung: the window was not shown"
kill -TERM "$second"
ended_well after_hung "$second"
wait_for 30 exited "$window" || fail "after_hung: its window outlived it"

# Another program on the port (same address as the server's): the start fails and leaves nothing.
"$PYTHON" -c 'import socket, sys, time
s = socket.create_server(("127.0.0.1", int(sys.argv[1])))
time.sleep(600)' "$port" &
track "$!"
wait_for 30 port_open "$port" || fail "the other program did not listen"
icons_before=$(icon_folders)
start_tray taken -t -o
wait_for 60 exited "$tray_pid" || fail "taken: the start did not end"
status=0
wait "$tray_pid" || status=$?
[ "$status" = 1 ] || fail "taken: exit status $status: $(cat "$work/taken.out" "$work/taken.err")"
grep -q "Failed to start server" "$work/taken.err" || fail "taken: $(cat "$work/taken.err")"
[ "$(icon_folders)" = "$icons_before" ] ||
  fail "taken: icon folders before: $icons_before; after: $(icon_folders)"
echo "tray stop: ok"
