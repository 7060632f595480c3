#!/usr/bin/env bash
# The end of the user's session ends trovix_server -t -o as a stop does, under a private X
# display and session bus: when its display goes away (the X server stops) and on SIGHUP, the
# tray shuts its server down, closes its desktop window, removes its icon folder and ends with its
# exit line and status 0.
# usage: tray_session_end.sh <trovix_server>
set -euo pipefail
server_bin=$(realpath "$1")
bin=$(dirname "$server_bin")
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
trap stop_started EXIT

start_session_bus
export WEBKIT_DISABLE_COMPOSITING_MODE=1
source "$(dirname "$0")/runtime_dir.sh"
write_server_config "$work/run"

window_shown() { [ -n "$(desktop_windows "$bin" "$work/run")" ]; }

# ends_well NAME HOW: starts a tray with -o on a display of its own, ends its session by HOW
# ("display": the X server stops; "hangup": SIGHUP) and checks how it ended.
ends_well() {
  local name=$1 how=$2 tray window status=0 display_pid
  rm -f "$work/display"  # the number of the last display
  start_display
  (cd "$work/run" && exec "$server_bin" -t -o) >"$work/$name.out" 2>"$work/$name.err" &
  tray=$!
  track "$tray"
  server_outputs+=("$work/$name.out" "$work/$name.err")
  wait_for 60 window_shown || fail "$name: -o did not open the window: $(cat "$work/$name.out" "$work/$name.err")"
  window=$(running_from "$bin/trovix_desktop" "$work/run")
  track "$window"
  [ -n "$(icon_folders)" ] || fail "$name: no icon folder"
  case $how in
    display) kill -TERM "$display_pid" ;;
    hangup) kill -HUP "$tray" ;;
  esac
  wait_for 30 exited "$tray" || fail "$name: the tray did not end"
  wait "$tray" || status=$?
  [ "$status" = 0 ] || fail "$name: exit status $status: $(cat "$work/$name.out" "$work/$name.err")"
  for line in 服务器已关闭 系统托盘退出; do
    grep -qx "$line" "$work/$name.out" || fail "$name: no line $line in: $(cat "$work/$name.out")"
  done
  wait_for 30 exited "$window" || fail "$name: the window outlived the tray"
  [ -z "$(icon_folders)" ] || fail "$name: left $(icon_folders)"
  port_open "$port" && fail "$name: the port is still open"
  stop_tracked "$display_pid"
}

ends_well hangup hangup
ends_well display_gone display
echo "tray session end: ok"
