#!/usr/bin/env bash
# Requests per second and latency of a small envelope answer and of a small picture-folder file,
# beside nginx serving the same file with the same wrk settings; and the idle server's memory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bench_init "${1:-build}"

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
sleep 0.5
rss_kb=$(awk '/VmRSS/ {print $2}' "/proc/$TROVIX_PID/status")

mkdir -p "$work/trovix/db/resCoverPoster/base1"
head -c 4096 /dev/urandom >"$work/trovix/db/resCoverPoster/base1/cover.jpg"

start_nginx "location /api/resCoverPoster/ { alias $work/trovix/db/resCoverPoster/; }"

args=(-t2 -c32 -d5s)
echo "idle trovix_server RSS: $((rss_kb / 1024)) MiB"
CPU_PID=$TROVIX_PID
wrk_line "envelope GET /api/app/data" "http://127.0.0.1:$port/api/app/data" "${args[@]}"
wrk_line "no-route 404 GET /api/none" "http://127.0.0.1:$port/api/none" "${args[@]}"
wrk_line "trovix picture file" "http://127.0.0.1:$port/api/resCoverPoster/base1/cover.jpg" "${args[@]}"
trovix_rps=$LAST_RPS
CPU_PID=""  # nginx runs as several processes
wrk_line "nginx same file" "http://127.0.0.1:$nport/api/resCoverPoster/base1/cover.jpg" "${args[@]}"
nginx_rps=$LAST_RPS
echo "picture file: trovix/nginx = $(python3 -c "print(round($trovix_rps/$nginx_rps, 3))")"
