#!/usr/bin/env bash
# The live transcode of the MP4 route: time from request to the first complete moof + mdat and
# transcode speed for 30 s 720p and 1080p H.264/AC-3 MKV clips, beside bare ffmpeg run with the
# same arguments into a pipe in the same run; then 50 aborted transcodes and what they leave
# behind (children, zombies, open descriptors, RSS of the server).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/media_lib.sh"

bench_init "${1:-build}"

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"

for size in 1280x720 1920x1080; do
  clip="$work/clip-$size.mkv"
  make_clip "$clip" 30 "$size" libx264 ac3
  episode=$(add_episode "$port" "$clip")
  level=$([ "$size" = 1280x720 ] && echo 3.1 || echo 4.0)
  # The server's transcode arguments (processorsFFmpeg::Transcode::transcodeArguments).
  python3 "$here/media_first_fragment.py" "bare ffmpeg $size" 30 -- ffmpeg -i "file:$clip" \
    -c:v libx264 -profile:v baseline -level "$level" -pix_fmt yuv420p -g 50 -keyint_min 25 \
    -preset fast -tune zerolatency -c:a aac -ar 44100 -b:a 128k -sn -dn -f mp4 \
    -movflags +frag_keyframe+empty_moov+default_base_moof+faststart pipe:1 | tee "$work/bare.txt"
  python3 "$here/media_first_fragment.py" "trovix $size" 30 -- \
    curl -sfN "http://127.0.0.1:$port/api/video/mp4/$episode/v.mp4" | tee "$work/trovix.txt"
  bare=$(awk '/first fragment/ {print $(NF-1)}' "$work/bare.txt")
  ours=$(awk '/first fragment/ {print $(NF-1)}' "$work/trovix.txt")
  echo "first fragment $size: trovix/bare ffmpeg = $(python3 -c "print(round($ours/$bare, 3))")"
done

# 50 transcodes dropped by the client after 0.3 s.
children() { ps -o pid= --ppid "$TROVIX_PID" | wc -l; }
zombies() { ps -o stat= --ppid "$TROVIX_PID" | grep -c '^Z' || true; }
fds() { ls "/proc/$TROVIX_PID/fd" | wc -l; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$TROVIX_PID/status"; }
sleep 1
before_fds=$(fds); before_rss=$(rss)
for _ in $(seq 1 50); do
  curl -s -o /dev/null --max-time 0.3 "http://127.0.0.1:$port/api/video/mp4/$episode/v.mp4" || true
done
sleep 1
echo "after 50 aborted transcodes: children $(children), zombies $(zombies), open descriptors $before_fds -> $(fds), RSS $((before_rss / 1024)) -> $(( $(rss) / 1024 )) MiB"
