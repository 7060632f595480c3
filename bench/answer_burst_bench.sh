#!/usr/bin/env bash
# Bursts of unread answers: each attacking address sends all its requests at once on connections
# that never read (4 KiB receive window), and every RENEW seconds (40, before the server's 60 s
# write limit would close them) closes them and sends the burst again, for HOLD seconds (100).
# Meanwhile another address (127.0.0.7) and the server machine (127.0.0.1) each loop over a
# catalogue page and /api/app/data.
#   1. 17 addresses x 24 requests for the catalogue page of 1,000 rows (of RESOURCES, 10,000);
#   2. one resource gets a plot of 4 MB, so that the first catalogue page is 4 MB: 6 addresses x 23
#      requests for it.
# For each it prints the other address's and the machine's share of 200 answers and p50/p99 (idle
# reference and during the bursts), how the burst requests were answered, and RSS idle and at its
# peak against the documented bound (idle plus twice the 256 MiB answer budget).
#
#   bench/answer_burst_bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
bench_init "${1:-${BUILD_DIR:-build}}"
RESOURCES=${RESOURCES:-10000}
HOLD=${HOLD:-100}
RENEW=${RENEW:-40}
BUDGET_MIB=256

port=$(free_port)
start_trovix_with_catalogue "$bin" "$work/trovix" "$port" "$RESOURCES"
fb=$CATALOGUE_FB
first_page() {
  curl -s -X POST -H 'Content-Type: application/json' \
    -d "{\"page\":1,\"limit\":$1,\"fetchCount\":true,\"filesBasesId\":\"$fb\",\"searchData\":{}}" \
    "http://127.0.0.1:$port/api/resource/dataList"
}
rss_mib() { awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$TROVIX_PID/status"; }

# burst_attack LABEL CLIENT_ARGS...: one attack beside the two loops, then its report.
burst_attack() {
  local label=$1; shift
  sleep 2
  local idle
  idle=$(rss_mib)
  python3 "$here/unread_answers_client.py" port="$port" fb="$fb" pid="$TROVIX_PID" hold="$HOLD" \
    renew="$RENEW" machine=1 "$@" >"$work/burst.json"
  echo "== $label, renewed every ${RENEW}s for ${HOLD}s"
  python3 - "$work/burst.json" "$idle" "$BUDGET_MIB" <<'PY'
import json, sys
r = json.load(open(sys.argv[1])); idle, budget = int(sys.argv[2]), int(sys.argv[3])
for name, label in (("reference", "127.0.0.7, idle server (reference)"), ("attack", "127.0.0.7 during the bursts      "),
                    ("machine", "127.0.0.1 during the bursts      ")):
    s = r[name]
    ok = s["answered"] / s["requests"] * 100 if s["requests"] else 0
    print(f"{label}: {s['answered']}/{s['requests']} answered ({ok:.1f} %), {s['refused']} refused (503), "
          f"p50 {s['p50_ms']} ms, p99 {s['p99_ms']} ms")
print(f"burst requests at the end: {r['unread']}")
bound = idle + 2 * budget
print(f"RSS idle: {idle} MiB; peak during the bursts: {r['peak_rss_mib']} MiB; documented bound {bound} MiB: "
      f"{'within' if r['peak_rss_mib'] <= bound else 'PAST IT'}")
PY
}

for _ in 1 2 3; do first_page 32 >/dev/null; done
echo "page of 1,000 rows: $(first_page 1000 | wc -c) bytes"
burst_attack "17 addresses x 24 unread pages of 1,000 rows" attackers=127.0.1.1+17 connections=24 limit=1000

set_large_plot "$work/trovix/db/trovix.db" "$(first_page 32 | python3 -c 'import json, sys; print(json.load(sys.stdin)["data"]["dataList"][0]["id"])')"
echo "page 1 with the 4 MB plot: $(first_page 32 | wc -c) bytes"
burst_attack "6 addresses x 23 unread 4 MB pages" attackers=127.0.2.1+6 connections=23
