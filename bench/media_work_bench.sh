#!/usr/bin/env bash
# Media work against the catalogue: 50 live transcodes at once from one LAN peer, then 40 from
# 40 peers, each beside the catalogue's first page (POST /api/resource/dataList) asked from
# another address on the idle server in the same run; prints how many ffmpeg ran at once
# against the server's bound (a quarter of the cores per peer, the cores in all).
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
TROVIX_PID=$TROVIX_PID python3 "$here/media_work_load.py" "$port" "$episode" 40 40 12
