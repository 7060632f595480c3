# Waiting for the package-manager locks, sourced by install-deps.sh. A machine that has just
# booted often runs an apt job of its own (unattended upgrades, another install); apt-get fails
# at once while that holds its locks, so the install waits for them first.

apt_lock_files=(
  /var/lib/dpkg/lock-frontend
  /var/lib/dpkg/lock
  /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock
)

# Prints "PID COMMAND PATH" for each of the lock files above that a process holds.
apt_lock_holders() {
  local pid path
  lslocks --noheadings --raw --output PID,PATH 2>/dev/null | while read -r pid path; do
    for lock in "${apt_lock_files[@]}"; do
      if [ "$path" = "$lock" ]; then
        echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null || echo '?') $path"
      fi
    done
  done
}

# Waits until no process holds an apt or dpkg lock, saying what holds them (again every minute);
# fails after $1 seconds with that message.
wait_for_apt_locks() {
  local limit=$1 start=$SECONDS said=-60 holders
  while holders=$(apt_lock_holders) && [ -n "$holders" ]; do
    if [ $((SECONDS - start)) -ge "$limit" ]; then
      echo "install-deps: the package locks are still held after ${limit} s by:" >&2
      echo "$holders" | sed 's/^/  /' >&2
      return 1
    fi
    if [ $((SECONDS - said)) -ge 60 ]; then
      echo "install-deps: waiting for another package run to end (up to ${limit} s):" >&2
      echo "$holders" | sed 's/^/  /' >&2
      said=$SECONDS
    fi
    sleep 1
  done
}

# Runs apt-get (through $SUDO when set) with its arguments once the locks are free; a run that
# still loses the race for a lock to another package run waits again. Gives up when
# $apt_lock_deadline (a $SECONDS value) has passed.
apt_get_when_free() {
  local status err
  err=$(mktemp)
  while true; do
    wait_for_apt_locks $((apt_lock_deadline - SECONDS)) || { rm -f "$err"; return 1; }
    status=0
    ${SUDO:-} apt-get -o DPkg::Lock::Timeout=$((apt_lock_deadline - SECONDS)) "$@" 2>"$err" || status=$?
    cat "$err" >&2
    if [ "$status" -eq 0 ] || [ "$SECONDS" -ge "$apt_lock_deadline" ] ||
       ! grep -qE "Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock" "$err"; then
      rm -f "$err"
      return "$status"
    fi
    sleep 2
  done
}
