#!/usr/bin/env bash
# Byte ranges of the MP4 route: 4 MiB ranges of a 100 MiB compatible MP4 with wrk, beside nginx
# serving the same file with the same ranges in the same run; and the median time to first byte
# of "Range: bytes=0-99" over 50 requests (the tool lookup and the probe are remembered, so a
# seek does not start ffprobe); the system calls a range costs in each server. Then one
# connection of 4 MiB ranges (as one player reads), on the machine as it is and with every core
# busy (stress-ng), beside nginx, with the CPU time each server spent per range (the servers take
# turns in short rounds).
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

# The CPU time a server has used, in nanoseconds, over all its threads and its worker processes
# (nginx serves from its children).
cpu_ns() {
  local pid
  for pid in "$1" $(ps -o pid= --ppid "$1"); do cat /proc/"$pid"/task/*/schedstat 2>/dev/null; done |
    awk '{n += $1} END {printf "%d", n}'
}

# One connection of 4 MiB ranges (as one player reads), the two servers taking turns in short
# rounds and their totals compared. Where the kernel places the server and wrk changes what a
# range costs by up to a factor of two (on this virtual machine some pairs of CPUs share a
# physical core: the same server takes 350 or 600 us a range from one connection to the next),
# so the servers are measured twice: placed as the kernel chooses, and each server on one CPU
# with wrk on another (the same two CPUs for both servers).
rounds=20
server_cpu=1 client_cpu=0
pin_servers() {
  local pid
  for pid in "$TROVIX_PID" "$NGINX_PID" $(ps -o pid= --ppid "$NGINX_PID"); do
    taskset -a -p -c "$1" "$pid" >/dev/null
  done
}
one_connection() {
  local label=$1 client=${2:-} round out requests before spent ratios=""
  local -A total_requests=([trovix]=0 [nginx]=0) total_ns=([trovix]=0 [nginx]=0) round_cpu=()
  local -A url=([trovix]="http://127.0.0.1:$port/api/video/mp4/$episode/v.mp4" [nginx]="http://127.0.0.1:$nport/v.mp4")
  local -A pid=([trovix]=$TROVIX_PID [nginx]=$NGINX_PID)
  for ((round = 1; round <= rounds; round++)); do
    for server in trovix nginx; do
      before=$(cpu_ns "${pid[$server]}")
      out=$(${client:+taskset -c "$client"} wrk -t1 -c1 -d2s -s "$work/ranges.lua" "${url[$server]}")
      spent=$(( $(cpu_ns "${pid[$server]}") - before ))
      requests=$(awk '/requests in/ {print $1}' <<<"$out")
      total_requests[$server]=$(( total_requests[$server] + requests ))
      total_ns[$server]=$(( total_ns[$server] + spent ))
      round_cpu[$server]=$(( spent / requests ))
    done
    ratios+=" $(python3 -c "print(round(${round_cpu[trovix]}/${round_cpu[nginx]}, 2))")"
  done
  for server in trovix nginx; do
    echo "$server one connection, $label: $(python3 -c "print(round(${total_requests[$server]}/($rounds*2), 1))") req/s," \
         "server CPU $(( total_ns[$server] / total_requests[$server] / 1000 ))us/range"
  done
  echo "one connection, $label: CPU per range trovix/nginx = $(python3 -c "
t = ${total_ns[trovix]} / ${total_requests[trovix]}; n = ${total_ns[nginx]} / ${total_requests[nginx]}
print(round(t / n, 3))") over $rounds alternate rounds of 2 s, median round $(python3 -c "
import statistics; print(round(statistics.median([$(tr ' ' ',' <<<"${ratios# }")]), 3))") (round by round:$ratios);" \
       "ranges served trovix/nginx = $(python3 -c "print(round(${total_requests[trovix]}/${total_requests[nginx]}, 3))")"
}
one_connection "placed by the kernel, machine as it is (load $(cut -d' ' -f1 /proc/loadavg))"
pin_servers "$server_cpu"
one_connection "servers on CPU $server_cpu, wrk on CPU $client_cpu" "$client_cpu"
pin_servers "0-$(( $(nproc) - 1 ))"
stress-ng --cpu "$(nproc)" --timeout 200s >/dev/null 2>&1 &
stress=$!
sleep 2
one_connection "placed by the kernel, every core busy"
kill "$stress" 2>/dev/null || true
wait "$stress" 2>/dev/null || true
