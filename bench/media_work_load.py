"""Unread live transcodes from some loopback peers, a catalogue page from another one.

media_work_load.py PORT EPISODE PEERS SECONDS

Prints the catalogue page's latency on the idle server, then for SECONDS opens two transcodes a
second spread over PEERS addresses (127.0.0.2, 127.0.0.3, ...) and reads none of them (each
with a 4 KiB receive buffer, kept open), while it samples every 0.2 s how many ffmpeg run under
the server and times the catalogue page from 127.0.0.200. Then it hangs up and waits until no
ffmpeg is left. With PEERS 0 it only times the catalogue page for SECONDS (the caller loads the
machine). Only loopback addresses are used."""
import http.client
import json
import os
import socket
import statistics
import subprocess
import sys
import threading
import time

port, episode, peers, seconds = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
server_pid = int(os.environ["TROVIX_PID"])
OPENED_PER_SECOND = 2


def files_base():
    conn = http.client.HTTPConnection("127.0.0.1", port)
    conn.request("GET", "/api/app/data")
    return json.loads(conn.getresponse().read())["data"]["filesBases"][0]["id"]


PAGE = json.dumps({"page": 1, "limit": 20, "fetchCount": True, "filesBasesId": files_base(),
                   "searchData": {"sort": "addTimeDesc"}})


def catalogue_times(count):
    """Milliseconds of `count` sequential catalogue pages on one connection from 127.0.0.200."""
    conn = http.client.HTTPConnection("127.0.0.1", port, source_address=("127.0.0.200", 0))
    times = []
    for _ in range(count):
        t = time.perf_counter()
        conn.request("POST", "/api/resource/dataList", PAGE, {"Content-Type": "application/json"})
        r = conn.getresponse()
        r.read()
        assert r.status == 200, r.status
        times.append((time.perf_counter() - t) * 1000)
    return times


def catalogue_for(duration):
    times = []
    end = time.monotonic() + duration
    while time.monotonic() < end:
        times += catalogue_times(20)
    return times


def summary(times):
    times = sorted(times)
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    return f"p50 {statistics.median(times):.1f} ms, p99 {p99:.1f} ms, max {times[-1]:.1f} ms ({len(times)} pages)"


def ffmpeg_children():
    out = subprocess.run(["ps", "-o", "comm=", "--ppid", str(server_pid)], capture_output=True, text=True).stdout
    return sum(1 for line in out.split() if line == "ffmpeg")


print("idle server, catalogue page:", summary(catalogue_times(300)))
if peers == 0:
    print("under that load, catalogue page:", summary(catalogue_for(seconds)))
    sys.exit(0)

statuses = {}
unread = []
lock = threading.Lock()


def open_unread(peer):
    """One transcode that is never read: only its answer's head is taken."""
    try:
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.bind((peer, 0))
        s.connect(("127.0.0.1", port))
        s.sendall(f"GET /api/video/mp4/{episode}/v.mp4 HTTP/1.1\r\nHost: bench\r\n\r\n".encode())
        head = b""
        while b"\r\n" not in head:
            got = s.recv(1)
            if not got:
                raise ConnectionError("closed before the head")
            head += got
        status = head.split()[1].decode()
        with lock:
            statuses[status] = statuses.get(status, 0) + 1
            unread.append(s)
    except OSError as e:
        with lock:
            statuses[type(e).__name__] = statuses.get(type(e).__name__, 0) + 1


most = 0
stop = threading.Event()


def sample():
    global most
    while not stop.wait(0.2):
        most = max(most, ffmpeg_children())


def opener():
    openers = []
    for i in range(int(seconds * OPENED_PER_SECOND)):
        t = threading.Thread(target=open_unread, args=(f"127.0.0.{2 + i % peers}",))
        t.start()
        openers.append(t)
        time.sleep(1 / OPENED_PER_SECOND)
    for t in openers:
        t.join()


sampler = threading.Thread(target=sample)
sampler.start()
opening = threading.Thread(target=opener)
opening.start()
loaded = catalogue_for(seconds)
opening.join()
stop.set()
sampler.join()
print(f"{int(seconds * OPENED_PER_SECOND)} unread transcodes from {peers} peer(s), {OPENED_PER_SECOND} a second: "
      f"answers {dict(sorted(statuses.items()))}, most ffmpeg at once {most}")
print("under that load, catalogue page:", summary(loaded))
for s in unread:
    s.close()
end = time.monotonic() + 30
while ffmpeg_children() and time.monotonic() < end:
    time.sleep(0.2)
print(f"after hanging up: {ffmpeg_children()} ffmpeg left")
