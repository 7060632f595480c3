#!/usr/bin/env bash
# The live transcode of the MP4 route: time from request to the first complete moof + mdat and
# transcode speed for 30 s 720p and 1080p H.264/AC-3 MKV clips, beside bare ffmpeg run in the
# same run with the arguments the route used before (2 s key-frame fragments, level by size):
# the first request of an episode (nothing known of it yet), later requests, and a seek
# ("?start=") into the middle of a 2-hour file. Then 50 aborted transcodes and what they leave
# behind (children, zombies, open descriptors, RSS of the server).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/media_lib.sh"

bench_init "${1:-build}"

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"

# bare ffmpeg with the route's former arguments: whole 2 s key-frame intervals per fragment
bare_ffmpeg() { # LABEL CLIP LEVEL [INPUT OPTIONS...]
  local label=$1 clip=$2 level=$3
  shift 3
  python3 "$here/media_first_fragment.py" "$label" 30 -- ffmpeg "$@" -i "file:$clip" \
    -c:v libx264 -profile:v baseline -level "$level" -pix_fmt yuv420p -g 50 -keyint_min 25 \
    -preset fast -tune zerolatency -c:a aac -ar 44100 -b:a 128k -sn -dn -f mp4 \
    -movflags +frag_keyframe+empty_moov+default_base_moof+faststart pipe:1
}
trovix() { # LABEL URL
  python3 "$here/media_first_fragment.py" "$1" 30 -- curl -sfN "$2"
}
fragment() { awk '/first fragment/ {print $(NF-1)}' "$1"; }
ratio() { # LABEL OURS.txt BARE.txt
  echo "first fragment $1: trovix $(fragment "$2") s, bare ffmpeg $(fragment "$3") s," \
       "trovix/bare = $(python3 -c "print(round($(fragment "$2")/$(fragment "$3"), 3))")"
}

for size in 1280x720 1920x1080; do
  clip="$work/clip-$size.mkv"
  make_clip "$clip" 30 "$size" libx264 ac3
  level=$([ "$size" = 1280x720 ] && echo 3.1 || echo 4.0)
  bare_ffmpeg "bare ffmpeg $size" "$clip" "$level" | tee "$work/bare.txt"
  # the first request of an episode: a copy under a new name, one run each, nothing known of it
  for run in 1 2 3; do
    cp "$clip" "$work/first-$run-$size.mkv"
    RUNS=1 trovix "trovix first $size" \
      "http://127.0.0.1:$port/api/video/mp4/$(add_episode "$port" "$work/first-$run-$size.mkv")/v.mp4"
  done | awk '/first fragment/ {print $(NF-1)}' | sort -n | sed -n 2p | \
    sed 's/^/trovix first request first fragment: /; s/$/ s/' > "$work/first.txt"
  episode=$(add_episode "$port" "$clip")
  trovix "trovix $size" "http://127.0.0.1:$port/api/video/mp4/$episode/v.mp4" | tee "$work/trovix.txt"
  ratio "$size, first request" "$work/first.txt" "$work/bare.txt"
  ratio "$size, later requests" "$work/trovix.txt" "$work/bare.txt"
done

# A seek into the middle of a 2-hour 1080p file (a 30 s clip at 1.5 Mb/s repeated, copied as it is).
make_clip "$work/loop.mkv" 30 1920x1080 libx264 ac3 -b:v 1500k
long="$work/two-hours.mkv"
ffmpeg -nostdin -v error -y -stream_loop 239 -i "$work/loop.mkv" -c copy "$long"
export FIRST_FRAGMENT_ONLY=1  # both would transcode the hour that follows
bare_ffmpeg "bare ffmpeg seek 1080p" "$long" 4.0 -ss 3600 | tee "$work/bare.txt"
episode=$(add_episode "$port" "$long")
trovix "trovix seek 1080p" "http://127.0.0.1:$port/api/video/mp4/$episode/v.mp4?start=3600" | tee "$work/trovix.txt"
ratio "seek to 1:00:00 of 2 hours, 1080p" "$work/trovix.txt" "$work/bare.txt"
unset FIRST_FRAGMENT_ONLY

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
