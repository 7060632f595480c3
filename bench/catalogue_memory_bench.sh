#!/usr/bin/env bash
# Memory of large catalogue answers: a catalogue of RESOURCES resources (10,000), then BURST (60)
# connections that each ask POST /api/resource/dataList for the largest page the server gives
# (1,000 rows) and never read the answer, held for HOLD seconds, then closed. Prints the server's
# RSS idle (the reference), its peak during the burst, and RSS one minute after the burst, with
# the ratio after/idle; and what a page of 1,000,000,000 rows is answered.
# Then, for HOLD seconds each, many addresses ask pages of 1,000 rows and never read them: 12
# addresses 24 pages each, then 200 addresses one page each; meanwhile another address asks a
# catalogue page and /api/app/data in a loop.
# Then one resource gets a plot of 4 MB (as an imported NFO plot just under its bound is stored),
# so that the first catalogue page is 4 MB, and CONNECTIONS (256) connections from each of five
# addresses ask that page and never read it (1,280 pages), for HOLD seconds, with the same loop
# of another address beside them.
# For each of these attacks it prints that address's p50/p99 and refusals idle (the reference)
# and during the attack, how the unread pages were answered, and RSS idle, at its peak and AFTER
# seconds after the attackers closed.
#
#   bench/catalogue_memory_bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
bench_init "${1:-${BUILD_DIR:-build}}"
RESOURCES=${RESOURCES:-10000}
BURST=${BURST:-60}
HOLD=${HOLD:-10}
AFTER=${AFTER:-60}
CONNECTIONS=${CONNECTIONS:-256}

port=$(free_port)
start_trovix_with_catalogue "$bin" "$work/trovix" "$port" "$RESOURCES"
fb=$CATALOGUE_FB

rss_mib() { awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$TROVIX_PID/status"; }
page() {
  curl -s -X POST -H 'Content-Type: application/json' \
    -d "{\"page\":1,\"limit\":$1,\"fetchCount\":true,\"filesBasesId\":\"$fb\",\"searchData\":{}}" \
    "http://127.0.0.1:$port/api/resource/dataList"
}

# Warm up as a client would: a few pages of the usual size, then one of the largest.
for _ in 1 2 3; do page 32 >/dev/null; done
page 1000 >/dev/null
sleep 2
idle=$(rss_mib)
echo "page of 1,000,000,000 rows: $(page 1000000000 | head -c 160)"
echo "page of 1,000 rows: $(page 1000 | wc -c) bytes"

python3 - "$port" "$fb" "$BURST" "$HOLD" "$TROVIX_PID" >"$work/burst.txt" <<'PY'
import json, socket, sys, time
port, fb, burst, hold, pid = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
body = json.dumps({"page": 1, "limit": 1000, "fetchCount": True, "filesBasesId": fb, "searchData": {}}).encode()
head = ("POST /api/resource/dataList HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: %d\r\n\r\n" % len(body)).encode()
def rss():
    with open("/proc/%s/status" % pid) as f:
        return next(int(l.split()[1]) // 1024 for l in f if l.startswith("VmRSS"))
socks = []
for _ in range(burst):
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)  # the answers stay in the server
    s.sendall(head + body)
    socks.append(s)
peak, end = 0, time.time() + hold
while time.time() < end:
    peak = max(peak, rss())
    time.sleep(0.05)
for s in socks:
    s.close()
print(peak)
PY
peak=$(cat "$work/burst.txt")
sleep "$AFTER"
echo "server connections still open: $(ss -Htn state established "( sport = :$port )" | wc -l)"
after=$(rss_mib)
echo "RSS idle (reference): ${idle} MiB"
echo "RSS peak, $BURST unread pages of 1,000 rows: ${peak} MiB"
echo "RSS ${AFTER}s after the burst: ${after} MiB ($(awk -v a="$after" -v i="$idle" 'BEGIN {printf "%.2f", a / i}')x idle)"

# unread_attack LABEL CLIENT_ARGS...: one attack of unread pages beside another address's loop,
# then its report.
unread_attack() {
  local label=$1; shift
  sleep 2
  local idle after
  idle=$(rss_mib)
  python3 "$here/unread_answers_client.py" port="$port" fb="$fb" pid="$TROVIX_PID" hold="$HOLD" "$@" \
    >"$work/unread.json"
  sleep "$AFTER"
  after=$(rss_mib)
  echo "== $label"
  python3 - "$work/unread.json" "$idle" "$after" "$AFTER" <<'PY'
import json, sys
r = json.load(open(sys.argv[1])); idle, after, wait = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
for name, label in (("reference", "idle server (reference)"), ("attack", "during the attack      ")):
    s = r[name]
    print(f"127.0.0.7 {label}: {s['answered']}/{s['requests']} answered, {s['refused']} refused (503), "
          f"p50 {s['p50_ms']} ms, p99 {s['p99_ms']} ms")
print(f"unread pages: {r['unread']}")
print(f"RSS idle (reference): {idle} MiB; peak during the attack: {r['peak_rss_mib']} MiB; "
      f"{wait}s after: {after} MiB ({after / idle:.2f}x idle)")
PY
}

unread_attack "12 addresses x 24 unread pages of 1,000 rows" attackers=127.0.1.1+12 connections=24 limit=1000
unread_attack "200 addresses x 1 unread page of 1,000 rows" attackers=127.0.1.1+200 connections=1 limit=1000

# ---- 1,280 unread 4 MB pages from five addresses ----
page 32 | python3 -c 'import json, sys; print(json.load(sys.stdin)["data"]["dataList"][0]["id"])' >"$work/rid.txt"
set_large_plot "$work/trovix/db/trovix.db" "$(cat "$work/rid.txt")"
echo "page 1 with the 4 MB plot: $(page 32 | wc -c) bytes"
unread_attack "5 addresses x $CONNECTIONS unread 4 MB pages" attackers=127.0.0.2+5 connections="$CONNECTIONS"
