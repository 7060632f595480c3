#!/usr/bin/env bash
# Disk-scan import against MiniDLNA's full scan of the same tree.
#
#   bash bench/import_bench.sh [BUILD_DIR]      N=10000 by default (N=2000 for a quick run)
#   TREE=DIR TREE2=DIR2 reuse trees that make-tree.sh built with the same N.
#
# 1. make-tree.sh builds N videos (each with an NFO and a cover) in N/10 folders; MiniDLNA scans it.
# 2. trovix: one scan, then one per-file import after another (as the web client sends them) with
#    definition probing, NFO and covers on. Ratio = (scan + imports) / MiniDLNA's scan; goal <= 1.
#    Meanwhile another client reads the first resource-list page with count; its median latency
#    is set beside the same page on the idle server (goal <= 2x).
# 3. Where an import's time goes: 200 videos of a fresh files base imported with each part off.
# 4. The scan alone over 2N files of which N are stored (checkPath on).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
N=${N:-10000}
SHARED=${SHARED_BENCH:-/work/shared/bench}
source "$HERE/lib.sh"

command -v minidlnad >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends minidlna >/dev/null

WORK=$(mktemp -d /tmp/trovix-import-bench-XXXXXX)
TROVIX_PID=
cleanup() {
  if [ -n "$TROVIX_PID" ]; then kill "$TROVIX_PID" 2>/dev/null || true; wait "$TROVIX_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

TREE=${TREE:-$WORK/tree}
TREE2=${TREE2:-$WORK/tree2}
[ -d "$TREE" ] || bash "$SHARED/make-tree.sh" "$TREE" "$N"
[ -d "$TREE2" ] || bash "$SHARED/make-tree.sh" "$TREE2" "$N" >/dev/null
peer=$(bash "$SHARED/minidlna-scan.sh" "$TREE")
echo "$peer"
peer_s=$(sed -n 's/.*: \([0-9.]*\) s .*/\1/p' <<<"$peer")

port=$(free_port)
start_trovix "$BUILD/bin/trovix_server" "$WORK/server" "$port"

python3 - "$port" "$TREE" "$TREE2" "$N" "$peer_s" <<'PY'
import json, statistics, sys, threading, time, urllib.request

port, tree, tree2, n, peer_s = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5])
base = f"http://127.0.0.1:{port}/api"

def call(method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method, headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=600) as r:
        env = json.loads(r.read())
    if not env["status"]:
        raise SystemExit(f"{path}: {env}")
    return env["data"]

def new_files_base(name):
    pb = call("POST", "/performerBases/create", {"name": name + " cast"})
    return call("POST", "/filesBases/create", {"name": name, "mainPerformerBasesId": pb["id"],
                                              "relatedPerformerBasesIds": []})["id"]

def config(folders, definition=True, nfo=True, cover=True, check=False):
    return {"scanDiskPaths": folders, "videoSuffixName": ["mp4"], "autoGetVideoDefinition": definition,
            "resourceNamingMode": "fileName", "coverPosterMatchName": ["fileName", "cover"] if cover else [],
            "coverPosterFuzzyMatch": False, "coverPosterUseRandomImageIfNoMatch": False,
            "coverPosterSuffixName": ["jpg"] if cover else [], "coverPosterType": -1, "coverPosterWidth": 0,
            "coverPosterHeight": 0, "autoCreatePoster": False, "checkPath": check, "folderToSeries": False,
            "folderToSeriesSort": False,
            "nfo": {"nfoStatus": nfo, "roots": ["movie"], "titles": ["title"], "issueNumbers": [],
                    "issuingDates": ["premiered"], "abstracts": ["plot"], "tags": ["genre"], "tagAutoCreate": True,
                    "performerNames": ["actor.name"], "performerMatchAliasName": False,
                    "performerAutoCreate": True, "performerThumbs": []}}

def import_all(fb, cfg, paths):
    t = time.perf_counter()
    for p in paths:
        call("POST", "/importData/scanDiskImportData", {"filesBases_id": fb, "config": cfg, "filePath": p})
    return time.perf_counter() - t

def page_latency(fb):
    t = time.perf_counter()
    call("POST", "/resource/dataList", {"filesBasesId": fb, "page": 1, "limit": 30, "fetchCount": True,
                                        "searchData": {"sort": ""}})
    return time.perf_counter() - t

fb = new_files_base("bench")
cfg = config([tree])

t = time.perf_counter()
paths = call("POST", "/importData/scanDiskImportPaths", {"filesBases_id": fb, "config": cfg})
scan_s = time.perf_counter() - t
assert len(paths) == n, len(paths)

# The first thousand imports, then the idle page, then the rest with a reader alongside.
first = min(1000, n)
imp_s = import_all(fb, cfg, paths[:first])
idle = statistics.median(page_latency(fb) for _ in range(50))
during, stop = [], threading.Event()
def reader():
    while not stop.is_set():
        during.append(page_latency(fb))
        time.sleep(0.05)
th = threading.Thread(target=reader); th.start()
imp_s += import_all(fb, cfg, paths[first:])
stop.set(); th.join()
busy = statistics.median(during) if during else float("nan")

total = scan_s + imp_s
print(f"trovix scan {n} files: {scan_s:.2f} s; imports: {imp_s:.2f} s ({imp_s / n * 1000:.1f} ms/file)")
print(f"import ratio (scan + imports) / minidlna: {total:.2f} / {peer_s:.2f} = {total / peer_s:.2f} (goal <= 1.0)")
print(f"resource page (first page, count): idle {idle * 1000:.1f} ms, during import {busy * 1000:.1f} ms "
      f"({len(during)} reads) = {busy / idle:.2f}x (goal <= 2)")
rows = call("POST", "/resource/dataList", {"filesBasesId": fb, "page": 1, "limit": 1, "fetchCount": True,
                                           "searchData": {}})
info = call("GET", "/resource/info/" + rows["dataList"][0]["id"])
print(f"check: {rows['total']} resources; newest: title {info['title']!r}, definition {info['definition']!r}, "
      f"cover {info['coverPosterWidth']}x{info['coverPosterHeight']}, {len(info['tags'])} tag(s), "
      f"{len(info['performers'])} performer(s)")

# Where the time goes: the same 200 videos into fresh files bases, one part more each time.
sample = paths[:200]
steps = [("nothing (resource + episode only)", dict(definition=False, nfo=False, cover=False)),
         ("+ cover", dict(definition=False, nfo=False, cover=True)),
         ("+ NFO", dict(definition=False, nfo=True, cover=True)),
         ("+ definition probe", dict(definition=True, nfo=True, cover=True))]
prev = None
for name, opts in steps:
    s = import_all(new_files_base("parts " + name), config([tree], **opts), sample) / len(sample) * 1000
    print(f"  per import, {name}: {s:.2f} ms" + (f" (+{s - prev:.2f})" if prev is not None else ""))
    prev = s

# The scan alone: 2N files, N of them stored.
cfg2 = config([tree, tree2], check=True)
t = time.perf_counter()
fresh = call("POST", "/importData/scanDiskImportPaths", {"filesBases_id": fb, "config": cfg2})
print(f"scan alone, {2 * n} files with {n} stored (checkPath): {time.perf_counter() - t:.2f} s, {len(fresh)} new")
PY
