# Helpers of the media benchmarks: catalogue rows through the admin API of a running server
# (reachable from the loopback while admin login is off).

# add_episode PORT SRC: creates a resource with one episode of SRC; prints the episode id.
add_episode() {
  local port=$1 src=$2
  python3 - "$port" "$src" <<'PY'
import json, sys, urllib.request
port, src = sys.argv[1], sys.argv[2]
def call(method, path, body=None):
    req = urllib.request.Request(f"http://127.0.0.1:{port}{path}", method=method,
                                 data=None if body is None else json.dumps(body).encode(),
                                 headers={"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(req))
base = call("GET", "/api/app/data")["data"]["filesBases"][0]["id"]
res = call("POST", "/api/resource/create", {"resource": {"filesBases_id": base, "mode": "movies", "title": "bench"},
                                            "dramaSeries": [{"src": src}]})
print(res["data"]["dramaSeries"][0]["id"])
PY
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

# media_bench_init: a temporary folder in $work, removed at exit together with the server that
# start_trovix started.
media_bench_init() {
  work=$(mktemp -d)
  trap media_bench_cleanup EXIT
}

media_bench_cleanup() {
  [ -n "${TROVIX_PID:-}" ] && kill "$TROVIX_PID" 2>/dev/null || true
  [ -n "${TROVIX_PID:-}" ] && wait "$TROVIX_PID" 2>/dev/null || true
  rm -rf "$work"
}
