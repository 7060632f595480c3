"""Media work against the catalogue: many live transcodes from some loopback peers, a catalogue
page from another one.

media_work_load.py PORT EPISODE PEERS REQUESTS SECONDS

Prints the catalogue page's latency on the idle server, then opens REQUESTS transcodes at once
spread over PEERS addresses (127.0.0.2, 127.0.0.3, ...), each read to its end or for SECONDS,
and meanwhile samples how many ffmpeg run under the server and times the catalogue page again
from 127.0.0.200. With REQUESTS 0 it only times the catalogue page for SECONDS (the caller loads
the machine). Only loopback addresses are used."""
import http.client
import json
import os
import statistics
import subprocess
import sys
import threading
import time

port, episode, peers, requests, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
server_pid = int(os.environ["TROVIX_PID"])

def files_base():
    conn = http.client.HTTPConnection("127.0.0.1", int(port))
    conn.request("GET", "/api/app/data")
    return json.loads(conn.getresponse().read())["data"]["filesBases"][0]["id"]


PAGE = json.dumps({"page": 1, "limit": 20, "fetchCount": True, "filesBasesId": files_base(),
                   "searchData": {"sort": "addTimeDesc"}})


def catalogue_times(count):
    """Milliseconds of `count` sequential catalogue pages on one connection from 127.0.0.200."""
    conn = http.client.HTTPConnection("127.0.0.1", int(port), source_address=("127.0.0.200", 0))
    times = []
    for _ in range(count):
        t = time.perf_counter()
        conn.request("POST", "/api/resource/dataList", PAGE, {"Content-Type": "application/json"})
        r = conn.getresponse()
        r.read()
        assert r.status == 200, r.status
        times.append((time.perf_counter() - t) * 1000)
    return times


def summary(times):
    times = sorted(times)
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    return f"p50 {statistics.median(times):.1f} ms, p99 {p99:.1f} ms, max {times[-1]:.1f} ms ({len(times)} pages)"


def ffmpeg_children():
    out = subprocess.run(["ps", "-o", "comm=", "--ppid", str(server_pid)], capture_output=True, text=True).stdout
    return sum(1 for line in out.split() if line == "ffmpeg")


statuses = {}
lock = threading.Lock()


def transcode(peer):
    deadline = time.monotonic() + seconds
    try:
        conn = http.client.HTTPConnection("127.0.0.1", int(port), timeout=seconds + 10, source_address=(peer, 0))
        conn.request("GET", f"/api/video/mp4/{episode}/v.mp4")
        r = conn.getresponse()
        with lock:
            statuses[r.status] = statuses.get(r.status, 0) + 1
        while time.monotonic() < deadline and r.read(65536):
            pass
        conn.close()
    except Exception as e:  # noqa: BLE001 - counted, the run goes on
        with lock:
            statuses[type(e).__name__] = statuses.get(type(e).__name__, 0) + 1


print("idle server, catalogue page:", summary(catalogue_times(300)))
if requests == 0:
    # the reference: only the catalogue, while the caller loads the machine by other means
    loaded = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        loaded += catalogue_times(20)
    print("under that load, catalogue page:", summary(loaded))
    sys.exit(0)
threads = [threading.Thread(target=transcode, args=(f"127.0.0.{2 + i % peers}",)) for i in range(requests)]
for t in threads:
    t.start()
most = 0
stop = threading.Event()


def sample():
    global most
    while not stop.is_set():
        most = max(most, ffmpeg_children())
        time.sleep(0.05)


sampler = threading.Thread(target=sample)
sampler.start()
time.sleep(1)  # the transcodes are running or turned away by now
loaded = []
end = time.monotonic() + seconds - 2
while time.monotonic() < end:
    loaded += catalogue_times(20)
for t in threads:
    t.join()
stop.set()
sampler.join()
print(f"{requests} transcodes from {peers} peer(s): answers {dict(sorted(statuses.items(), key=str))}, "
      f"most ffmpeg at once {most}")
print("under that load, catalogue page:", summary(loaded))
