#!/usr/bin/env bash
# The "no tray" warning of trovix_server -t follows what the indicator library reports: on a
# display without a StatusNotifier host and without an XEmbed tray it warns on standard error;
# with an XEmbed tray (trayer) the library's fallback icon is shown there, and no warning comes.
# SIGTERM ends the tray with status 0 in both cases.
# usage: tray_host.sh <trovix_server>
set -euo pipefail
server_bin=$(realpath "$1")
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
trap stop_started EXIT

start_display
start_session_bus
write_server_config "$work/run"
warning=系统托盘不可用

start_tray() {
  (cd "$work/run" && exec "$server_bin" -t) >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  wait_for 60 port_open "$port" || fail "$1: the server did not listen: $(cat "$work/server.err")"
}
stop_tray() {
  kill -TERM "$server_pid"
  local status=0
  wait "$server_pid" || status=$?
  no_sanitizer_report "$work/server.out" "$work/server.err"
  [ "$status" = 0 ] || fail "$1: exit status $status"
}

start_tray "no tray"
wait_for 60 grep -q "$warning" "$work/server.err" || fail "no tray: no warning in: $(cat "$work/server.err")"
stop_tray "no tray"

trayer --edge top --align right --widthtype pixel --width 200 --height 32 >"$work/trayer.log" 2>&1 &
track "$!"
wait_for 30 xwininfo -name panel || fail "trayer did not start: $(cat "$work/trayer.log")"
start_tray "XEmbed tray"
icon_in_tray() { xwininfo -name panel -tree | grep -q '"Trovix Server"'; }
wait_for 60 icon_in_tray || fail "the fallback icon is not in the tray: $(xwininfo -root -tree)"
grep -q "$warning" "$work/server.err" && fail "XEmbed tray: warned: $(cat "$work/server.err")"
stop_tray "XEmbed tray"
echo "tray host: ok"
