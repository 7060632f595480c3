#!/usr/bin/env bash
# HLS: (1) the first playlist request of a 10-minute 720p file against the bare ffprobe key-frame
# scan it runs (goal: ratio <= 1.2), and a second request, served as stored (goal: median <= 2 ms);
# (2) one 3 s segment of a 1080p file: time to first byte and total, against bare ffmpeg run
# with the same arguments (goal: ratio <= 1.1). Same machine, same run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/media_lib.sh"

bench_init "${1:-build}"

mkdir -p "$work/films"
echo "making clips (10 min 720p, 30 s 1080p) ..."
ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=25:duration=600 -f lavfi -i sine=duration=600 \
  -c:v libx264 -preset ultrafast -g 100 -c:a aac -shortest "$work/films/long720.mp4"
ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=30 -f lavfi -i sine=duration=30 \
  -c:v libx264 -preset veryfast -g 50 -c:a aac -shortest "$work/films/clip1080.mp4"

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
ep720=$(add_episode "$port" "$work/films/long720.mp4")
ep1080=$(add_episode "$port" "$work/films/clip1080.mp4")

# (1) playlist
probe_s=$(python3 - "$work/films/long720.mp4" <<'PY'
import subprocess, sys, time
t = time.perf_counter()
subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,flags",
                "-of", "csv=print_section=0", "file:" + sys.argv[1]], stdout=subprocess.DEVNULL, check=True)
print(f"{time.perf_counter() - t:.4f}")
PY
)
first_s=$(curl -s -o "$work/first.m3u8" -w '%{time_total}' "http://127.0.0.1:$port/api/video/m3u8/$ep720/v.m3u8")
segments=$(grep -c '^#EXTINF' "$work/first.m3u8")
echo "playlist, 10 min 720p ($segments segments): first request ${first_s} s, bare ffprobe key-frame scan ${probe_s} s"
echo "  first request / ffprobe scan = $(python3 -c "print(round($first_s / $probe_s, 3))") (goal <= 1.2)"
echo "  second request (stored): median $(median_ms "http://127.0.0.1:$port/api/video/m3u8/$ep720/v.m3u8" 200) ms (goal <= 2 ms)"

# (2) one 3 s segment of 1080p, start 9 s
python3 - "$port" "$ep1080" "$work/films/clip1080.mp4" <<'PY'
import http.client, statistics, subprocess, sys, time
port, ep, path = sys.argv[1], sys.argv[2], sys.argv[3]
args = ["ffmpeg", "-ss", "9.000000", "-i", "file:" + path, "-t", "3.000000", "-c:v", "libx264", "-c:a", "aac",
        "-f", "mpegts", "-output_ts_offset", "9.000000", "-preset", "ultrafast", "-crf", "23", "-b:a", "128k",
        "-b:v", "2000k", "-b:a", "128k", "-threads", "0", "pipe:1"]
def bare():
    t = time.perf_counter()
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    p.stdout.read(1); first = time.perf_counter() - t
    p.stdout.read(); p.wait()
    return first, time.perf_counter() - t
def served():
    t = time.perf_counter()
    c = http.client.HTTPConnection("127.0.0.1", int(port))
    c.request("GET", f"/api/hls_video/{ep}/9.000/3.000")
    r = c.getresponse(); r.read(1); first = time.perf_counter() - t
    r.read(); c.close()
    return first, time.perf_counter() - t
runs = 7
b = [bare() for _ in range(runs)]
s = [served() for _ in range(runs)]
med = lambda xs, i: statistics.median(x[i] for x in xs)
print(f"segment 3 s of 1080p, median of {runs}: trovix first byte {med(s,0)*1000:.0f} ms, total {med(s,1)*1000:.0f} ms; "
      f"bare ffmpeg first byte {med(b,0)*1000:.0f} ms, total {med(b,1)*1000:.0f} ms")
print(f"  ratio first byte {med(s,0)/med(b,0):.3f}, total {med(s,1)/med(b,1):.3f} (goal <= 1.1)")
PY
