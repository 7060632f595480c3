#!/usr/bin/env bash
# Resource list benchmark: fills a catalogue of 100,000 resources (with tags, performers and an
# episode each, as an import makes them) in a fresh SQLite database, then measures
# POST /api/resource/dataList with wrk for four requests (first page with count, a later page,
# a text search, a tag filter) and sets each beside the same SQL statements run directly.
#
#   bench/resource_list_bench.sh            # uses ./build/bin/trovix_server
#   BUILD_DIR=build-x RESOURCES=20000 DURATION=5s bench/resource_list_bench.sh
#   ANALYZE=0 bench/resource_list_bench.sh  # no planner statistics, as the server keeps none
#   KEEP=1 bench/resource_list_bench.sh     # keep the work folder (database, statements, plans)
#
# Prints one line per request: on one connection HTTP requests/s and the median, 99th percentile
# and longest latency, requests/s on 16 connections, the mean time of the raw SQL, and the ratio
# median HTTP latency / raw SQL time. wrk's mean latency is not shown: it adds made-up samples
# for the requests a slow one held back, so one stall of a second lifts it by tens of ms.
# The query plan of every statement is written to plan-N.txt in the work folder.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
SERVER="$BUILD_DIR/bin/trovix_server"
RESOURCES=${RESOURCES:-100000}
DURATION=${DURATION:-10s}
PYTHON=${PYTHON:-/usr/bin/python3}
ANALYZE=${ANALYZE:-1}
KEEP=${KEEP:-0}

