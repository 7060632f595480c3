#!/usr/bin/env bash
# The install of a build: `cmake --install` puts trovix_server, trovix_probe, trovix_desktop and
# trovix_launcher side by side in <prefix>/bin, the application-menu entry (valid for
# desktop-file-validate) and its icon under <prefix>/share. Started from the menu entry (`gio
# launch`, as a desktop starts it; the prefix has a blank in its name), the installed launcher
# starts the installed server in a working folder of its own under XDG_DATA_HOME, and the server
# opens the installed desktop window.
# usage: install.sh <build folder>
set -euo pipefail
build=$1
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
trap stop_started EXIT

prefix="$work/install root"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install: $(cat "$work/install.log")"
for program in trovix_server trovix_probe trovix_desktop trovix_launcher; do
  [ -x "$prefix/bin/$program" ] || fail "no $program in $prefix/bin"
done
entry="$prefix/share/applications/trovix.desktop"
desktop-file-validate "$entry" || fail "invalid menu entry"
[ -s "$prefix/share/icons/hicolor/256x256/apps/trovix.png" ] || fail "no icon"
grep -qx 'Icon=trovix' "$entry" || fail "the entry names another icon"

export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
data=$XDG_DATA_HOME/trovix
write_server_config "$data"

start_display
start_session_bus
export WEBKIT_DISABLE_COMPOSITING_MODE=1
(cd / && gio launch "$entry") || fail "gio launch: status $?"
wait_for 60 port_open "$port" || fail "the installed server did not start in $data"
server=$(running_from "$prefix/bin/trovix_server" "$data")
[ -n "$server" ] || fail "the server does not run from the install"
track "$server"
[ -d "$data/db" ] || fail "the server keeps its database elsewhere"

opened() { [ -n "$(desktop_windows "$prefix/bin" "$data")" ]; }
wait_for 60 opened || fail "the installed desktop window did not open"
track $(desktop_windows "$prefix/bin" "$data" | cut -d' ' -f1)
echo "install: ok"
