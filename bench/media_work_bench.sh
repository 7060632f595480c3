#!/usr/bin/env bash
# Unread live transcodes against the media bound and the catalogue: one LAN peer, then 40 peers,
# open two transcodes a second for 40 s (80 in all) and read none of them. Prints, in one run,
# the most ffmpeg alive at once under the server (sampled every 0.2 s) beside the bound (twice a
# peer's share of turns for one peer, twice the turns for all), and the catalogue's p99 from
# another address beside its p99 while 8 bare ffmpeg loops of the same transcode load the machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/media_lib.sh"

bench_init "${1:-build}"
seconds=${SECONDS_PER_PHASE:-40}

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
clip="$work/clip.mkv"
# MPEG-4 Part 2 with AC-3: not playable by browsers, so every request is a live transcode; long
# enough that an unread transcode blocks on its full pipe long before the clip's end.
make_clip "$clip" 60 1280x720 mpeg4 ac3
episode=$(add_episode "$port" "$clip")

cores=$(nproc)
turns=$(( cores > 2 ? cores : 2 ))
share=$(( turns / 4 > 0 ? turns / 4 : 1 ))
load() { TROVIX_PID=$TROVIX_PID python3 "$here/media_work_load.py" "$port" "$episode" "$@"; }
most() { sed -n 's/.*most ffmpeg at once \([0-9]*\).*/\1/p' "$1"; }
p99() { sed -n 's/^under that load.*p99 \([0-9.]*\) ms.*/\1/p' "$1"; }

echo "== one address"
load 1 "$seconds" | tee "$work/one.txt"
echo "== 40 addresses"
load 40 "$seconds" | tee "$work/many.txt"

# The reference: the same transcode as 8 bare ffmpeg loops beside the server, no media route used.
loops=()
for _ in $(seq 1 8); do
  (trap 'kill "$f" 2>/dev/null; exit 0' TERM
   while :; do
     ffmpeg -nostdin -v quiet -i "$clip" -c:v libx264 -profile:v baseline -level 3.1 -pix_fmt yuv420p -g 50 \
       -preset fast -tune zerolatency -c:a aac -ar 44100 -b:a 128k -f mp4 -frag_duration 10000 \
       -movflags +frag_keyframe+empty_moov+default_base_moof+faststart pipe:1 >/dev/null &
     f=$!
     wait "$f"
   done) &
  loops+=($!)
done
echo "== reference: 8 bare ffmpeg loops"
load 0 "$seconds" | tee "$work/bare.txt"
kill "${loops[@]}"
wait "${loops[@]}" 2>/dev/null || true

echo "== summary"
echo "one address:  most ffmpeg at once $(most "$work/one.txt"), bound $(( 2 * share )) (twice its share of $share turns)"
echo "40 addresses: most ffmpeg at once $(most "$work/many.txt"), bound $(( 2 * turns )) (twice the $turns turns)"
echo "catalogue p99 under 40 addresses $(p99 "$work/many.txt") ms / under 8 bare ffmpeg loops $(p99 "$work/bare.txt") ms" \
  "= $(python3 -c "print(round($(p99 "$work/many.txt") / $(p99 "$work/bare.txt"), 2))") (goal <= 2);" \
  "one address $(p99 "$work/one.txt") ms"
