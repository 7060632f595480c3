#!/usr/bin/env bash
# HLS: (1) the first playlist request of a 10-minute 720p file against the bare ffprobe key-frame
# scan (goal: ratio <= 1.2), and a second request, served as stored (goal: median <= 2 ms);
# (2) one 3 s segment of a 1080p file: time to first byte and total, against bare ffmpeg run
# with the same arguments (goal: ratio <= 1.1); (3) every segment of a 60 s MPEG-4 part 2 AVI
# with a key frame every 12 frames, fetched in order with the server on two cores, against the
# video's length (goal: less), beside the same video cut at every key frame (none under 0.5 s).
# Same machine, same run.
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
ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=25 -f lavfi -i sine -t 60 -c:v mpeg4 -q:v 4 \
  -c:a libmp3lame "$work/films/keys12.avi"

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
ep720=$(add_episode "$port" "$work/films/long720.mp4")
ep1080=$(add_episode "$port" "$work/films/clip1080.mp4")
epAvi=$(add_episode "$port" "$work/films/keys12.avi")

# (1) playlist: the first request of an episode's playlist (its stored file removed before each
# round) against the bare scan, alternating, median of 5 each. A short clip's playlist first: what
# the server does once for all (the tool check, its first connections) is not the episode's.
ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx264 -preset ultrafast "$work/films/warm.mp4"
epWarm=$(add_episode "$port" "$work/films/warm.mp4")
curl -sf -o /dev/null "http://127.0.0.1:$port/api/video/m3u8/$epWarm/v.m3u8"
probe_times=() first_times=()
for _ in 1 2 3 4 5; do
  probe_times+=("$(python3 - "$work/films/long720.mp4" <<'PY'
import subprocess, sys, time
t = time.perf_counter()
subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,flags",
                "-of", "csv=print_section=0", "file:" + sys.argv[1]], stdout=subprocess.DEVNULL, check=True)
print(f"{time.perf_counter() - t:.4f}")
PY
)")
  rm -f "$work/films/long720.mp4.m3u8"
  first_times+=("$(curl -s -o "$work/first.m3u8" -w '%{time_total}' "http://127.0.0.1:$port/api/video/m3u8/$ep720/v.m3u8")")
done
probe_s=$(printf '%s\n' "${probe_times[@]}" | median)
first_s=$(printf '%s\n' "${first_times[@]}" | median)
segments=$(grep -c '^#EXTINF' "$work/first.m3u8")
echo "playlist, 10 min 720p ($segments segments), median of 5: first request ${first_s} s, bare ffprobe key-frame scan ${probe_s} s"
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

# (3) the AVI's segments in order, the server and its ffmpeg runs on two cores
taskset -a -p -c 0,1 "$TROVIX_PID" >/dev/null
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$port" "$epAvi" "$work/films/keys12.avi" <<'PY'
import http.client, subprocess, sys, time
port, ep, path = sys.argv[1], sys.argv[2], sys.argv[3]
conn = http.client.HTTPConnection("127.0.0.1", int(port))
def get(target):
    conn.request("GET", target)
    return conn.getresponse().read()
lines = get(f"/api/video/m3u8/{ep}/v.m3u8").decode().splitlines()
playlist = [(float(a[8:-1]), b) for a, b in zip(lines, lines[1:]) if a.startswith("#EXTINF:")]
keys = [float(t) for t in subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-skip_frame", "nokey",
        "-show_entries", "frame=pts_time", "-of", "csv=p=0", path], capture_output=True, text=True, check=True).stdout.split()]
length = sum(d for d, _ in playlist)
starts = []  # every key frame at least 0.5 s after the one before
for k in keys:
    if not starts or k - starts[-1] >= 0.5: starts.append(k)
before = [(b - a, f"/api/hls_video/{ep}/{a:.3f}/{b - a:.3f}.ts") for a, b in zip(starts, starts[1:] + [length])]
def fetch(segments):
    t = time.perf_counter(); slower = 0
    for duration, target in segments:
        s = time.perf_counter(); get(target)
        slower += time.perf_counter() - s > duration
    return time.perf_counter() - t, slower
served, slow = fetch(playlist)
cut, cut_slow = fetch(before)
print(f"60 s AVI, key frame every 0.48 s, server on 2 cores: {len(playlist)} segments "
      f"(shortest but the last {min(d for d, _ in playlist[:-1]):.2f} s) fetched in {served:.1f} s, {slow} slower than they play; "
      f"the video lasts {length:.1f} s (goal: less)")
print(f"  cut at every key frame (none under 0.5 s): {len(before)} segments in {cut:.1f} s, {cut_slow} slower than they play")
PY
