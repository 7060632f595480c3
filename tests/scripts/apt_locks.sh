#!/usr/bin/env bash
# The install script's wait for apt's locks, against real apt-get and a process holding the real
# lock files (as a boot-time unattended upgrade does): it says what holds them, waits while they
# are held, runs apt-get once they are free, and gives up with that message at its limit.
# Needs root (the lock files are root's); skipped otherwise.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "needs root: skipped"; exit 77; }
work=$(mktemp -d)
source "$(dirname "$0")/../support/headless.sh"
source "$(dirname "$0")/../../scripts/apt-locks.sh"
trap 'release_locks; rm -rf "$work"' EXIT

# Holds every apt and dpkg lock until release_locks makes the file "release".
holder=""
hold_locks() {
  python3 -c '
import fcntl, os, sys, time
held = [open(p, "a") for p in sys.argv[2:]]
for f in held: fcntl.lockf(f, fcntl.LOCK_EX)
print("held", flush=True)
while not os.path.exists(sys.argv[1]): time.sleep(0.05)
' "$work/release" "${apt_lock_files[@]}" > "$work/holder.out" &
  holder=$!
  wait_for 60 grep -q held "$work/holder.out" || fail "the locks were not taken"
}
release_locks() {
  [ -n "$holder" ] || return 0
  touch "$work/release"
  wait "$holder" || true
  holder=""
}

hold_locks

# At its limit the wait fails, naming the holder and its locks.
status=0
wait_for_apt_locks 1 2> "$work/limit.err" || status=$?
[ "$status" -eq 1 ] || fail "a wait at its limit ended with status $status"
grep -q "still held after 1 s" "$work/limit.err" || fail "no limit message: $(cat "$work/limit.err")"
grep -q "^  $holder python3 /var/lib/dpkg/lock-frontend$" "$work/limit.err" ||
  fail "the holder is not named: $(cat "$work/limit.err")"

# apt-get runs only once the locks are free, and succeeds.
apt_lock_deadline=$((SECONDS + 600))
(apt_get_when_free install -y -qq bash; echo "status $?" > "$work/apt.status") 2> "$work/apt.err" > /dev/null &
waiter=$!
wait_for 120 grep -q "^  $holder python3 /var/lib/apt/lists/lock$" "$work/apt.err" ||
  fail "no message naming the holder: $(cat "$work/apt.err")"
grep -q "waiting for another package run to end" "$work/apt.err" || fail "no waiting message: $(cat "$work/apt.err")"
[ ! -e "$work/apt.status" ] || fail "apt-get ran while the locks were held: $(cat "$work/apt.err")"
release_locks
wait "$waiter"
[ "$(cat "$work/apt.status")" = "status 0" ] || fail "apt-get after the wait: $(cat "$work/apt.err")"
! grep -q "Could not get lock" "$work/apt.err" || fail "apt-get met a held lock: $(cat "$work/apt.err")"
echo "apt lock wait: ok"
