"""Pictures against the server's memory: thumbnails of a huge progressive JPEG asked at once from
several loopback addresses, and many full-size requests whose clients read nothing.

image_memory_load.py PORT SERVER_PID EPISODE PROGRESSIVE_NAME BIG_NAME BIG_PATH MEDIUM_NAME MEDIUM_PATH

For each attack prints the server's peak resident memory (VmHWM, reset before the attack) beside
its resident memory when idle, whether another address got the catalogue answered meanwhile, and
whether a client that reads gets each picture whole. Only loopback addresses are used."""
import base64
import hashlib
import http.client
import json
import socket
import sys
import threading
import time

port, pid, episode = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
progressive, big_name, big_path, medium_name, medium_path = sys.argv[4:9]


def status_kib(field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(field)


def reset_peak():
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def mib(kib):
    return f"{kib / 1024:.0f} MiB"


def target(name, query=""):
    return f"/api/files/image/{episode}/{base64.b64encode(name.encode()).decode()}{query}"


def catalogue_answered():
    """The app data from another address, answered within 5 s."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5, source_address=("127.0.0.200", 0))
    conn.request("GET", "/api/app/data")
    return conn.getresponse().status == 200


def fetch(peer, path, retry=True):
    """The whole answer, coming back after a 503 as Retry-After says (within five minutes)."""
    until = time.monotonic() + 300
    while True:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120, source_address=(peer, 0))
        conn.request("GET", path)
        r = conn.getresponse()
        body = r.read()
        conn.close()
        if r.status != 503 or not retry or time.monotonic() > until:
            return r.status, body
        time.sleep(int(r.getheader("Retry-After", "2")))


def sha(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


idle = status_kib("VmRSS")
print(f"idle server: RSS {mib(idle)}; bound 1536 MiB")

# 1. eight thumbnails at once, two from each of four addresses, each client reads and comes back
reset_peak()
results = []
lock = threading.Lock()


def thumb(peer):
    st, body = fetch(peer, target(progressive, "?thumbWidth=300"))
    with lock:
        results.append(st == 200 and body[:2] == b"\xff\xd8" and body[-2:] == b"\xff\xd9")


threads = [threading.Thread(target=thumb, args=(f"127.0.0.{2 + i % 4}",)) for i in range(8)]
start = time.monotonic()
for t in threads:
    t.start()
answered = catalogue_answered()
for t in threads:
    t.join()
print(f"8 thumbnails of {progressive} from 4 addresses: peak RSS {mib(status_kib('VmHWM'))}, "
      f"{sum(results)}/8 whole, {time.monotonic() - start:.1f} s, catalogue answered meanwhile: {answered}")


# 2, 3. full-size requests whose clients read only the head
def unread_attack(name, path, count):
    reset_peak()
    held = []
    statuses = {}
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", port), source_address=("127.0.0.2", 0))
        s.sendall(f"GET {target(name)} HTTP/1.1\r\nHost: bench\r\n\r\n".encode())
        head = s.recv(4096).split(b" ", 2)
        statuses[head[1].decode() if len(head) > 1 else "?"] = statuses.get(head[1].decode() if len(head) > 1 else "?", 0) + 1
        held.append(s)
    time.sleep(2)  # the server has done what it does for them by now
    answered = catalogue_answered()
    st, body = fetch("127.0.0.3", target(name), retry=True)
    whole = st == 200 and hashlib.sha256(body).hexdigest() == sha(path)
    del body
    print(f"{count} unread full-size requests for {name}: answers {statuses}, peak RSS {mib(status_kib('VmHWM'))}, "
          f"catalogue answered: {answered}, a reading client got it whole: {whole}")
    for s in held:
        s.close()


unread_attack(big_name, big_path, 30)
unread_attack(medium_name, medium_path, 200)
time.sleep(1)
print(f"afterwards: RSS {mib(status_kib('VmRSS'))}")
