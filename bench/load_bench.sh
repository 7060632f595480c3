#!/usr/bin/env bash
# The server under load and under hostile clients at once:
#   reference: 200 kept-alive connections from 127.0.0.1 mixing catalogue reads and resource
#              writes, alone (REF_SECONDS);
#   hostile:   the same load for LOAD_SECONDS beside 500 idle and 100 slow-header connections
#              from another address (the machine's LAN address, or 127.0.0.2);
#   kill -9:   writes from 50 connections, the server killed in the middle of them, then the
#              database's integrity check and how many acknowledged resources it still holds.
# Prints errors and latency of the well-behaved clients in both runs (and their ratio), the
# server's RSS over the hostile run, and the integrity figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
bin=$(cd "$here/.." && realpath "$build/bin/trovix_server")
. "$here/lib.sh"
REF_SECONDS=${REF_SECONDS:-20}
LOAD_SECONDS=${LOAD_SECONDS:-60}
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d)
cleanup() {
  [ -n "${TROVIX_PID:-}" ] && kill -9 "$TROVIX_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The hostile clients come from an address other than 127.0.0.1.
hostile=$(ip -4 -o addr show scope global 2>/dev/null | awk '{split($4, a, "/"); print a[1]; exit}')
hostile=${hostile:-127.0.0.2}

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
api="http://127.0.0.1:$port/api"
post() { curl -s -X POST -H 'Content-Type: application/json' --data "$2" "$api$1"; }
pb=$(post /performerBases/create '{"name":"load pb"}' | python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["id"])')
fb=$(post /filesBases/create "{\"name\":\"load fb\",\"mainPerformerBasesId\":\"$pb\"}" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["id"])')
acked="$work/acked.txt"
: >"$acked"

run_client() { python3 "$here/load_client.py" port="$port" fb="$fb" acked="$acked" "$@"; }
field() { python3 -c "import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])" "$1" "$2"; }
rss_mib() { awk '/VmRSS/ {printf "%d", $2 / 1024}' "/proc/$TROVIX_PID/status"; }

echo "reference: 200 connections, ${REF_SECONDS}s, no hostile clients"
ref=$(run_client conns=200 duration="$REF_SECONDS")
echo "  $ref"

echo "hostile: 200 connections, ${LOAD_SECONDS}s, beside 500 idle + 100 slow-header connections from $hostile"
run_client conns=200 duration="$LOAD_SECONDS" idle=500 slow=100 hostile="$hostile" >"$work/load.json" &
client=$!
rss=()
for _ in $(seq 1 "$LOAD_SECONDS"); do
  sleep 1
  rss+=("$(rss_mib)")
done
wait "$client"
load=$(cat "$work/load.json")
echo "  $load"
echo "  RSS MiB, one sample a second: first ${rss[0]}, after 10 s ${rss[9]}, max $(printf '%s\n' "${rss[@]}" | sort -n | tail -1), last ${rss[-1]}"
echo "  p99 hostile/reference = $(python3 -c "print(round($(field "$load" p99_ms)/$(field "$ref" p99_ms), 2))")"
echo "  well-behaved errors: reference $(field "$ref" errors), hostile $(field "$load" errors)"

echo "kill -9 during writes"
run_client conns=50 duration=10 write_every=1 >"$work/kill.json" &
client=$!
sleep 4
before_kill=$(wc -l <"$acked")
kill -9 "$TROVIX_PID"
wait "$TROVIX_PID" 2>/dev/null || true
TROVIX_PID=""
wait "$client" || true
db="$work/trovix/db/trovix.db"
integrity=$(sqlite3 "$db" 'PRAGMA integrity_check;')
table=$(sqlite3 "$db" .tables | tr -s ' ' '\n' | grep -ix resources | head -1)
acked_total=$(sort -u "$acked" | wc -l)
sort -u "$acked" | awk '{print "INSERT INTO acked VALUES(\x27" $0 "\x27);"}' >"$work/acked.sql"
found=$(sqlite3 "$db" "CREATE TEMP TABLE acked(id TEXT PRIMARY KEY);" ".read $work/acked.sql" \
  "SELECT count(*) FROM acked JOIN \"$table\" USING (id);")
echo "  acknowledged writes: $acked_total ($before_kill before the kill), found in the database: $found, lost: $((acked_total - found))"
echo "  integrity_check: $integrity"
