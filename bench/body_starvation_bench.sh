#!/usr/bin/env bash
# Addresses starving everyone's request bodies, in five attacks:
#   one address:   256 connections from 127.0.0.2 announce 1 MiB bodies on
#                  POST /api/resource/dataList and send a byte every 20 s;
#   2 and 4 addresses: 192 connections from each announce 1 MiB on the same route, send BURST
#                  bytes at once and then 5 KiB a second (just above the minimum pace);
#   2 large and 3 or 8 small addresses: the 2-address attack, and then 171 connections from each
#                  small address send a body of 64 KiB less one byte but its last byte.
# Beside them, clients from another address (127.0.0.5) and from the server machine (127.0.0.1)
# ask catalogue pages and log in as administrator; in the paced attacks the machine also saves a
# text of SAVE bytes through the file manager. Prints, per attack and address, the answered share
# and p50/p99 latency on an idle server (the reference) and during the attack, the save's outcome,
# and how the attacker's connections ended.
#
#   bench/body_starvation_bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
bench_init "${1:-${BUILD_DIR:-build}}"
REF=${REF:-10}
ATTACK=${ATTACK:-20}
BURST=${BURST:-716800}             # 700 KiB of each 1 MiB body at once: the budget fills at once
SAVE=${SAVE:-$(( (128 << 20) - 4096 ))}  # about the largest text the file manager's save takes

port=$(free_port)
start_trovix_with_catalogue "$bin" "$work/trovix" "$port" 1000 bench-password

rss_mib() { awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$TROVIX_PID/status"; }

# attack LABEL ARGS...: one run of the clients, then its report.
attack() {
  local label=$1; shift
  rm -f "$work/saved.txt"
  local idle sampler
  idle=$(rss_mib)
  echo "$idle" >"$work/peak.txt"
  # The server's peak RSS, sampled every 0.2 s while the clients run.
  (peak=$idle; while sleep 0.2; do
     r=$(rss_mib)
     if [ "$r" -gt "$peak" ]; then peak=$r; echo "$peak" >"$work/peak.txt"; fi
   done) &
  sampler=$!
  python3 "$here/body_starvation_client.py" port="$port" fb="$CATALOGUE_FB" password=bench-password \
    other=127.0.0.5 save_path="$work/saved.txt" ref="$REF" attack="$ATTACK" "$@" >"$work/report.json"
  kill "$sampler"
  wait "$sampler" 2>/dev/null || true
  echo "== $label"
  echo "server RSS idle before (reference): $idle MiB; peak over the run: $(cat "$work/peak.txt") MiB"
  python3 - "$work/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
for source in ("127.0.0.5", "127.0.0.1"):
    for name in ("reference", "attack"):
        s = r[name][source]
        label = "idle server (reference)" if name == "reference" else "during the attack      "
        print(f"{source:9} {label}: {s['answered']}/{s['requests']} answered, {s['refused']} refused (503), "
              f"p50 {s['p50_ms']} ms, p99 {s['p99_ms']} ms")
for name in ("reference", "attack"):
    if "save" in r[name]:
        s = r[name]["save"]
        print(f"127.0.0.1 save, {'idle server' if name == 'reference' else 'during the attack'}: HTTP {s['status']} after {s['seconds']} s")
a = r["attackers"]
print(f"attackers: {a['closed']}/{a['opened']} connections closed by the server by the end, the last after {a['last_closed_s']} s")
if r["small bodies"]["sent"]:
    print(f"small bodies of the attackers: {r['small bodies']['refused']}/{r['small bodies']['sent']} refused (503)")
PY
  if [ -f "$work/saved.txt" ]; then
    echo "saved text: $(stat -c %s "$work/saved.txt") of $SAVE bytes (the last save)"
  fi
}

attack "one address, a byte every 20 s" attacker=127.0.0.2 attackers=256
attack "2 addresses, 5 KiB/s" attacker=127.0.0.2,127.0.0.3 attackers=192 pace=5120 burst="$BURST" save="$SAVE"
attack "4 addresses, 5 KiB/s" attacker=127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.6 attackers=192 pace=5120 \
  burst="$BURST" save="$SAVE"
attack "2 large and 3 small addresses" attacker=127.0.0.2,127.0.0.3 attackers=192 pace=5120 burst="$BURST" \
  small=127.0.0.10,127.0.0.11,127.0.0.12
attack "2 large and 8 small addresses" attacker=127.0.0.2,127.0.0.3 attackers=192 pace=5120 burst="$BURST" \
  small=127.0.0.10,127.0.0.11,127.0.0.12,127.0.0.13,127.0.0.14,127.0.0.15,127.0.0.16,127.0.0.17
