"""Loads of the media bench, from loopback addresses only; each prints its figures.

media_fair_load.py decode PORT FILM_EP PICS_EP SECONDS
  4 addresses (127.0.0.2-5) each keep two thumbnails of big.jpg (a 9990x9990 progressive JPEG)
  asked for SECONDS; meanwhile another address (127.0.0.50) starts 10 films (the first 64 KiB of
  a transcode) and asks a thumbnail of mid.jpg (24 MP), and the machine (127.0.0.1) asks one too.
media_fair_load.py churn PORT FILM_EP ATTACKERS SECONDS
  ATTACKERS addresses (127.0.2.1-254) keep opening unread transcodes (each a new one every second)
  while another address (127.0.0.50) starts 10 films.
media_fair_load.py memory PORT FILM_EP PEERS SECONDS
  PEERS addresses open unread transcodes (two a second in all) for SECONDS while another address
  (127.0.0.60) reads one transcode to its end; samples the ffmpeg under the server and their RSS.
The server's pid is in TROVIX_PID."""
import http.client
import os
import socket
import subprocess
import sys
import threading
import time

mode, port = sys.argv[1], int(sys.argv[2])
server_pid = int(os.environ["TROVIX_PID"])
lock = threading.Lock()
stop = threading.Event()


def connect(peer, rcvbuf=0):
    s = socket.socket()
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.bind((peer, 0))
    s.connect(("127.0.0.1", port))
    return s


def read_head(s):
    head = b""
    while b"\r\n\r\n" not in head:
        got = s.recv(4096)
        if not got:
            raise ConnectionError("closed before the head")
        head += got
    h, rest = head.split(b"\r\n\r\n", 1)
    return int(h.split()[1]), rest


def read_body(s, rest, enough=None):
    """Reads a chunked body: (bytes, ended with its end marker)."""
    buf, body = rest, 0
    while True:
        while b"\r\n" not in buf:
            got = s.recv(65536)
            if not got:
                return body, False
            buf += got
        line, buf = buf.split(b"\r\n", 1)
        size = int(line.split(b";")[0], 16)
        if size == 0:
            return body, True
        while len(buf) < size + 2:
            got = s.recv(65536)
            if not got:
                return body + len(buf), False
            buf += got
        body += size
        buf = buf[size + 2:]
        if enough and body >= enough:
            return body, False


def film_start(peer, episode, timeout=60):
    """(status, seconds to 64 KiB of the transcode or to the refusal)."""
    t = time.monotonic()
    s = connect(peer)
    s.settimeout(timeout)
    try:
        s.sendall(f"GET /api/video/mp4/{episode}/v.mp4 HTTP/1.1\r\nHost: b\r\n\r\n".encode())
        status, rest = read_head(s)
        if status == 200:
            got, _ = read_body(s, rest, 64 * 1024)
            if got < 64 * 1024:
                status = -1
        return status, time.monotonic() - t
    except OSError as e:
        return type(e).__name__, time.monotonic() - t
    finally:
        s.close()


def get(peer, target, timeout=300):
    t = time.monotonic()
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(peer, 0))
    try:
        conn.request("GET", target)
        r = conn.getresponse()
        r.read()
        return r.status, time.monotonic() - t
    except OSError as e:
        return type(e).__name__, time.monotonic() - t
    finally:
        conn.close()


def children(name):
    out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(server_pid)], capture_output=True, text=True).stdout
    return [int(line.split()[0]) for line in out.splitlines() if line.split()[1:] == [name]]


