#!/usr/bin/env bash
# trovix_launcher starts trovix_server from its own folder with exactly "-t -o", in the
# launcher's working folder, returns at once with status 0; without the server it says
# "无法启动应用程序: …" and still ends with status 0.
# usage: launcher.sh <trovix_launcher>
set -euo pipefail
launcher_bin=$1
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
trap stop_started EXIT

programs=$work/programs
mkdir -p "$programs" "$work/start-in"
cp "$launcher_bin" "$programs/trovix_launcher"

# Without a server beside it.
out=$(cd "$work/start-in" && "$programs/trovix_launcher" ignored-argument) || fail "status $?"
[[ $out == 无法启动应用程序:\ * ]] || fail "unexpected output: $out"

# With a stub server that records its arguments and working folder, then lingers until the
# test releases it (at most a minute): a launcher that waited for it would not return.
cat >"$programs/trovix_server" <<STUB
#!/bin/sh
printf '%s\n' "\$@" > "$work/args.tmp"
pwd > "$work/cwd.tmp"
mv "$work/args.tmp" "$work/args"; mv "$work/cwd.tmp" "$work/cwd"
for i in \$(seq 600); do [ -e "$work/release" ] && exit 0; sleep 0.1; done
STUB
chmod +x "$programs/trovix_server"
status=0
(cd "$work/start-in" && timeout 30 "$programs/trovix_launcher" --extra) || status=$?
[ "$status" != 124 ] || fail "the launcher waited for the server"
[ "$status" = 0 ] || fail "status $status"
wait_for 20 test -s "$work/cwd" || fail "the server was not started"
touch "$work/release"
[ "$(cat "$work/args")" = "$(printf -- '-t\n-o')" ] || fail "arguments: $(cat "$work/args")"
[ "$(cat "$work/cwd")" = "$work/start-in" ] || fail "working folder: $(cat "$work/cwd")"
echo "launcher: ok"
