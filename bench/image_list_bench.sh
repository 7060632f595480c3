#!/usr/bin/env bash
# The image browser's list of a folder of 10,000 JPEGs (GET /api/files/list/image/...), median
# wall time of 20 requests, beside a bare walk of the same folder that opens and closes each file
# (Python: scandir, open, close), median of 20 walks, same run, warm cache for both.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/media_lib.sh"

bench_init "${1:-build}"
count=${PICTURES:-10000}

folder="$work/pictures"
mkdir -p "$folder"
ffmpeg -v error -f lavfi -i "testsrc=size=64x48" -frames:v 1 "$work/one.jpg"
python3 - "$work/one.jpg" "$folder" "$count" <<'PY'
import os, shutil, sys
src, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(src, "rb").read()
for i in range(count):
    with open(os.path.join(folder, f"{i:05d}.jpg"), "wb") as f:
        f.write(data)
PY

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
ep=$(add_episode "$port" "$folder")
url="http://127.0.0.1:$port/api/files/list/image/$ep"
listed=$(curl -sf "$url" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["data"]))')
[ "$listed" = "$count" ] || { echo "the route listed $listed of $count pictures" >&2; exit 1; }

route_ms=$(median_ms "$url" 20)
walk_ms=$(python3 - "$folder" 20 <<'PY'
import os, statistics, sys, time
folder, runs = sys.argv[1], int(sys.argv[2])
def walk(d):
    n = 0
    for e in os.scandir(d):
        if e.is_dir(follow_symlinks=False):
            n += walk(e.path)
        else:
            os.close(os.open(e.path, os.O_RDONLY | os.O_NONBLOCK))
            n += 1
    return n
walk(folder)
times = []
for _ in range(runs):
    t = time.perf_counter()
    walk(folder)
    times.append((time.perf_counter() - t) * 1000)
print(f"{statistics.median(times):.3f}")
PY
)
echo "list of $count pictures through the route: $route_ms ms (median of 20)"
echo "bare walk opening each file:             $walk_ms ms (median of 20)"
echo "route/walk = $(python3 -c "print(round($route_ms / $walk_ms, 2))") (goal: within 2)"
