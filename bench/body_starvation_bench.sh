#!/usr/bin/env bash
# Addresses starving everyone's request bodies, in three attacks:
#   one address:   256 connections from 127.0.0.2 announce 1 MiB bodies on
#                  POST /api/resource/dataList and send a byte every 20 s;
#   2 and 4 addresses: 192 connections from each announce 1 MiB on the same route, send BURST
#                  bytes at once and then 5 KiB a second (just above the minimum pace).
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

# attack LABEL ARGS...: one run of the clients, then its report.
attack() {
  local label=$1; shift
  rm -f "$work/saved.txt"
  python3 "$here/body_starvation_client.py" port="$port" fb="$CATALOGUE_FB" password=bench-password \
    other=127.0.0.5 save_path="$work/saved.txt" ref="$REF" attack="$ATTACK" "$@" >"$work/report.json"
  echo "== $label"
  python3 - "$work/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
for source in ("127.0.0.5", "127.0.0.1"):
    for name in ("reference", "attack"):
        s = r[name][source]
        label = "idle server (reference)" if name == "reference" else "during the attack      "
        print(f"{source:9} {label}: {s['answered']}/{s['requests']} answered, p50 {s['p50_ms']} ms, p99 {s['p99_ms']} ms")
for name in ("reference", "attack"):
    if "save" in r[name]:
        s = r[name]["save"]
        print(f"127.0.0.1 save, {'idle server' if name == 'reference' else 'during the attack'}: HTTP {s['status']} after {s['seconds']} s")
a = r["attackers"]
print(f"attackers: {a['closed']}/{a['opened']} connections closed by the server by the end, the last after {a['last_closed_s']} s")
PY
  if [ -f "$work/saved.txt" ]; then
    echo "saved text: $(stat -c %s "$work/saved.txt") of $SAVE bytes (the last save)"
  fi
}

attack "one address, a byte every 20 s" attacker=127.0.0.2 attackers=256
attack "2 addresses, 5 KiB/s" attacker=127.0.0.2,127.0.0.3 attackers=192 pace=5120 burst="$BURST" save="$SAVE"
attack "4 addresses, 5 KiB/s" attacker=127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.6 attackers=192 pace=5120 \
  burst="$BURST" save="$SAVE"
