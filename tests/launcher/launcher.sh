#!/usr/bin/env bash
# trovix_launcher where the build puts it: it starts trovix_server from its own folder with
# exactly "-t -o", in the launcher's working folder (whose config.yaml the server reads), and
# returns with status 0 while the server runs on; the server then opens trovix_desktop from the
# same folder. A launcher without the server beside it says "无法启动应用程序: …" and still ends
# with status 0.
# usage: launcher.sh <folder of the built programs>
set -euo pipefail
bin=$(realpath "$1")
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
trap stop_started EXIT

# A launcher alone in a folder.
mkdir -p "$work/alone" "$work/start-in"
cp "$bin/trovix_launcher" "$work/alone/"
out=$(cd "$work/start-in" && "$work/alone/trovix_launcher" ignored-argument) || fail "status $?"
[[ $out == 无法启动应用程序:\ * ]] || fail "unexpected output: $out"

start_display
start_session_bus
export WEBKIT_DISABLE_COMPOSITING_MODE=1
write_server_config "$work/start-in"

(cd "$work/start-in" && "$bin/trovix_launcher" --extra) || fail "status $?"
wait_for 60 port_open "$port" || fail "the server did not listen on the port of the start-in folder"
server=$(running_from "$bin/trovix_server" "$work/start-in")
[ -n "$server" ] || fail "no server from $bin runs in the start-in folder"
track "$server"
[ "$(arguments_of "$server")" = "$(printf -- '-t\n-o')" ] || fail "arguments: $(arguments_of "$server")"

opened() { [ -n "$(desktop_windows "$bin" "$work/start-in")" ]; }
wait_for 60 opened || fail "the server did not open trovix_desktop from $bin"
read -r desktop arguments <<<"$(desktop_windows "$bin" "$work/start-in")"
track "$desktop"
[ "$arguments" = "-url=http://127.0.0.1:$port" ] || fail "desktop arguments: $arguments"
echo "launcher: ok"
