#!/usr/bin/env bash
# trovix_desktop in a real X display with a window manager, on a test site: it shows the address
# it is given at top level, is titled "trovix_desktop" and maximised, draws its 20 px title bar
# in #1b1b1b above the page and gives the page no native bridge. Links the page follows to
# another scheme (the client's cloud play) or to another site, and the new windows it opens, reach
# the desktop's handler for them while the page and the bar stay (a frame of another site shows
# inside the page); cloud play without a handler for its scheme makes the window say, in a dialog
# of its own, that the caller is not installed, with a link that downloads it; a response the page cannot show and one sent as an attachment land in the
# user's XDG download folder (under a free name, never outside it) with a notification naming the
# file; one cut short (the connection closes before the announced length) fails and leaves no
# file. × ends the program with status 0.
# usage: desktop_window.sh <trovix_desktop> [artifacts folder]
set -euo pipefail
desktop_bin=$1
artifacts=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/../support/headless.sh"
source "$here/bar_pixels.sh"
source "$here/site_window.sh"
trap stop_started EXIT

# A private XDG home: a download folder, and a stub handler of web links (and later of
# trovixvideoplay links).
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/share
downloads=$HOME/downloads
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$downloads"
echo 'XDG_DOWNLOAD_DIR="$HOME/downloads"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
echo taken >"$downloads/video_caller.zip"
cat >"$work/handler" <<STUB
#!/bin/sh
printf '%s\n' "\$@" > "$work/handler.tmp" && mv "$work/handler.tmp" "$work/handler.calls"
STUB
chmod +x "$work/handler"
# handle_schemes SCHEME...: the stub is the desktop's handler of these schemes' links.
handle_schemes() {
  printf '[Desktop Entry]\nType=Application\nName=Handler\nExec=%s %%u\nMimeType=%s\n' "$work/handler" \
    "$(printf 'x-scheme-handler/%s;' "$@")" >"$XDG_DATA_HOME/applications/stub-handler.desktop"
  printf '[Default Applications]\n%s\n' "$(printf 'x-scheme-handler/%s=stub-handler.desktop\n' "$@")" \
    >"$XDG_CONFIG_HOME/mimeapps.list"
}
handle_schemes http https

start_display
start_window_manager
start_session_bus
dbus-monitor --session "interface='org.freedesktop.Notifications',member='Notify'" \
  >"$work/notifications" 2>&1 &
track "$!"
wait_for 10 grep -q NameLost "$work/notifications" || fail "dbus-monitor did not start"

# The site's page tries to reach a native bridge; the user's clicks follow a cloud-play link
# (twice: before and after its handler is installed), a link to another site (the same server under another name), open a new window of the page's own
# site, then three downloads; a last click shows that the page is still there.
site=$work/site
mkdir -p "$site/files"
head -c 3000 /dev/urandom >"$site/files/payload.bin"
echo "a note" >"$site/files/note.txt"
echo "<script>fetch('/frame-shown')</script>" >"$site/frame.html"
cat >"$site/index.html" <<'HTML'
<!doctype html><title>site</title><body style="background:#fff">
<script>
// Each click of the user follows the next link, as the client's buttons do.
const links = [
  'trovixvideoplay://http//127.0.0.1:1/api/video/mp4/abc/v.mp4',
  'trovixvideoplay://http//127.0.0.1:1/api/video/mp4/abc/v.mp4',
  `http://localhost:${location.port}/elsewhere`,
  { open: '/opened' },
  '/video_caller.zip',
  '/files/note.txt',
  '/short.zip',
]
document.body.style.height = '100vh'
document.body.onclick = () => {
  const link = links.shift()
  if (link?.open) window.open(link.open)
  else if (link) window.top.location.href = link
  else fetch('/alive')
}
// A frame of another site, in a corner.
const frame = document.createElement('iframe')
frame.src = `http://localhost:${location.port}/frame.html`
frame.style = 'position:fixed;right:0;bottom:0;border:0'
document.body.append(frame)
let reached = 'no'
try {
  window.webkit.messageHandlers.trovix.postMessage({ id: 1, call: 'Quit' })
  reached = 'yes'
} catch (e) {}
fetch('/bridge-' + (reached === 'yes' ? 'reached' : 'unreachable'))
</script></body>
HTML
serve_site "$site"
export WEBKIT_DISABLE_COMPOSITING_MODE=1
open_window
wait_for 30 grep -q '"GET / HTTP' "$work/site.log" || fail "the window did not load the address"
wait_for 15 grep -q 'GET /bridge-' "$work/site.log" || fail "the page did not report"
grep -q 'GET /bridge-unreachable' "$work/site.log" || fail "the page reached a native bridge"
wait_for 15 grep -q 'GET /frame-shown' "$work/site.log" || fail "the frame of another site was not shown"
kill -0 "$desktop_pid" || fail "the window ended"
icon=$(xprop -id "$wid" -len 16 -f _NET_WM_ICON 32c '=$0,$1\n' _NET_WM_ICON)
[ "$icon" = "_NET_WM_ICON(CARDINAL)=256,256" ] || fail "the window's icon: $icon"

maximised() {
  xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT &&
    xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ
}
wait_for 10 maximised || fail "the window is not maximised: $(xprop -id "$wid" _NET_WM_STATE)"

