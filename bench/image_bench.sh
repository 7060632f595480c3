#!/usr/bin/env bash
# The image browser's thumbnail: GET /api/files/image/...?thumbWidth=300 of a 2000x1500 JPEG,
# requests per second on 8 connections, beside vipsthumbnail making the same 300-pixel-wide
# thumbnail of the same picture in 8 parallel loops, same run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/media_lib.sh"

bench_init "${1:-build}"

mkdir -p "$work/pictures"
ffmpeg -v error -f lavfi -i testsrc2=size=2000x1500 -frames:v 1 -q:v 3 "$work/pictures/01.jpg"

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
ep=$(add_episode "$port" "$work/pictures/01.jpg")
name=$(printf '01.jpg' | base64)
url="http://127.0.0.1:$port/api/files/image/$ep/$name?thumbWidth=300"
curl -sf "$url" -o "$work/thumb.jpg"
[ "$(vipsheader -f width "$work/thumb.jpg")" = 300 ] || { echo "thumbnail check failed" >&2; exit 1; }

CPU_PID=$TROVIX_PID
wrk_line "trovix thumbWidth=300" "$url" -t2 -c8 -d5s
trovix_rps=$LAST_RPS

seconds=5
end=$(( $(date +%s%N) + seconds * 1000000000 ))
loops=()
for i in $(seq 1 8); do
  (n=0; while [ "$(date +%s%N)" -lt "$end" ]; do
     vipsthumbnail "$work/pictures/01.jpg" --size 300x -o "$work/ref$i.jpg" && n=$((n + 1)); done
   echo "$n" >"$work/count$i") &
  loops+=($!)
done
wait "${loops[@]}"
total=0
for i in $(seq 1 8); do total=$((total + $(cat "$work/count$i"))); done
ref_rps=$(python3 -c "print(round($total / $seconds, 1))")
echo "vipsthumbnail, 8 loops: $ref_rps thumbnails/s"
echo "trovix/vipsthumbnail = $(python3 -c "print(round($trovix_rps / $ref_rps, 3))")"
