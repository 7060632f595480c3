# The application indicator of a trovix_server in tray mode, read and clicked over the session
# bus (StatusNotifierItem and com.canonical.dbusmenu). Sourced after ../support/headless.sh;
# watch_menus runs once, after start_session_bus and before the first tray starts.

# Records, from the session bus, the menus that programs export (the dbusmenu LayoutUpdated
# signal names the exporting connection and the menu's object path) and the menu clicks the bus
# hands over (the dbusmenu Event calls). One recorder serves every tray a test starts, so finding
# a tray's menu costs no scan of the bus.
watch_menus() {
  dbus-monitor --session "type='signal',interface='com.canonical.dbusmenu',member='LayoutUpdated'" \
    "type='method_call',interface='com.canonical.dbusmenu',member='Event'" >"$work/menus" 2>&1 &
  track "$!"
  wait_for 10 grep -q NameLost "$work/menus" || fail "dbus-monitor did not start: $(cat "$work/menus")"
}

# The number of menu signals recorded so far: find_indicator looks at the later ones only.
menus_recorded() {
  grep -c '^signal ' "$work/menus" || true
}

# The number of menu clicks the bus has handed over so far.
clicks_recorded() {
  grep -c '^method call .* member=Event$' "$work/menus" || true
}
clicks_recorded_above() {
  [ "$(clicks_recorded)" -gt "$1" ]
}

# The process id of the connection named $1.
pid_of_connection() {
  local reply
  reply=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" 2>/dev/null) && echo "${reply##* }"
}

# indicator_found PID SKIP: finds, among the menu signals recorded after the first SKIP, the
# indicator menu exported by a connection of process PID; sets name (the connection's bus name)
# and item (the indicator's object path). Reads the record with shell builtins only: it runs
# between short pauses while a tray starts.
indicator_found() {
  local line lines n=0 checked=" "
  mapfile -t lines <"$work/menus"
  for line in "${lines[@]}"; do
    [[ $line == signal\ * ]] || continue
    ((++n > $2)) || continue
    [[ $line =~ \ sender=([^ ]+)\ .*\ path=(/org/ayatana/NotificationItem/[A-Za-z0-9_]+)/Menu\; ]] || continue
    [[ $checked == *" ${BASH_REMATCH[1]} "* ]] && continue
    checked+="${BASH_REMATCH[1]} "
    name=${BASH_REMATCH[1]} item=${BASH_REMATCH[2]}
    [ "$(pid_of_connection "$name")" = "$1" ] && return 0
  done
  return 1
}

# Reads the menu's layout into `layout`; succeeds once it holds the quit item.
menu_read() {
  layout=$(gdbus call --session --dest "$name" --object-path "$item/Menu" \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]') && [[ $layout == *"'label': <'退出'>"* ]]
}

# find_indicator PID [SKIP]: waits for the process's indicator and its menu, looking at the menu
# signals after the first SKIP (0 by default); sets name (the bus name), item (the object path)
# and layout.
find_indicator() {
  wait_for 60 indicator_found "$1" "${2:-0}" || fail "no application indicator exported"
  wait_for 30 menu_read || fail "no menu exported"
}

item_id() {
  local pattern="\\(([0-9]+), \\{[^}]*'label': <'$1'>"
  [[ $layout =~ $pattern ]] && echo "${BASH_REMATCH[1]}"
}

# click LABEL [--no-wait]: the menu item's "clicked" event, as a tray host sends it; returns once
# the menu has taken it, or with --no-wait once the event has left (clicks_recorded tells when
# the bus has handed it over).
click() {
  local wait=--print-reply=literal
  [ "${2:-}" = --no-wait ] && wait=--type=method_call
  dbus-send --session "$wait" --dest="$name" "$item/Menu" \
    com.canonical.dbusmenu.Event "int32:$(item_id "$1")" string:clicked variant:int32:0 uint32:0 >/dev/null
}
