#!/usr/bin/env bash
# One address starving everyone's request bodies: 256 connections from 127.0.0.2 announce 1 MiB
# bodies on POST /api/resource/dataList and send a byte every 20 s. Beside them, clients from
# another address (127.0.0.3) and from the server machine (127.0.0.1) ask catalogue pages and log
# in as administrator. Prints, per address, the answered share and p50/p99 latency on an idle
# server (the reference) and during the attack, and how long the attacker's connections lasted.
#
#   bench/body_starvation_bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
bench_init "${1:-${BUILD_DIR:-build}}"
REF=${REF:-10}
ATTACK=${ATTACK:-20}

port=$(free_port)
start_trovix_with_catalogue "$bin" "$work/trovix" "$port" 1000 bench-password

python3 "$here/body_starvation_client.py" port="$port" fb="$CATALOGUE_FB" password=bench-password \
  ref="$REF" attack="$ATTACK" >"$work/report.json"
python3 - "$work/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
for source in r["reference"]:
    for name in ("reference", "attack"):
        s = r[name][source]
        label = "idle server (reference)" if name == "reference" else "during the attack      "
        print(f"{source:9} {label}: {s['answered']}/{s['requests']} answered, p50 {s['p50_ms']} ms, p99 {s['p99_ms']} ms")
a = r["attackers"]
print(f"attacker 127.0.0.2: {a['closed']}/{a['opened']} connections closed by the server, the last after {a['last_closed_s']} s")
PY