# The title bar: the top 20 rows are #1b1b1b away from the title text and the buttons; the page
# is below it.
eval "$(xdotool getwindowgeometry --shell "$wid")"
bar_drawn() { shoot && [ "$row10" = 1B1B1B ] && [ "$row40" = FFFFFF ]; }
check_bar() {
  wait_for 20 bar_drawn || fail "$1: the bar's pixel is $row10, the page's $row40"
  [ "$row1" = 1B1B1B ] || fail "$1: row 1 of the bar is $row1"
  [ "$row18" = 1B1B1B ] || fail "$1: row 18 of the bar is $row18"
}
check_bar "at start"
[ -n "$artifacts" ] && mkdir -p "$artifacts" && cp "$work/shot.png" "$artifacts/desktop_window.png"

click_page() { click_at $((X + 200)) $((Y + 200)); }

# Cloud play without its handler: the window says that the caller is missing, in a dialog over
# it; the page and the bar stay.
cloud_link="trovixvideoplay://http//127.0.0.1:1/api/video/mp4/abc/v.mp4"
click_page
dialog_shown() { xdotool search --onlyvisible --name '^云播插件未安装$'; }
wait_for 30 dialog_shown || fail "no dialog for the missing caller: $(cat "$work/desktop.err")"
dialog=$(dialog_shown | head -n 1)
xprop -id "$dialog" WM_TRANSIENT_FOR | grep -q "window id # $(printf '0x%x' "$wid")" ||
  fail "the dialog does not belong to the window: $(xprop -id "$dialog" WM_TRANSIENT_FOR)"
grep -qF "无法打开链接: $cloud_link" "$work/desktop.err" || fail "no error line: $(cat "$work/desktop.err")"
[ ! -e "$work/handler.calls" ] || fail "a handler was called: $(cat "$work/handler.calls")"
# The dialog itself offers the caller's download (the page's prompt may have been turned off): a
# click on its link, the one text in the link colour, saves it.
link_drawn() {
  import -window "$dialog" "$work/dialog.png" &&
    read -r link_x link_y < <(convert "$work/dialog.png" -depth 8 txt:- |
      awk -F'[,:() ]+' 'NR > 1 && $5 > 150 && $3 < 120 && $5 - $3 > 80 { print $1, $2; exit }') &&
    [ -n "$link_y" ]
}
wait_for 20 link_drawn || fail "the dialog shows no link"
[ -n "$artifacts" ] && mkdir -p "$artifacts" && cp "$work/dialog.png" "$artifacts/caller_missing_dialog.png"
# Where the dialog's own window is (xdotool counts the window manager's frame in).
dialog_x=$(xwininfo -id "$dialog" | awk '/Absolute upper-left X/ { print $NF }')
dialog_y=$(xwininfo -id "$dialog" | awk '/Absolute upper-left Y/ { print $NF }')
click_at $((dialog_x + link_x)) $((dialog_y + link_y))
offered="$downloads/video_caller (1).zip"
wait_for 30 cmp -s "$site/files/payload.bin" "$offered" ||
  fail "the dialog's link saved nothing: $(ls -A "$downloads"; grep zip "$work/site.log")"
xdotool windowactivate --sync "$dialog" key Escape
wait_for 30 eval '! dialog_shown' || fail "Escape did not close the dialog"
handle_schemes trovixvideoplay http https

# Cloud play, another site, and a new window: each link reaches the desktop's handler; the page and
# the bar stay.
handed_over() { [ "$(cat "$work/handler.calls" 2>/dev/null)" = "$1" ]; }
for link in "trovixvideoplay://http//127.0.0.1:1/api/video/mp4/abc/v.mp4" \
  "http://localhost:$port/elsewhere" "http://127.0.0.1:$port/opened"; do
  click_page
  wait_for 30 handed_over "$link" ||
    fail "$link did not reach the desktop's handler: $(cat "$work/handler.calls" 2>/dev/null)"
done
check_bar "after the links"

# A response the page cannot show, under a free name.
click_page
saved="$downloads/video_caller (2).zip"
wait_for 30 cmp -s "$site/files/payload.bin" "$saved" || fail "not saved: $(ls -A "$downloads")"
[ "$(cat "$downloads/video_caller.zip")" = taken ] || fail "an existing file was overwritten"
wait_for 30 grep -q 'string "video_caller (2).zip' "$work/notifications" || fail "no notification: $(cat "$work/notifications")"
grep -q 'string "下载完成"' "$work/notifications" || fail "notification: $(cat "$work/notifications")"

# An attachment the page could show, whose suggested name points outside the folder.
click_page
wait_for 30 cmp -s "$site/files/note.txt" "$downloads/note.txt" || fail "attachment not saved: $(ls -A "$downloads"; cat "$work/site.log" "$work/desktop.err")"
[ ! -e "$HOME/note.txt" ] || fail "the attachment was saved outside the download folder"
wait_for 30 grep -q 'string "note.txt' "$work/notifications" || fail "no notification for the attachment"

# A download cut short (the connection closes normally before the announced length) fails and
# leaves no file.
click_page
wait_for 30 grep -q 'string "short.zip' "$work/notifications" ||
  fail "no notification for the short download"
grep -B1 'string "short.zip' "$work/notifications" | grep -q 'string "下载失败"' ||
  fail "the short download: $(grep -B1 'string "short.zip' "$work/notifications")"
[ -z "$(find "$downloads" -name 'short*')" ] || fail "the short download left: $(ls -A "$downloads")"

click_page
wait_for 30 grep -q 'GET /alive' "$work/site.log" || fail "the page was replaced"
check_bar "after the downloads"

# × is the last 45 px of the bar.
click_at $((X + WIDTH - 20)) $((Y + 10))
wait_for 30 exited "$desktop_pid" || fail "× did not end the program"
status=0
wait "$desktop_pid" || status=$?
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/desktop.err")"
echo "desktop window: ok"
