#!/usr/bin/env bash
# trovix_desktop's frame in a real X display with a window manager: a video the page shows
# fullscreen fills the whole screen, without the title bar over it, and the bar comes back when
# the page leaves fullscreen; a restored window is resized by a pointer drag from its right
# edge, from its top-left corner (which lies over the title bar) and from its top edge beside the
# title bar's buttons, while the buttons answer up to the window's top edge: a click 2 px below
# it on × closes the window.
# usage: window_frame.sh <trovix_desktop> [artifacts folder]
set -euo pipefail
desktop_bin=$1
artifacts=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/../support/headless.sh"
source "$here/bar_pixels.sh"
source "$here/site_window.sh"
trap stop_started EXIT

export HOME=$work/home
mkdir -p "$HOME"
start_display
start_window_manager
start_session_bus

# A 4:3 clip on a white page; a click of the user shows it fullscreen, the next one leaves.
site=$work/site
mkdir -p "$site"
# Longer than the test: a video that ends or loops would change what is drawn.
ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=5 -t 60 -c:v libvpx -threads 1 -b:v 200k \
  "$site/clip.webm"
cat >"$site/index.html" <<'HTML'
<!doctype html><title>video</title>
<body style="margin:0;background:#fff;height:100vh">
<video id="clip" src="clip.webm" autoplay muted style="width:320px;margin:100px"></video>
<script>
document.body.onclick = () => {
  if (document.fullscreenElement) document.exitFullscreen()
  else clip.requestFullscreen()
}
</script></body>
HTML
serve_site "$site"

# In WebKit's compositing mode, which draws a fullscreen video (other tests turn it off).
open_window
wait_for 30 grep -q 'GET /clip.webm' "$work/site.log" || fail "the page did not load"

in_state() { xprop -id "$wid" _NET_WM_STATE | grep -q "_NET_WM_STATE_$1"; }
geometry() { eval "$(xdotool getwindowgeometry --shell "$wid")"; }
wait_for 10 in_state MAXIMIZED_HORZ || fail "the window is not maximised"
geometry

rows_are() { [ "$row1 $row10 $row18 $row40" = "$*" ]; }
bar_over_page() { shoot && rows_are 1B1B1B 1B1B1B 1B1B1B FFFFFF; }
bar_fail() { fail "$1: the bar's rows are $row1 $row10 $row18, the page's $row40"; }
# Beside a 4:3 picture on the 16:10 screen the fullscreen video is black from the top row down.
video_alone() { shoot && rows_are 000000 000000 000000 000000; }
save_shot() {
  [ -z "$artifacts" ] || { mkdir -p "$artifacts" && cp "$work/shot.png" "$artifacts/$1"; }
}

wait_for 20 bar_over_page || bar_fail "at start"

click_at $((X + 400)) $((Y + 400))
wait_for 20 in_state FULLSCREEN || fail "the video did not go fullscreen"
geometry
wait_for 20 video_alone || fail "in fullscreen: the top rows are $row1 $row10 $row18 $row40"
save_shot fullscreen_video.png

click_at $((X + 400)) $((Y + 400))
left_fullscreen() { ! in_state FULLSCREEN && in_state MAXIMIZED_HORZ; }
wait_for 20 left_fullscreen || fail "the window did not leave fullscreen"
geometry
wait_for 20 bar_over_page || bar_fail "after fullscreen"

# Restored by its button (the middle one of the last 135 px of the bar).
click_at $((X + WIDTH - 45 - 22)) $((Y + 10))
restored() { ! in_state MAXIMIZED_HORZ; }
wait_for 20 restored || fail "the window was not restored"
size_is() { geometry && [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "$2" ]; }
wait_for 20 size_is 1280 800 || fail "the restored window is ${WIDTH}x$HEIGHT"

# drag FROM_X FROM_Y BY_X BY_Y WIDTH HEIGHT: a press at FROM, then the pointer goes to FROM+BY
# until the window has that size (the window manager follows the pointer from when it has taken
# the drag, so the move is repeated until then), and is let go there.
drag() {
  local from_x=$1 from_y=$2 to_x=$(($1 + $3)) to_y=$(($2 + $4)) width=$5 height=$6
  xdotool mousemove "$from_x" $((from_y + 1)) mousemove --sync "$from_x" "$from_y" mousedown 1
  follow() {
    xdotool mousemove $(((from_x + to_x) / 2)) $(((from_y + to_y) / 2)) mousemove "$to_x" "$to_y"
    size_is "$width" "$height"
  }
  wait_for 20 follow || fail "the drag from $from_x,$from_y left the window ${WIDTH}x$HEIGHT"
  xdotool mouseup 1
}
drag $((X + WIDTH - 2)) $((Y + HEIGHT / 2)) -300 0 980 800
drag $((X + 2)) $((Y + 2)) 150 100 830 700
# The top edge just left of the three 45 px buttons.
drag $((X + WIDTH - 135 - 20)) $((Y + 2)) 0 50 830 650
wait_for 20 bar_over_page || bar_fail "after the resize"
save_shot window_resized.png

# × takes its whole area, up to the top edge.
click_at $((X + WIDTH - 20)) $((Y + 2))
wait_for 20 exited "$desktop_pid" || fail "a click on the top of × did not close the window"
status=0
wait "$desktop_pid" || status=$?
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/desktop.err")"
echo "window frame: ok"