[ -x "$SERVER" ] || { echo "no server at $SERVER (set BUILD_DIR)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }

WORK=$(mktemp -d /tmp/trovix-bench-XXXXXX)
SERVER_PID=""
stop_server() {
  if [ -n "$SERVER_PID" ]; then
    kill -TERM "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=""
  fi
}
cleanup() {
  stop_server
  if [ "$KEEP" = 1 ]; then echo "work folder kept: $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

# A port that is free now: the server frees its port by ending whatever holds it.
PORT=$("$PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
BASE="http://127.0.0.1:$PORT"

write_config() {  # $1: SQL log level
  cat >"$WORK/config.yaml" <<EOF
general:
  logoName: Trovix
  isAdminLogin: false
  adminPassword: ""
  isAutoCreateM3u8: false
  language: zhCn
  notAllowServerOpenFile: true
sqlite3:
  path: ./db/trovix.db
  loggerLevel: $1
system:
  serverHost: 127.0.0.1
  port: $PORT
  database: sqlite3
  filePath: ./db/
  Env: release
  responseMsgLanguage: en
  logFilePath: ./err.log
  logLevel: Error
  updateSoftConfig: ""
play:
  playVideoFormats: [h264]
  playAudioFormats: [aac]
jwt:
  expiresAt: 86400
  issuer: trovix
  audience: trovix
  subject: trovix
  privateKeyPath: ./cert/jwtPrivate.key
  publicKeyPath: ./cert/jwtPublic.key
mysql:
  host: 127.0.0.1
  port: 3306
  db: trovix
  user: root
  password: ""
  config: charset=utf8mb4
  maxIdleConns: 3
  maxOpenConns: 20
  loggerLevel: silent
cache:
  mode: freeCache
  redis: {host: 127.0.0.1, port: 6379, password: "", db: 0, defaultExpireSec: 3600, minIdleConns: 1, poolSize: 2, connMaxIdleTime: 240}
  freeCache: {maxMemoryMB: 8, defaultExpireSec: 3600}
serverFileManagement:
  rootPath: []
EOF
}

start_server() {  # $1: SQL log level
  write_config "$1"
  (cd "$WORK" && exec "$SERVER" >>"$WORK/server.log" 2>&1) &
  SERVER_PID=$!
  for _ in $(seq 1 100); do
    if curl -s -o /dev/null -X POST -d '{"page":1,"limit":1}' "$BASE/api/resource/dataList"; then return; fi
    sleep 0.1
  done
  echo "server did not start:" >&2; cat "$WORK/server.log" >&2; exit 1
}

# ---- 1. schema from the server's own migrations, then the catalogue ----
start_server silent
stop_server
echo "filling $RESOURCES resources ..."
"$PYTHON" "$(dirname "$0")/fill_catalogue.py" "$WORK/db/trovix.db" "$RESOURCES" "$ANALYZE" >"$WORK/fill.txt"
read -r FB TAG <"$WORK/fill.txt"

# ---- 2. the four requests ----
NAMES=(first-page-count later-page text-search tag-filter)
BODIES=(
  "{\"page\":1,\"limit\":20,\"fetchCount\":true,\"filesBasesId\":\"$FB\",\"searchData\":{\"sort\":\"addTimeDesc\"}}"
  "{\"page\":2000,\"limit\":20,\"fetchCount\":false,\"filesBasesId\":\"$FB\",\"searchData\":{}}"
  "{\"page\":1,\"limit\":20,\"fetchCount\":true,\"filesBasesId\":\"$FB\",\"searchData\":{\"searchTextSlc\":[\"sunset river\"]}}"
  "{\"page\":1,\"limit\":20,\"fetchCount\":true,\"filesBasesId\":\"$FB\",\"searchData\":{\"tag\":{\"c\":{\"logic\":\"single\",\"options\":[\"$TAG\"]}}}}"
)

# The statements the server runs for each request, taken from its SQL log.
start_server info
for i in "${!NAMES[@]}"; do
  : >"$WORK/server.log"
  curl -s -o "$WORK/answer-$i.json" -X POST -H 'Content-Type: application/json' -d "${BODIES[$i]}" "$BASE/api/resource/dataList"
  grep -E '^\[[0-9.]+ms\] \[rows:[0-9]+\] ' "$WORK/server.log" >"$WORK/sql-$i.log" || true
  grep -q '"status":true' "$WORK/answer-$i.json" || { echo "request ${NAMES[$i]} failed: $(cat "$WORK/answer-$i.json")" >&2; exit 1; }
done
stop_server

# ---- 3. raw SQL: the same statements with the same parameters, in this process ----
# $1: statement log, $2: file for the query plans; prints the mean milliseconds of one run of all
# its statements. The connection gets the settings the server gives its own.
raw_ms() {
  "$PYTHON" - "$WORK/db/trovix.db" "$1" "$2" <<'PY'
import re, sqlite3, sys, time

con = sqlite3.connect(sys.argv[1])
con.execute("PRAGMA journal_mode=WAL")
con.execute("PRAGMA mmap_size=%d" % (1 << 30))
statements = []
for line in open(sys.argv[2], encoding="utf-8"):
    m = re.match(r"^\[[\d.]+ms\] \[rows:\d+\] (.*?)(?:  \[(.*)\])?$", line.rstrip("\n"))
    sql, shown = m.group(1), m.group(2)
    values = []
    for v in (shown.split(", ") if shown else []):
        values.append(v[1:-1] if v.startswith("'") else (None if v == "NULL" else int(v)))
    statements.append((sql, {"p%d" % i: v for i, v in enumerate(values)}))

with open(sys.argv[3], "w", encoding="utf-8") as plans:
    for sql, params in statements:
        plans.write(sql + "\n")
        for row in con.execute("EXPLAIN QUERY PLAN " + sql, params):
            plans.write("    " + row[3] + "\n")

def run_all():
    for sql, params in statements:
        con.execute(sql, params).fetchall()

run_all()
runs, begin = 0, time.perf_counter()
while time.perf_counter() - begin < 3.0:
    run_all()
    runs += 1
print("%.3f %d" % ((time.perf_counter() - begin) * 1000.0 / runs, len(statements)))
PY
}

# ---- 4. HTTP with wrk ----
start_server warn
LUA="$WORK/post.lua"
printf '%s\n' 'wrk.method = "POST"' 'wrk.headers["Content-Type"] = "application/json"' 'wrk.body = os.getenv("BODY")' >"$LUA"

wrk_run() {  # $1 threads, $2 connections, $3 body; prints "requests/s p50-ms p99-ms max-ms"
  BODY="$3" wrk -t"$1" -c"$2" -d"$DURATION" --latency -s "$LUA" "$BASE/api/resource/dataList" | awk '
    function ms(v) {
      if (v ~ /us$/) { sub(/us$/, "", v); return v / 1000 }
      if (v ~ /ms$/) { sub(/ms$/, "", v); return v }
      if (v ~ /m$/) { sub(/m$/, "", v); return v * 60000 }
      sub(/s$/, "", v); return v * 1000
    }
    /Requests\/sec/ { rps = $2 }
    /^    Latency/ { longest = ms($4) }
    /^ +50%/ { p50 = ms($2) }
    /^ +99%/ { p99 = ms($2) }
    END { printf "%s %.3f %.3f %.3f\n", rps, p50, p99, longest }'
}

printf '\n%s resources, SQLite, %s per run, planner statistics: %s\n' "$RESOURCES" "$DURATION" \
  "$([ "$ANALYZE" = 1 ] && echo ANALYZE || echo none)"
printf '%-17s %11s %9s %9s %9s %12s %11s %6s %9s\n' request "req/s (1c)" "p50 ms" "p99 ms" "max ms" \
  "req/s (16c)" "raw SQL ms" stmts "HTTP/SQL"
for i in "${!NAMES[@]}"; do
  read -r RAW STMTS < <(raw_ms "$WORK/sql-$i.log" "$WORK/plan-$i.txt")
  read -r RPS1 P50 P99 MAX < <(wrk_run 1 1 "${BODIES[$i]}")
  read -r RPS16 _ < <(wrk_run 4 16 "${BODIES[$i]}")
  RATIO=$(awk -v a="$P50" -v b="$RAW" 'BEGIN { printf "%.2f", a / b }')
  printf '%-17s %11s %9s %9s %9s %12s %11s %6s %9s\n' "${NAMES[$i]}" "$RPS1" "$P50" "$P99" "$MAX" "$RPS16" \
    "$RAW" "$STMTS" "$RATIO"
done
