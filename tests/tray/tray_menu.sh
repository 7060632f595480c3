#!/usr/bin/env bash
# trovix_server -t where the build puts it, under a private X display and session bus: the
# application indicator exports the title "Trovix Server" and a menu of "打开网页界面",
# "打开应用程序", "退出" and a separator (read through com.canonical.dbusmenu); a click on the
# first hands the server's address to the opener (a stub named by TROVIX_OPENER), on the second
# opens the trovix_desktop beside the server with -url=…, on the third stops the server and ends
# the program with status 0 and closes the desktop windows it opened. With -o the desktop window
# opens once the server answers.
# usage: tray_menu.sh <trovix_server>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
server_bin=$(realpath "$1")
bin=$(dirname "$server_bin")
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
source "$(dirname "$0")/indicator.sh"
trap stop_started EXIT

start_display
start_session_bus
watch_menus
export WEBKIT_DISABLE_COMPOSITING_MODE=1

cat >"$work/opener" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >> "$work/opener.calls"
STUB
chmod +x "$work/opener"

write_server_config "$work/run"

(cd "$work/run" && TROVIX_OPENER="$work/opener" exec "$server_bin" -t -o) \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
track "$server_pid"
server_outputs+=("$work/server.out" "$work/server.err")
wait_for 60 port_open "$port" || fail "the server did not listen: $(cat "$work/server.out" "$work/server.err")"

find_indicator "$server_pid"

title=$(gdbus call --session --dest "$name" --object-path "$item" \
  --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Title)
[ "$title" = "(<'Trovix Server'>,)" ] || fail "title: $title"

for label in 打开网页界面 打开应用程序 退出; do
  [[ $layout == *"'label': <'$label'>"* ]] || fail "no item $label in $layout"
done
[[ $layout == *"'type': <'separator'>"* ]] || fail "no separator in $layout"

# The desktop windows opened from the folder of the server, with their arguments.
windows_opened() { [ "$(desktop_windows "$bin" "$work/run" | wc -l)" -ge "$1" ]; }

# -o: the desktop window once the server answers.
wait_for 60 windows_opened 1 || fail "-o did not open the desktop window"
opened=$(desktop_windows "$bin" "$work/run")
track $(cut -d' ' -f1 <<<"$opened")
[ "$(cut -d' ' -f2- <<<"$opened")" = "-url=http://127.0.0.1:$port" ] || fail "desktop arguments: $opened"

click 打开网页界面
wait_for 20 test -s "$work/opener.calls" || fail "the browser was not opened"
[ "$(cat "$work/opener.calls")" = "http://127.0.0.1:$port" ] || fail "opened: $(cat "$work/opener.calls")"

click 打开应用程序
wait_for 60 windows_opened 2 || fail "the desktop window was not opened"
opened=$(desktop_windows "$bin" "$work/run")
track $(cut -d' ' -f1 <<<"$opened")
[ "$(cut -d' ' -f2- <<<"$opened" | sort -u)" = "-url=http://127.0.0.1:$port" ] ||
  fail "desktop arguments: $opened"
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
for window in $(cut -d' ' -f1 <<<"$opened"); do
  wait_for 30 exited "$window" || fail "the desktop window $window outlived the tray"
done
echo "tray menu: ok"
