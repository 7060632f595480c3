#!/usr/bin/env bash
# Admin login inside trovix_desktop, against the real server with admin login on: the user
# clicks "登录", types the password, and the admin cookie the server sets is kept (the client is
# the window's own page, so the cookie is first-party); then the settings button opens the
# settings, whose admin request (GET /api/app/getConfig) is answered 200, and no admin request
# is refused.
# usage: admin_login.sh <folder of the built programs>
set -euo pipefail
bin=$(realpath "$1")
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
trap stop_started EXIT

export HOME=$work/home
mkdir -p "$HOME"
start_display
start_window_manager
start_session_bus

write_server_config "$work/run"
sed -i -e 's/isAdminLogin: false/isAdminLogin: true/' -e 's/adminPassword: ""/adminPassword: "pw-密码 1"/' \
  -e 's/Env: release/Env: debug/' "$work/run/config.yaml"
(cd "$work/run" && exec "$bin/trovix_server") >"$work/server.out" 2>&1 &
track "$!"
server_outputs+=("$work/server.out")
wait_for 60 port_open "$port" || fail "the server did not listen: $(cat "$work/server.out")"

WEBKIT_DISABLE_COMPOSITING_MODE=1 "$bin/trovix_desktop" "-url=http://127.0.0.1:$port/" \
  >"$work/desktop.out" 2>&1 &
track "$!"
wait_for 30 xdotool search --onlyvisible --name '^trovix_desktop$' || fail "no window"
wid=$(xdotool search --onlyvisible --name '^trovix_desktop$' | head -n 1)
maximised() { xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
wait_for 10 maximised || fail "the window is not maximised"
wait_for 60 grep -q '"/api/resource/dataList"' "$work/server.out" || fail "the main view did not load"
eval "$(xdotool getwindowgeometry --shell "$wid")"
# "登录" and, once logged in, the settings button are the last item of the client's header.
header_end() { click_at $((X + WIDTH - 31)) $((Y + 47)); }

header_end
wait_for 30 grep -q 'AdminLoginView' "$work/server.out" || fail "the login page did not open"
# The login box is centred in the page below the 20 px title bar; its password field sits 18 px
# above the centre. The page may still be rendering when its script has arrived, so the user's
# attempt (click the field, type, Enter) is repeated until the login request comes: keys typed
# before the field exists reach no field, and an empty field sends nothing.
logins() { grep -c 'POST .*"/api/login/admin"' "$work/server.out" || true; }
more_logins_than() { [ "$(logins)" -gt "$1" ]; }
type_password() {
  local before
  before=$(logins)
  click_at $((X + WIDTH / 2)) $((Y + 20 + (HEIGHT - 20) / 2 - 18))
  xdotool key ctrl+a
  xdotool type --delay 50 'pw-密码 1'
  xdotool key Return
  wait_for 5 more_logins_than "$before"
}
wait_for 60 type_password || fail "no login request"

# Then the settings button, which the header shows once logged in. The user's attempt (a click
# on it) is given time to take effect before the next one: a click on the opened settings would
# close them again. Should the settings not come, the login page is still there (xdotool can
# mistype the password's CJK characters on a loaded X server, answered "wrong password"), so the
# password is typed again; on the main view that click and typing land on nothing.
asked_config() { grep -q '"/api/app/getConfig"' "$work/server.out"; }
open_settings() {
  asked_config && return 0
  local click
  for click in 1 2 3; do
    header_end
    wait_for 5 asked_config && return 0
  done
  type_password
  return 1
}
wait_for 90 open_settings || fail "the settings did not ask for the configuration: $(grep -E "login|getConfig|AdminLogin" "$work/server.out" | tail -n 8)"
grep '"/api/app/getConfig"' "$work/server.out" | grep -q '| 200 |' ||
  fail "the settings were refused: $(grep getConfig "$work/server.out")"
grep -E '\| 401 \|' "$work/server.out" && fail "a request was refused"
echo "admin login: ok"
