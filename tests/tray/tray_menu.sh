#!/usr/bin/env bash
# trovix_server -t under a private X display and session bus: the application indicator exports
# the title "Trovix Server" and a menu of "打开网页界面", "打开应用程序", "退出" and a separator
# (read through com.canonical.dbusmenu); a click on the first hands the server's address to the
# opener (a stub named by TROVIX_OPENER), on the second starts trovix_desktop beside the server (a
# stub) with -url=…, on the third stops the server and ends the program with status 0. With -o
# the desktop window is started once the server answers.
# usage: tray_menu.sh <trovix_server>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
server_bin=$1
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
trap stop_started EXIT

start_display
start_session_bus

programs=$work/programs
mkdir -p "$programs" "$work/run"
ln "$server_bin" "$programs/trovix_server" 2>/dev/null || cp "$server_bin" "$programs/trovix_server"
for stub in trovix_desktop opener; do
  cat >"$programs/$stub" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >> "$work/$stub.calls"
STUB
  chmod +x "$programs/$stub"
done

port=$(free_port)
sed -e "s/@PORT@/$port/" "$(dirname "$0")/../support/server_config.yaml" >"$work/run/config.yaml"

(cd "$work/run" && TROVIX_OPENER="$programs/opener" exec "$programs/trovix_server" -t -o) \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
pids+=($server_pid)
wait_for 60 port_open "$port" || fail "the server did not listen: $(cat "$work/server.out" "$work/server.err")"

# The indicator's bus name is the server's connection on the session bus.
bus_name() {
  local name
  for name in $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.ListNames | grep -o "':1\.[0-9]*'" | tr -d "'"); do
    if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null |
        grep -q "uint32 $server_pid,"; then
      echo "$name"
      return 0
    fi
  done
  return 1
}
wait_for 30 bus_name || fail "the server has no session bus connection"
name=$(bus_name)
item_path() {
  gdbus introspect --session --dest "$name" --object-path / --recurse 2>/dev/null |
    grep -o '/org/ayatana/NotificationItem/[A-Za-z0-9_]*' | head -n 1
}
wait_for 30 item_path || fail "no application indicator exported"
item=$(item_path)

title=$(gdbus call --session --dest "$name" --object-path "$item" \
  --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Title)
[ "$title" = "(<'Trovix Server'>,)" ] || fail "title: $title"

layout=$(gdbus call --session --dest "$name" --object-path "$item/Menu" \
  --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]')
for label in 打开网页界面 打开应用程序 退出; do
  [[ $layout == *"'label': <'$label'>"* ]] || fail "no item $label in $layout"
done
[[ $layout == *"'type': <'separator'>"* ]] || fail "no separator in $layout"
item_id() {
  grep -o "([0-9]*, {[^}]*'label': <'$1'>" <<<"$layout" | grep -o '^([0-9]*' | tr -d '('
}
click() {
  gdbus call --session --dest "$name" --object-path "$item/Menu" \
    --method com.canonical.dbusmenu.Event "$(item_id "$1")" clicked '<0>' 0 >/dev/null
}

# -o: the desktop window once the server answers.
wait_for 30 test -s "$work/trovix_desktop.calls" || fail "-o did not start the desktop window"
[ "$(cat "$work/trovix_desktop.calls")" = "-url=http://127.0.0.1:$port" ] ||
  fail "desktop arguments: $(cat "$work/trovix_desktop.calls")"
rm "$work/trovix_desktop.calls"

click 打开网页界面
wait_for 20 test -s "$work/opener.calls" || fail "the browser was not opened"
[ "$(cat "$work/opener.calls")" = "http://127.0.0.1:$port" ] || fail "opened: $(cat "$work/opener.calls")"

click 打开应用程序
wait_for 20 test -s "$work/trovix_desktop.calls" || fail "the desktop window was not started"
[ "$(cat "$work/trovix_desktop.calls")" = "-url=http://127.0.0.1:$port" ] ||
  fail "desktop arguments: $(cat "$work/trovix_desktop.calls")"
grep -q "应用程序已启动，服务器地址: http://127.0.0.1:$port" "$work/server.out" || fail "no start line"

click 退出
status=0
wait_for 30 exited "$server_pid" || fail "退出 did not end the server"
wait "$server_pid" || status=$?
[ "$status" = 0 ] || fail "exit status $status"
for line in 正在退出... 服务器已关闭 系统托盘退出; do
  grep -qx "$line" "$work/server.out" || fail "no line $line in: $(cat "$work/server.out")"
done
port_open "$port" && fail "the port is still open"
echo "tray menu: ok"
