#!/usr/bin/env bash
# The video caller from its download package: the package's four entries; the program needs no
# library beyond the C library and GLib/GIO, and no glibc version after 2.31, and it lists
# libpthread.so.0 where it takes functions at versions that glibc before 2.34 keeps there; the setup script registers the link scheme for this
# user (a temporary XDG home, the package in a folder whose name has a blank); a link opened
# through the desktop (`gio open`, and `xdg-open` in its generic mode) reaches the configured
# player as the repaired stream address; anything but a web address starts nothing (status 1);
# without a configured player the user's default application for video/mp4 is started through
# its own command line, and without one the program ends with status 1; the uninstall script
# removes the registration.
# usage: video_caller.sh <trovix_server>
set -euo pipefail
server_bin=$1
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
trap stop_started EXIT

# The package as the server serves it.
port=$(free_port)
mkdir -p "$work/run"
sed -e "s/@PORT@/$port/" "$(dirname "$0")/../support/server_config.yaml" >"$work/run/config.yaml"
(cd "$work/run" && exec "$server_bin") >"$work/server.out" 2>&1 &
track "$!"
server_outputs+=("$work/server.out")
wait_for 60 port_open "$port" || fail "the server did not listen: $(cat "$work/server.out")"
package=$work/video_caller.zip
curl -sf -o "$package" "http://127.0.0.1:$port/video_caller.zip" || fail "/video_caller.zip not served"

entries=$(unzip -Z1 "$package" | sort | tr '\n' ' ')
[ "$entries" = "config.json setup_trovix_video_caller.sh trovix_video_caller uninstall_trovix_video_caller.sh " ] ||
  fail "package entries: $entries"

pkg="$work/unpacked dir"
mkdir -p "$pkg"
unzip -q "$package" -d "$pkg"

