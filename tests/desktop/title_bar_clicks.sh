#!/usr/bin/env bash
# Clicks on trovix_desktop's own title bar under a window manager (openbox or xfwm4): a double
# click toggles maximise, restoring the size the window had before (1280x800), and the maximise
# button then agrees with the state the double click left; a press that moves with the button held
# moves the window, without changing its size.
# usage: title_bar_clicks.sh <trovix_desktop> <openbox|xfwm4> [artifacts folder]
set -euo pipefail
desktop_bin=$1
wm=$2
artifacts=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/../support/headless.sh"
source "$here/site_window.sh"
trap stop_started EXIT

# A double click is two presses within the double-click time: a long one, so that a busy machine
# that delivers the second press late still makes a double click. Each double click is made at
# another place of the bar, so that two in a row never count as a triple click.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-double-click-time=5000\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"

start_display
case $wm in
  openbox) start_window_manager ;;
  xfwm4)
    xfwm4 --compositor=off --sm-client-disable >"$work/xfwm4.log" 2>&1 &
    track "$!"
    wait_for 60 wm_running || fail "xfwm4 did not start: $(cat "$work/xfwm4.log")"
    ;;
  *) fail "unknown window manager $wm" ;;
esac
start_session_bus

echo '<!doctype html><body style="background:#fff">' >"$work/index.html"
serve_site "$work"
export WEBKIT_DISABLE_COMPOSITING_MODE=1
open_window

maximised() { xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
geometry() { eval "$(xdotool getwindowgeometry --shell "$wid")"; }
size_is() { geometry && [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "$2" ]; }
restored_to() { ! maximised && size_is "$@"; }
full_screen() { maximised && size_is 1600 1000; }
wait_for 20 full_screen || fail "at start: not maximised over the screen ($(xprop -id "$wid" _NET_WM_STATE), ${WIDTH}x$HEIGHT)"
save_shot() {
  [ -z "$artifacts" ] || { mkdir -p "$artifacts" && import -window root "$artifacts/title_bar_${wm}_$1.png"; }
}

# double_click DX: a double click on the bar, DX px right of the window's left edge.
double_click() {
  geometry
  xdotool mousemove $((X + $1)) $((Y + 11)) mousemove --sync $((X + $1)) $((Y + 10)) click --repeat 2 --delay 100 1
}

double_click 300
wait_for 20 restored_to 1280 800 ||
  fail "a double click from maximised left $(xprop -id "$wid" _NET_WM_STATE), ${WIDTH}x$HEIGHT"
save_shot restored

# The maximise button (the middle one of the last 135 px of the bar) maximises.
geometry
click_at $((X + WIDTH - 45 - 22)) $((Y + 10))
wait_for 20 full_screen || fail "the button did not maximise: ${WIDTH}x$HEIGHT"

double_click 400
wait_for 20 restored_to 1280 800 || fail "the second double click left ${WIDTH}x$HEIGHT"
double_click 500
wait_for 20 full_screen || fail "a double click did not maximise: ${WIDTH}x$HEIGHT"
double_click 600
wait_for 20 restored_to 1280 800 || fail "the last double click left ${WIDTH}x$HEIGHT"

# A press that moves: the window follows the pointer (the window manager follows it from when it
# has taken the move, so the pointer's move is repeated until then) and keeps its size.
geometry
from_x=$((X + 700)) from_y=$((Y + 10)) start_x=$X start_y=$Y
xdotool mousemove "$from_x" $((from_y + 1)) mousemove --sync "$from_x" "$from_y" mousedown 1
moved() {
  xdotool mousemove $((from_x + 60)) $((from_y + 40)) mousemove $((from_x + 120)) $((from_y + 80))
  geometry && [ "$X" -ge $((start_x + 60)) ] && [ "$Y" -ge $((start_y + 40)) ]
}
wait_for 20 moved || fail "the drag left the window at $X,$Y (from $start_x,$start_y)"
xdotool mouseup 1
size_is 1280 800 || fail "the move changed the size to ${WIDTH}x$HEIGHT"
maximised && fail "the move maximised the window"
echo "title bar clicks under $wm: ok"
