#!/usr/bin/env bash
# The quit item and SIGTERM at the same moment, 50 times: trovix_server -t shuts its server down
# once and ends with status 0, without a fault (nor a sanitizer report, in a sanitizer build).
# usage: tray_quit.sh <trovix_server> [rounds]
set -euo pipefail
server_bin=$(realpath "$1")
rounds=${2:-50}
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
source "$(dirname "$0")/indicator.sh"
trap stop_started EXIT

start_display
start_session_bus
watch_menus
write_server_config "$work/run"

for round in $(seq "$rounds"); do
  seen=$(menus_recorded)
  (cd "$work/run" && exec "$server_bin" -t) >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  find_indicator "$server_pid" "$seen"
  wait_for 60 port_open "$port" || fail "round $round: the server did not listen: $(cat "$work/server.err")"
  click 退出 2>/dev/null &
  clicker=$!
  kill -TERM "$server_pid"
  status=0
  wait "$server_pid" || status=$?
  wait "$clicker" || true
  [ "$status" = 0 ] || fail "round $round: exit status $status: $(cat "$work/server.err")"
  grep -qE 'Sanitizer|runtime error:' "$work/server.err" && fail "round $round: $(cat "$work/server.err")"
  grep -qx 系统托盘退出 "$work/server.out" || fail "round $round: $(cat "$work/server.out")"
done
echo "tray quit: ok ($rounds rounds)"
