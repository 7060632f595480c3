# Helpers of the media benchmarks: an episode in a running server, clips made with ffmpeg.

# add_episode PORT SRC: creates a resource with one episode SRC through the admin API (allowed
# from this machine while administrator login is off) and prints the episode's id.
add_episode() {
  local port=$1 src=$2 body id
  body=$(python3 -c 'import json,sys; print(json.dumps({"resource":{"filesBases_id":"bench","mode":"movies","title":"bench"},"dramaSeries":[{"src":sys.argv[1]}]}))' "$src")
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
