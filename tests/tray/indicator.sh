# The application indicator of a trovix_server in tray mode, read and clicked over the session
# bus (StatusNotifierItem and com.canonical.dbusmenu). Sourced after ../support/headless.sh.

# The bus names of the connections of process $1.
bus_names_of() {
  local name
  for name in $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.ListNames | grep -o "':1\.[0-9]*'" | tr -d "'"); do
    if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null |
        grep -q "uint32 $1,"; then
      echo "$name"
    fi
  done
}

# The connection of process $1 that exports the indicator, and the indicator's object path.
indicator_of() {
  local candidate path
  for candidate in $(bus_names_of "$1"); do
    path=$(gdbus introspect --session --dest "$candidate" --object-path / --recurse 2>/dev/null |
      grep -o '/org/ayatana/NotificationItem/[A-Za-z0-9_]\+' | head -n 1)
    [ -n "$path" ] && echo "$candidate $path" && return 0
  done
  return 1
}

menu_layout() {
  gdbus call --session --dest "$name" --object-path "$item/Menu" \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' | grep "'label': <'退出'>"
}

# find_indicator PID: waits for the process's indicator and its menu; sets name (the bus name),
# item (the object path) and layout.
find_indicator() {
  wait_for 60 indicator_of "$1" || fail "no application indicator exported"
  read -r name item <<<"$(indicator_of "$1")"
  wait_for 30 menu_layout || fail "no menu exported"
  layout=$(menu_layout)
}

item_id() {
  grep -o "([0-9]*, {[^}]*'label': <'$1'>" <<<"$layout" | grep -o '^([0-9]*' | tr -d '('
}

click() {
  gdbus call --session --dest "$name" --object-path "$item/Menu" \
    --method com.canonical.dbusmenu.Event "$(item_id "$1")" clicked '<0>' 0 >/dev/null
}
