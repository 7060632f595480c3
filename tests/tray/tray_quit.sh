#!/usr/bin/env bash
# The quit item and SIGTERM at the same moment, 50 times: trovix_server -t shuts its server down
# once and ends with status 0, without a fault. In a sanitizer build (ASan/UBSan) a report ends
# the program and fails the round: the script points the sanitizers' log_path into its own folder
# and checks it after every round (options already in ASAN_OPTIONS/UBSAN_OPTIONS are kept).
# usage: tray_quit.sh <trovix_server> [rounds]
set -euo pipefail
server_bin=$(realpath "$1")
rounds=${2:-50}
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
source "$(dirname "$0")/indicator.sh"
trap stop_started EXIT

reports=$work/sanitizer
mkdir -p "$reports"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}halt_on_error=1:log_path=$reports/asan"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
round=0
# Every failure names its round and shows what the server and the sanitizers left.
fail() {
  echo "FAIL: round $round: $*"
  cat "$work/server.err" "$reports"/* 2>/dev/null || true
  exit 1
}
no_report() {
  [ -z "$(ls -A "$reports")" ] || fail "a sanitizer report"
  no_sanitizer_report "$work/server.err"
}

start_display
start_session_bus
watch_menus
write_server_config "$work/run"

quit_item_handled=0
for round in $(seq "$rounds"); do
  seen=$(menus_recorded)
  (cd "$work/run" && exec "$server_bin" -t) >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  find_indicator "$server_pid" "$seen"
  wait_for 60 port_open "$port" || fail "the server did not listen"
  # Both at the same moment: the program is stopped while the bus hands it the click (the
  # recorder sees the click once the bus has passed it on) and the signal is sent; once it
  # continues, its threads take up both together.
  clicks=$(clicks_recorded)
  kill -STOP "$server_pid"
  click 退出 --no-wait
  wait_for 30 clicks_recorded_above "$clicks" || fail "the bus did not pass the click on"
  kill -TERM "$server_pid"
  kill -CONT "$server_pid"
  status=0
  wait "$server_pid" || status=$?
  no_report
  [ "$status" = 0 ] || fail "exit status $status"
  grep -qx 系统托盘退出 "$work/server.out" || fail "no exit line in: $(cat "$work/server.out")"
  if grep -qx 正在退出... "$work/server.out"; then quit_item_handled=$((quit_item_handled + 1)); fi
done
echo "tray quit: ok ($rounds rounds, the quit item's shutdown ran in $quit_item_handled)"
