# Helpers of the media benchmarks: an episode in a running server, clips made with ffmpeg.

# add_episode PORT SRC: creates a resource with one episode SRC in the first files base through
# the admin API (allowed from this machine while administrator login is off) and prints the
# episode's id.
add_episode() {
  local port=$1 src=$2 base body id
  base=$(curl -sf "http://127.0.0.1:$port/api/app/data" | python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["filesBases"][0]["id"])')
  body=$(python3 -c 'import json,sys; print(json.dumps({"resource":{"filesBases_id":sys.argv[2],"mode":"movies","title":"bench"},"dramaSeries":[{"src":sys.argv[1]}]}))' "$src" "$base")
  id=$(curl -sf -X POST -H 'Content-Type: application/json' --data "$body" "http://127.0.0.1:$port/api/resource/create" |
       python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["dramaSeries"][0]["id"])')
  echo "$id"
}

# make_clip OUT SECONDS WxH VCODEC ACODEC [extra output args]: a test-pattern clip with a tone.
make_clip() {
  local out=$1 secs=$2 size=$3 vcodec=$4 acodec=$5; shift 5
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t "$secs" -c:v "$vcodec" -preset ultrafast -pix_fmt yuv420p -c:a "$acodec" "$@" "$out"
}

# median: the median of the numbers on stdin.
median() {
  python3 -c 'import statistics,sys; print("%.4f" % statistics.median(float(l) for l in sys.stdin if l.strip()))'
}

# median_ms URL COUNT: the median wall time of COUNT sequential GETs, in milliseconds.
median_ms() {
  python3 - "$1" "$2" <<'PY'
import http.client, statistics, sys, time, urllib.parse
url, count = urllib.parse.urlsplit(sys.argv[1]), int(sys.argv[2])
conn = http.client.HTTPConnection(url.hostname, url.port)
times = []
for _ in range(count):
    t = time.perf_counter()
    conn.request("GET", url.path + ("?" + url.query if url.query else ""))
    r = conn.getresponse(); r.read()
    times.append((time.perf_counter() - t) * 1000)
print(f"{statistics.median(times):.3f}")
PY
}
