#!/usr/bin/env bash
# Media work against the catalogue: 50 live transcodes at once from one LAN peer, then 40 from
# 40 peers, each beside the catalogue's first page (POST /api/resource/dataList) asked from
# another address on the idle server in the same run; prints how many ffmpeg ran at once
# against the server's bound (a quarter of the cores per peer, the cores in all). The catalogue's
# p99 under the 40 requests is set beside its p99 while 8 bare ffmpeg loops of the same transcode
# load the machine the same way.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/media_lib.sh"

bench_init "${1:-build}"

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
clip="$work/clip.mkv"
# MPEG-4 Part 2 with AC-3: not playable by browsers, so every request is a live transcode.
make_clip "$clip" 30 1280x720 mpeg4 ac3
episode=$(add_episode "$port" "$clip")

cores=$(nproc)
echo "bound: $(( cores > 2 ? cores : 2 )) ffmpeg in all, $(( cores / 4 > 0 ? cores / 4 : 1 )) per peer"
TROVIX_PID=$TROVIX_PID python3 "$here/media_work_load.py" "$port" "$episode" 1 50 12
TROVIX_PID=$TROVIX_PID python3 "$here/media_work_load.py" "$port" "$episode" 40 40 12 | tee "$work/served.txt"

# The reference: the same transcode as 8 bare ffmpeg loops beside the server, no media route used.
loops=()
for _ in $(seq 1 8); do
  (trap 'kill "$f" 2>/dev/null; exit 0' TERM
   while :; do
     ffmpeg -nostdin -v quiet -i "$clip" -c:v libx264 -profile:v baseline -level 3.0 -preset fast -tune zerolatency \
       -c:a aac -ar 44100 -b:a 128k -f mp4 -movflags +frag_keyframe+empty_moov+default_base_moof+faststart pipe:1 >/dev/null &
     f=$!
     wait "$f"
   done) &
  loops+=($!)
done
echo "8 bare ffmpeg loops:"
TROVIX_PID=$TROVIX_PID python3 "$here/media_work_load.py" "$port" "$episode" 0 0 12 | tee "$work/bare.txt"
kill "${loops[@]}"
wait "${loops[@]}" 2>/dev/null || true
p99() { sed -n 's/^under that load.*p99 \([0-9.]*\) ms.*/\1/p' "$1"; }
echo "catalogue p99 under 40 transcode requests / under 8 bare ffmpeg loops = $(python3 -c "print(round($(p99 "$work/served.txt") / $(p99 "$work/bare.txt"), 2))")"