def rss(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def threads(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("Threads:"):
                return int(line.split()[1])
    return 0


peaks = {"ffmpeg": 0, "ffmpeg_mb": 0, "server_mb": 0, "threads": 0}


def sampler():
    while not stop.wait(0.2):
        ff = children("ffmpeg")
        ff_mb = sum(rss(p) for p in ff) >> 20
        with lock:
            peaks["ffmpeg"] = max(peaks["ffmpeg"], len(ff))
            peaks["ffmpeg_mb"] = max(peaks["ffmpeg_mb"], ff_mb)
            peaks["server_mb"] = max(peaks["server_mb"], rss(server_pid) >> 20)
            peaks["threads"] = max(peaks["threads"], threads(server_pid))


def tally(results):
    out = {}
    for r in results:
        out[str(r)] = out.get(str(r), 0) + 1
    return dict(sorted(out.items()))


def start_sampler():
    t = threading.Thread(target=sampler, daemon=True)
    t.start()
    return t


def victim_films(episode, count=10, peer="127.0.0.50"):
    results = []
    for _ in range(count):
        status, took = film_start(peer, episode)
        results.append((status, took))
        time.sleep(1)
    ok = [t for s, t in results if s == 200]
    print(f"another address: {len(ok)} of {count} films started"
          + (f" (64 KiB after {min(ok):.1f}-{max(ok):.1f} s)" if ok else "")
          + f"; answers {tally(s for s, _ in results)}")


def decode(film, pics, seconds):
    big = f"/api/files/image/{pics}/YmlnLmpwZw==?thumbWidth=300"  # big.jpg
    mid = f"/api/files/image/{pics}/bWlkLmpwZw==?thumbWidth=300"  # mid.jpg
    answers = []

    def keep_asking(peer):
        while not stop.is_set():
            status, _ = get(peer, big)
            with lock:
                answers.append(status)
            if status != 200:
                time.sleep(2)

    workers = [threading.Thread(target=keep_asking, args=(f"127.0.0.{2 + i // 2}",), daemon=True) for i in range(8)]
    for w in workers:
        w.start()
    start_sampler()
    time.sleep(5)  # the line is full
    victim_films(film)
    for peer, who in (("127.0.0.50", "another address"), ("127.0.0.1", "the machine")):
        status, took = get(peer, mid)
        print(f"{who}: 24 MP thumbnail {status} after {took:.1f} s")
    time.sleep(max(0, seconds - 30))
    stop.set()
    for w in workers:
        w.join()
    print(f"4 x 2 thumbnails of the 100 MP picture: answers {tally(answers)}; server RSS at most {peaks['server_mb']} MiB")


def open_unread(peer, film, statuses, opened):
    """One transcode that is never read: only its answer's head is taken."""
    try:
        s = connect(peer, 4096)
        s.settimeout(60)
        s.sendall(f"GET /api/video/mp4/{film}/v.mp4 HTTP/1.1\r\nHost: b\r\n\r\n".encode())
        status, _ = read_head(s)
        with lock:
            statuses.append(status)
            opened.append(s)
    except OSError as e:
        with lock:
            statuses.append(type(e).__name__)


def churn(film, attackers, seconds):
    opened = []
    statuses = []

    def attacker(peer):
        while not stop.is_set():
            open_unread(peer, film, statuses, opened)
            time.sleep(1)

    # apart from the other address's 127.0.0.50, however many there are
    workers = [threading.Thread(target=attacker, args=(f"127.0.2.{1 + i}",), daemon=True) for i in range(attackers)]
    for w in workers:
        w.start()
    start_sampler()
    time.sleep(5)
    victim_films(film)
    time.sleep(max(0, seconds - 5 - 30))
    stop.set()
    for w in workers:
        w.join()
    for s in opened:
        s.close()
    print(f"churn from {attackers} addresses: {len(statuses)} unread transcodes asked, answers {tally(statuses)}; "
          f"server threads at most {peaks['threads']}, ffmpeg at most {peaks['ffmpeg']}")


def memory(film, peers, seconds):
    opened = []
    statuses = []

    viewer = {}

    def watch():
        # a player that asks again when told to come back, then reads to the end
        t = time.monotonic()
        while True:
            s = connect("127.0.0.60")
            s.settimeout(600)
            s.sendall(f"GET /api/video/mp4/{film}/v.mp4 HTTP/1.1\r\nHost: b\r\n\r\n".encode())
            status, rest = read_head(s)
            if status == 200:
                viewer["bytes"], viewer["whole"] = read_body(s, rest)
                viewer["took"] = time.monotonic() - t
                return
            viewer["refused"] = viewer.get("refused", 0) + 1
            s.close()
            time.sleep(2)

    start_sampler()
    watcher = threading.Thread(target=watch)
    watcher.start()
    openers = []
    for i in range(int(seconds * 2)):
        t = threading.Thread(target=open_unread, args=(f"127.0.1.{1 + i % peers}", film, statuses, opened))
        t.start()
        openers.append(t)
        time.sleep(0.5)
    for t in openers:
        t.join()
    watcher.join()
    stop.set()
    for s in opened:
        s.close()
    print(f"{len(statuses)} unread 4K transcodes from {peers} addresses: answers {tally(statuses)}; "
          f"ffmpeg at most {peaks['ffmpeg']} holding at most {peaks['ffmpeg_mb']} MiB; server RSS at most {peaks['server_mb']} MiB")
    print(f"a reading viewer: {viewer.get('bytes', 0)} bytes, {'to its end' if viewer.get('whole') else 'CUT'} "
          f"after {viewer.get('took', 0):.0f} s ({viewer.get('refused', 0)} times told to come back first)")


{"decode": lambda: decode(sys.argv[3], sys.argv[4], float(sys.argv[5])),
 "churn": lambda: churn(sys.argv[3], int(sys.argv[4]), float(sys.argv[5])),
 "memory": lambda: memory(sys.argv[3], int(sys.argv[4]), float(sys.argv[5]))}[mode]()