allowed=" libc.so.6 libm.so.6 libpthread.so.0 ld-linux-x86-64.so.2 libglib-2.0.so.0 libgobject-2.0.so.0 libgio-2.0.so.0 "
needed=$(readelf -d "$pkg/trovix_video_caller" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf found no needed libraries"
for lib in $needed; do
  [[ $allowed == *" $lib "* ]] || fail "the packaged program needs $lib"
done
# Functions that glibc before 2.34 has only in libpthread.so.0, taken at such a version, need
# that library listed: GLib loads it today, but that is no promise.
in_libpthread=" pthread_once __pthread_key_create pthread_key_create pthread_key_delete pthread_getspecific pthread_setspecific pthread_create pthread_join pthread_detach "
old_pthread=$(objdump -T "$pkg/trovix_video_caller" | awk '$3 == "*UND*" { v = $(NF - 1); gsub(/[()]/, "", v); print v, $NF }' |
  while read -r version symbol; do
    [[ $in_libpthread == *" $symbol "* ]] || continue
    [ "$(printf '%s\n' "$version" GLIBC_2.34 | sort -V | head -n 1)" = GLIBC_2.34 ] || echo "$symbol@$version"
  done)
if [ -n "$old_pthread" ]; then
  [[ " $(echo $needed) " == *" libpthread.so.0 "* ]] ||
    fail "the packaged program takes $(echo $old_pthread) but does not list libpthread.so.0: $(echo $needed)"
fi
# It starts on glibc 2.31 and later: the versions the loader checks (the version references)
# name no later one.
versions=$(objdump -p "$pkg/trovix_video_caller" | sed -n 's/.* \(GLIBC_[0-9.]*\)$/\1/p' | sort -uV)
[ -n "$versions" ] || fail "objdump found no glibc versions"
newest=$(printf '%s\n' $versions GLIBC_2.31 | sort -V | tail -n 1)
[ "$newest" = GLIBC_2.31 ] ||
  fail "the packaged program needs $newest for: $(objdump -T "$pkg/trovix_video_caller" | grep -F "($newest)")"

start_display
start_session_bus
export HOME=$work/home XDG_DATA_HOME=$work/home/share XDG_CONFIG_HOME=$work/home/config
export XDG_DATA_DIRS=$work/none XDG_CONFIG_DIRS=$work/none
mkdir -p "$HOME"

# A player that records the arguments it was given.
cat >"$work/player" <<STUB
#!/bin/sh
printf '%s\n' \${TROVIX_MARK:+"\$TROVIX_MARK"} "\$@" > "$work/played.tmp" && mv "$work/played.tmp" "$work/played"
STUB
chmod +x "$work/player"

run_caller() { (cd "$work" && "$pkg/trovix_video_caller" "$@"); }

# No configured player and no default application.
status=0
out=$(run_caller 2>&1) || status=$?
[ "$status" = 1 ] || fail "without any player: status $status"
[[ $out == *无法获取默认播放器路径:* ]] || fail "without any player: $out"

# The default application for video/mp4, from the user's associations, started through its own
# command line (here one that starts `env`, as Flatpak entries start `flatpak`).
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
printf '[Desktop Entry]\nType=Application\nName=Stub\nExec=env TROVIX_MARK=entry %s --fs %%U\nMimeType=video/mp4;\n' \
  "$work/player" >"$XDG_DATA_HOME/applications/stub-player.desktop"
printf '[Default Applications]\nvideo/mp4=stub-player.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
run_caller 'trovixvideoplay://https//h.example/api/video/mp4/x/v.mp4' >"$work/out" ||
  fail "default player: status $?"
wait_for 10 test -s "$work/played" || fail "the default player was not started"
[ "$(cat "$work/played")" = "$(printf 'entry\n--fs\nhttps://h.example/api/video/mp4/x/v.mp4')" ] ||
  fail "default player got: $(cat "$work/played")"
grep -q "使用系统默认播放器: $(command -v env)" "$work/out" || fail "$(cat "$work/out")"
rm -f "$work/played"

# Registration, then a link opened as a browser would hand it over.
printf '{\n  "palyerPath": "%s"\n}\n' "$work/player" >"$pkg/config.json"
sh "$pkg/setup_trovix_video_caller.sh" >"$work/setup.out"
grep -q "协议注册完成！" "$work/setup.out" || fail "setup: $(cat "$work/setup.out")"
[ -f "$XDG_DATA_HOME/applications/trovix-video-caller.desktop" ] || fail "no desktop entry"
[ "$(xdg-mime query default x-scheme-handler/trovixvideoplay)" = trovix-video-caller.desktop ] ||
  fail "the scheme is not registered"
# gio open, and xdg-open in its generic mode (no known desktop), as browsers call them.
open_with_gio() { gio open "$1"; }
open_with_xdg() {
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    -u MATE_DESKTOP_SESSION_ID BROWSER=false xdg-open "$1"
}
for opener in open_with_gio open_with_xdg; do
  (cd "$work" && $opener "trovixvideoplay://http//127.0.0.1:1/api/video/mp4/$opener/v.mp4") ||
    fail "$opener: status $?"
  wait_for 20 test -s "$work/played" || fail "$opener: the configured player was not started"
  [ "$(cat "$work/played")" = "http://127.0.0.1:1/api/video/mp4/$opener/v.mp4" ] ||
    fail "$opener: player got: $(cat "$work/played")"
  rm -f "$work/played"
done

# Anything but a web address never reaches the player.
for link in 'trovixvideoplay://--fs' '"trovixvideoplay://file:///etc/passwd"' '--fs'; do
  status=0
  run_caller "$link" >/dev/null 2>&1 || status=$?
  [ "$status" = 1 ] || fail "$link: status $status"
done
sleep 1
[ ! -e "$work/played" ] || fail "a player was started for a link that is no web address"

# Without an argument: only the player line, status 0.
out=$(run_caller) || fail "without an argument: status $?"
[ "$out" = "使用自定义播放器路径: $work/player" ] || fail "without an argument: $out"

sh "$pkg/uninstall_trovix_video_caller.sh" >/dev/null
[ ! -e "$XDG_DATA_HOME/applications/trovix-video-caller.desktop" ] || fail "entry not removed"
[ -z "$(xdg-mime query default x-scheme-handler/trovixvideoplay)" ] || fail "scheme still registered"
echo "video caller: ok"
