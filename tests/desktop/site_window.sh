# Sourced by the window tests after ../support/headless.sh: a test site (site.py) and trovix_desktop
# ($desktop_bin) showing it.

# serve_site FOLDER: serves FOLDER on a free port (set in `port`), logging to $work/site.log.
serve_site() {
  port=$(free_port)
  (cd "$1" && exec "$PYTHON" "$(dirname "${BASH_SOURCE[0]}")/site.py" "$port") 2>"$work/site.log" &
  track "$!"
  wait_for 30 port_open "$port" || fail "the test site did not start"
}

# open_window: the window on the site, its output in $work/desktop.out and .err; sets desktop_pid
# and wid (its X window) once it shows, titled "trovix_desktop".
open_window() {
  "$desktop_bin" "-url=http://127.0.0.1:$port/" >"$work/desktop.out" 2>"$work/desktop.err" &
  desktop_pid=$!
  track "$desktop_pid"
  wait_for 30 xdotool search --onlyvisible --name '^trovix_desktop$' || fail "no window titled trovix_desktop"
  wid=$(xdotool search --onlyvisible --name '^trovix_desktop$' | head -n 1)
}
