#!/usr/bin/env bash
# The image browser's thumbnail: GET /api/files/image/...?thumbWidth=300 of a 2000x1500 JPEG and
# of a 24-megapixel (6000x4000) one, requests per second on 8 connections, each beside
# vipsthumbnail making the same 300-pixel-wide thumbnail of the same picture in 8 parallel
# loops (20 pictures per run of the program), same run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/media_lib.sh"

bench_init "${1:-build}"

mkdir -p "$work/pictures"
port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
CPU_PID=$TROVIX_PID

# vipsthumbnail_rps PICTURE WIDTH: thumbnails per second of 8 parallel vipsthumbnail loops, each
# run given the picture 20 times so that the program's start-up is not what is measured.
vipsthumbnail_rps() {
  local picture=$1 width=$2 batch=20 start end loops=() total=0
  local names=()
  for _ in $(seq 1 $batch); do names+=("$picture"); done
  start=$(date +%s%N)
  end=$(( start + 5000000000 ))
  for i in $(seq 1 8); do
    (n=0; while [ "$(date +%s%N)" -lt "$end" ]; do
       vipsthumbnail "${names[@]}" --size "${width}x" -o "$work/ref$i.jpg" && n=$((n + batch)); done
     echo "$n" >"$work/count$i") &
    loops+=($!)
  done
  wait "${loops[@]}"
  for i in $(seq 1 8); do total=$((total + $(cat "$work/count$i"))); done
  python3 -c "print(round($total * 1e9 / ($(date +%s%N) - $start), 1))"
}

for size in 2000x1500 6000x4000; do
  picture="$work/pictures/$size.jpg"
  ffmpeg -v error -f lavfi -i "testsrc2=size=$size" -frames:v 1 -q:v 3 "$picture"
  ep=$(add_episode "$port" "$picture")
  url="http://127.0.0.1:$port/api/files/image/$ep/$(printf '%s' "$size.jpg" | base64)?thumbWidth=300"
  curl -sf "$url" -o "$work/thumb.jpg"
  [ "$(vipsheader -f width "$work/thumb.jpg")" = 300 ] || { echo "thumbnail check failed" >&2; exit 1; }

  wrk_line "trovix $size thumbWidth=300" "$url" -t2 -c8 -d5s
  trovix_rps=$LAST_RPS
  ref_rps=$(vipsthumbnail_rps "$picture" 300)
  echo "vipsthumbnail $size, 8 loops: $ref_rps thumbnails/s"
  echo "$size: trovix/vipsthumbnail = $(python3 -c "print(round($trovix_rps / $ref_rps, 3))")"
done
