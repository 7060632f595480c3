#!/usr/bin/env bash
# Byte ranges of the MP4 route: 4 MiB ranges of a 100 MiB compatible MP4 with wrk, beside nginx
# serving the same file with the same ranges in the same run; and the median time to first byte
# of "Range: bytes=0-99" over 50 requests (the tool lookup and the probe are remembered, so a
# seek does not start ffprobe); the system calls a range costs in each server. Then one
# connection of 4 MiB ranges (as one player reads), on the machine as it is and with every core
# busy (stress-ng), beside nginx, with the CPU time each server spent per range.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/media_lib.sh"

bench_init "${1:-build}"

# A real H.264/AAC MP4 (index first), grown to 100 MiB.
make_clip "$work/v.mp4" 10 640x360 libx264 aac -movflags +faststart
truncate -s 100M "$work/v.mp4"
cat "$work/v.mp4" >/dev/null  # both servers read from the page cache

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
episode=$(add_episode "$port" "$work/v.mp4")

start_nginx "location = /v.mp4 { alias $work/v.mp4; }"

# 4 MiB ranges walking through the file.
cat >"$work/ranges.lua" <<'LUA'
local i = 0
request = function()
  local start = (i % 24) * 4194304
  i = i + 1
  return wrk.format("GET", nil, {["Range"] = "bytes=" .. start .. "-" .. (start + 4194303)})
end
LUA

args=(-t2 -c8 -d5s -s "$work/ranges.lua")
curl -sf -o /dev/null -H 'Range: bytes=0-99' "http://127.0.0.1:$port/api/video/mp4/$episode/v.mp4"
curl -sf -o /dev/null -H 'Range: bytes=0-99' "http://127.0.0.1:$nport/v.mp4"  # fails the run if nginx refuses
wrk_line "trovix 4 MiB ranges" "http://127.0.0.1:$port/api/video/mp4/$episode/v.mp4" "${args[@]}"
trovix_rps=$LAST_RPS
wrk_line "nginx 4 MiB ranges" "http://127.0.0.1:$nport/v.mp4" "${args[@]}"
nginx_rps=$LAST_RPS
echo "4 MiB ranges: trovix $(python3 -c "print(round($trovix_rps*4, 1))") MiB/s, nginx $(python3 -c "print(round($nginx_rps*4, 1))") MiB/s, ratio trovix/nginx = $(python3 -c "print(round($trovix_rps/$nginx_rps, 3))")"

ttfb() {
  for _ in $(seq 1 50); do
    curl -s -o /dev/null -w '%{time_starttransfer}\n' -H 'Range: bytes=0-99' "$1"
  done | median
}
t=$(ttfb "http://127.0.0.1:$port/api/video/mp4/$episode/v.mp4")
n=$(ttfb "http://127.0.0.1:$nport/v.mp4")
echo "time to first byte, Range bytes=0-99, median of 50: trovix $(python3 -c "print(round($t*1000, 2))") ms, nginx $(python3 -c "print(round($n*1000, 2))") ms"

# System calls per 4 MiB range, 200 ranges on one kept-alive connection, counted by strace on
# every thread of trovix and on every process of nginx: the work a range costs beside the bytes.
cat >"$work/ranges.py" <<'PY'
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
for i in range(int(sys.argv[3])):
    s = (i % 24) * 4194304
    c.request("GET", sys.argv[2], headers={"Range": "bytes=%d-%d" % (s, s + 4194303)})
    c.getresponse().read()
PY
syscalls_per_range() {
  local label=$1 port=$2 path=$3; shift 3
  local attach=() pid
  for pid in "$@"; do attach+=(-p "$pid"); done
  python3 "$work/ranges.py" "$port" "$path" 5
  strace -f -c -o "$work/strace-$label.txt" "${attach[@]}" 2>/dev/null &
  local tracer=$!
  sleep 1
  python3 "$work/ranges.py" "$port" "$path" 200
  kill -INT "$tracer"
  wait "$tracer" 2>/dev/null || true
  echo "$label: $(awk '$NF=="total" {printf "%.1f", $4/200}' "$work/strace-$label.txt") system calls per range," \
       "$(awk '$NF ~ /^(open|openat|newfstatat|fstat|stat|statx)$/ {n+=$4} END {printf "%.1f", n/200}' "$work/strace-$label.txt") of them opens and stats"
}
syscalls_per_range trovix "$port" "/api/video/mp4/$episode/v.mp4" "$TROVIX_PID"
syscalls_per_range nginx "$nport" /v.mp4 "$NGINX_PID" $(ps -o pid= --ppid "$NGINX_PID")

# The CPU time of a server counts its worker processes too (nginx serves from its children).
cpu_ticks() {
  local total=0 pid
  for pid in "$1" $(ps -o pid= --ppid "$1"); do
    [ -r "/proc/$pid/stat" ] && total=$(( total + $(awk '{print $14 + $15}' "/proc/$pid/stat") ))
  done
  echo "$total"
}

one=(-t1 -c1 -d5s -s "$work/ranges.lua")
one_connection() {
  local label=$1
  CPU_PID=$TROVIX_PID wrk_line "trovix one connection, $label" "http://127.0.0.1:$port/api/video/mp4/$episode/v.mp4" "${one[@]}"
  trovix_rps=$LAST_RPS
  CPU_PID=$NGINX_PID wrk_line "nginx one connection, $label" "http://127.0.0.1:$nport/v.mp4" "${one[@]}"
  nginx_rps=$LAST_RPS
  echo "one connection, $label: ratio trovix/nginx = $(python3 -c "print(round($trovix_rps/$nginx_rps, 3))")"
}
one_connection "machine as it is (load $(cut -d' ' -f1 /proc/loadavg))"
stress-ng --cpu "$(nproc)" --timeout 60s >/dev/null 2>&1 &
stress=$!
sleep 2
one_connection "every core busy"
kill "$stress" 2>/dev/null || true
wait "$stress" 2>/dev/null || true
