# Helpers for the tests of the desktop programs, sourced by their scripts: a private X display
# (Xvfb), optionally a window manager, and cleanup of everything started, by process id.
# The sourcing script sets `work` (a temporary folder) first.

# The processes this test started, as "id:start time". Ids come round within seconds on a busy
# machine (32768 of them, thousands of processes a second while the suite runs), and bash frees the
# id of a child that ended at once: killing by id alone could stop another test's X server. The
# start time tells our process from a later one given the same id.
started=()
# Files that hold the output of a started trovix_server: a sanitizer report in one of them, once
# everything started has ended, fails the test and is shown.
server_outputs=()

# track PID...: the processes are stopped when the test ends (one that already ended is left).
track() {
  local pid
  for pid in "$@"; do started+=("$pid:$(start_time_of "$pid")"); done
}

# start_time_of PID: when the process started (clock ticks after boot); empty once it has ended.
start_time_of() {
  local stat fields
  read -r stat <"/proc/$1/stat" 2>/dev/null || return 0
  read -ra fields <<<"${stat##*) }"  # the fields after the program's name, which may hold spaces
  echo "${fields[19]}"
}

# stop_tracked PID [SIGNAL]: signals the process only while it is the one tracked under that id.
stop_tracked() {
  local entry
  for entry in "${started[@]}"; do
    [ "${entry%%:*}" = "$1" ] || continue
    if [ -n "${entry#*:}" ] && [ "$(start_time_of "$1")" = "${entry#*:}" ]; then
      kill "-${2:-TERM}" "$1" 2>/dev/null || true
    fi
    return 0
  done
}

stop_started() {
  local entry reported=0
  for entry in "${started[@]}"; do stop_tracked "${entry%%:*}"; done
  for entry in "${started[@]}"; do wait "${entry%%:*}" 2>/dev/null || true; done
  (no_sanitizer_report "${server_outputs[@]}") || reported=1
  rm -rf "$work"
  [ "$reported" = 0 ] || exit 1
}

# no_sanitizer_report FILE...: fails the test, showing the report, when a sanitizer
# (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer) wrote one in the files.
no_sanitizer_report() {
  local file found report=""
  for file in "$@"; do
    [ -f "$file" ] || continue
    found=$(sed -n '/ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:\|SUMMARY: AddressSanitizer\|SUMMARY: UndefinedBehaviorSanitizer/,$p' "$file")
    [ -z "$found" ] || report+="$file:"$'\n'"$found"$'\n'
  done
  [ -z "$report" ] || fail "a started trovix_server wrote a sanitizer report:"$'\n'"$report"
}

# Starts Xvfb on a free display and exports DISPLAY; the display's number is in "$work/display",
# its process in `display_pid`.
# Xvfb's own choice of a free number (-displayfd) races with the Xvfb of another test that is still
# ending on that number: the new server then listens where clients cannot reach it, or they reach
# the ending one. So each number is taken under a lock (flock) that the Xvfb itself holds until it
# has ended, and the display counts as ours once its lock file names our Xvfb and a client connects.
start_display() {
  local locks=/tmp/trovix-displays first=$((RANDOM % 800)) i n pid
  mkdir -p "$locks"
  for ((i = 0; i < 800; i++)); do
    n=$((100 + (first + i) % 800))
    flock -n -F "$locks/$n" Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp 2>"$work/xvfb.log" &
    pid=$!
    if wait_for 30 display_served_by "$n" "$pid" && kill -0 "$pid" 2>/dev/null; then
      track "$pid"
      display_pid=$pid
      echo "$n" >"$work/display"
      export DISPLAY=":$n"
      unset WAYLAND_DISPLAY
      return 0
    fi
    # the number is another's (its lock, or a server not started here): the next one
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "Xvfb did not start"
  cat "$work/xvfb.log"
  return 1
}

# display_served_by N PID: display :N is served by the Xvfb of PID; also true once that process
# has ended, to end the wait at once (the caller then finds it gone).
display_served_by() {
  kill -0 "$2" 2>/dev/null || return 0
  [ "$(tr -d ' ' <"/tmp/.X$1-lock" 2>/dev/null)" = "$2" ] && DISPLAY=":$1" xprop -root >/dev/null 2>&1
}

start_window_manager() {
  openbox >"$work/openbox.log" 2>&1 &
  track "$!"
  wait_for 30 wm_running || { echo "openbox did not start (display $DISPLAY)"; cat "$work/openbox.log" "$work/xvfb.log"; return 1; }
}

wm_running() {
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
}

# A private session bus for this test.
start_session_bus() {
  eval "$(dbus-launch --sh-syntax)"
  track "$DBUS_SESSION_BUS_PID"
}

# Debian's interpreter starts at once; a version manager's shim may take seconds.
PYTHON=$(command -v /usr/bin/python3 || command -v python3)

free_port() {
  "$PYTHON" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

port_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A pipe that nobody writes to: reading it with a time limit pauses the script without starting
# a process for each pause.
mkfifo "$work/pause"
exec {pause_fd}<>"$work/pause"

# wait_for SECONDS COMMAND...: runs the command every 0.05 s until it succeeds.
wait_for() {
  local limit=$1; shift
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    read -rt 0.05 -u "$pause_fd" || true
  done
}

# click_at X Y: a left click at that screen position, once the pointer stands there. xdotool's
# --sync waits until the pointer moves, and with a window manager running it waits about 16 s
# when the pointer already stands at the position: so the pointer first steps one pixel aside.
click_at() {
  xdotool mousemove "$1" "$(($2 + 1))" mousemove --sync "$1" "$2" click 1
}

# exited PID: the process has ended (for wait_for).
exited() {
  ! kill -0 "$1" 2>/dev/null
}

fail() {
  echo "FAIL: $*"
  exit 1
}

# running_from EXE CWD: the ids of the processes running the program file EXE in the working
# folder CWD (a test's own folder, so programs of other tests are never counted). One `find`
# reads the program links of all processes: a busy machine runs thousands of them.
running_from() {
  local exe cwd pattern link pid
  exe=$(realpath "$1") cwd=$(realpath "$2")
  pattern=${exe//\\/\\\\} pattern=${pattern//\*/\\*} pattern=${pattern//\?/\\?} pattern=${pattern//\[/\\[}
  for link in $(find /proc/[0-9]*/exe -maxdepth 0 -lname "$pattern" 2>/dev/null || true); do
    pid=${link#/proc/} pid=${pid%/exe}
    [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$cwd" ] && echo "$pid"
  done
  return 0
}

# The arguments of a process, one a line.
arguments_of() {
  tr '\0' '\n' <"/proc/$1/cmdline" | tail -n +2
}

# write_server_config DIR: a config.yaml for a server working in DIR, on a free loopback port
# (set in `port`).
write_server_config() {
  mkdir -p "$1"
  port=$(free_port)
  sed -e "s/@PORT@/$port/" "$(dirname "${BASH_SOURCE[0]}")/server_config.yaml" >"$1/config.yaml"
}

# desktop_windows BIN CWD: "pid arguments" of each trovix_desktop from folder BIN, working in
# CWD, that shows its window.
desktop_windows() {
  local pid
  for pid in $(running_from "$1/trovix_desktop" "$2"); do
    xdotool search --onlyvisible --pid "$pid" --name '^trovix_desktop$' >/dev/null &&
      echo "$pid $(arguments_of "$pid")"
  done
  return 0
}
