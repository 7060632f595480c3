#!/usr/bin/env python3
"""Load of the load benchmark (see load_bench.sh).

Well-behaved clients: CONNS kept-alive connections from 127.0.0.1, each looping over catalogue
reads (the app data, a resource list page, a resource's details) and a write (a new resource)
for DURATION seconds. Hostile clients from HOSTILE_ADDR at the same time: IDLE connections that
never send a byte and SLOW connections that send a request head one byte every few seconds; a
hostile connection that is closed is opened again at once.

Prints one JSON object: request and error counts, latency percentiles of the well-behaved
requests, and the hostile connections' fate. The ids of the resources whose creation was
acknowledged go to ACKED_FILE, one a line, as each acknowledgement arrives.
"""
import asyncio
import json
import socket
import sys
import time

HOST = "127.0.0.1"


def parse_args():
    a = dict(arg.split("=", 1) for arg in sys.argv[1:])
    return {
        "port": int(a["port"]),
        "fb": a["fb"],
        "conns": int(a.get("conns", 200)),
        "duration": float(a.get("duration", 60)),
        "idle": int(a.get("idle", 500)),
        "slow": int(a.get("slow", 100)),
        "hostile": a.get("hostile", ""),
        "acked": a["acked"],
        "write_every": int(a.get("write_every", 4)),
    }


class Stats:
    def __init__(self):
        self.latencies = []
        self.errors = 0
        self.error_samples = []
        self.writes_acked = 0
        self.hostile_opened = 0
        self.hostile_refused = 0
        self.hostile_closed_by_server = 0


async def read_response(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split(" ")[1])
    length = 0
    for line in lines[1:]:
        if line.lower().startswith("content-length:"):
            length = int(line.split(":", 1)[1])
    body = await reader.readexactly(length) if length else b""
    return status, body


def request_bytes(method, target, port, body=b""):
    head = (f"{method} {target} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
            f"Content-Length: {len(body)}\r\n\r\n").encode()
    return head + body


async def well_behaved(n, cfg, stats, acked_file, deadline, known_ids):
    port, fb = cfg["port"], cfg["fb"]
    reader = writer = None
    i = 0
    while time.monotonic() < deadline:
        i += 1
        kind = i % cfg["write_every"] if cfg["write_every"] > 1 else 0
        if kind == 3 and not known_ids:
            kind = 1
        if kind == 0:
            body = json.dumps({"resource": {"filesBases_id": fb, "mode": "movies", "title": f"load {n}-{i}"}}).encode()
            req = request_bytes("POST", "/api/resource/create", port, body)
        elif kind == 1:
            req = request_bytes("GET", "/api/app/data", port)
        elif kind == 2:
            body = json.dumps({"page": 1 + i % 5, "limit": 20, "filesBasesId": fb}).encode()
            req = request_bytes("POST", "/api/resource/dataList", port, body)
        else:
            rid = known_ids[i % len(known_ids)]
            req = request_bytes("GET", f"/api/resource/info/{rid}", port)
        began = time.monotonic()
        try:
            if writer is None:
                reader, writer = await asyncio.open_connection(HOST, port)
            writer.write(req)
            await writer.drain()
            status, body = await asyncio.wait_for(read_response(reader), 30)
            ok = status == 200
            envelope = json.loads(body) if ok else None
            if kind == 0:
                ok = ok and envelope.get("status") is True
                if ok:
                    rid = envelope["data"]["id"]
                    acked_file.write(rid + "\n")
                    acked_file.flush()
                    stats.writes_acked += 1
                    if len(known_ids) < 1000:
                        known_ids.append(rid)
            elif kind in (1, 2):
                ok = ok and envelope.get("status") is True
            if not ok:
                stats.errors += 1
                if len(stats.error_samples) < 5:
                    stats.error_samples.append(f"{status} {body[:120]!r}")
        except Exception as e:  # a failed connection counts as an error of the request
            stats.errors += 1
            if len(stats.error_samples) < 5:
                stats.error_samples.append(repr(e))
            if writer is not None:
                writer.close()
            reader = writer = None
            continue
        stats.latencies.append(time.monotonic() - began)
    if writer is not None:
        writer.close()


async def hostile_connection(cfg, stats, deadline, slow):
    loop = asyncio.get_running_loop()
    head = b"GET /api/app/data HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 10000
    while time.monotonic() < deadline:
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.bind((cfg["hostile"], 0))
            await loop.sock_connect(s, (HOST if cfg["hostile"].startswith("127.") else cfg["hostile"], cfg["port"]))
            stats.hostile_opened += 1
            sent = 0
            while time.monotonic() < deadline:
                if slow and sent < len(head):
                    await loop.sock_sendall(s, head[sent:sent + 1])
                    sent += 1
                try:
                    data = await asyncio.wait_for(loop.sock_recv(s, 4096), 3)
                except asyncio.TimeoutError:
                    continue
                if data.startswith(b"HTTP/1.1 503"):
                    stats.hostile_refused += 1
                else:
                    stats.hostile_closed_by_server += 1
                break
        except OSError:
            stats.hostile_closed_by_server += 1
        finally:
            s.close()
        await asyncio.sleep(0.2)


async def main():
    cfg = parse_args()
    stats = Stats()
    deadline = time.monotonic() + cfg["duration"]
    known_ids = []
    with open(cfg["acked"], "a") as acked_file:
        tasks = [well_behaved(n, cfg, stats, acked_file, deadline, known_ids) for n in range(cfg["conns"])]
        if cfg["hostile"]:
            tasks += [hostile_connection(cfg, stats, deadline, False) for _ in range(cfg["idle"])]
            tasks += [hostile_connection(cfg, stats, deadline, True) for _ in range(cfg["slow"])]
        await asyncio.gather(*tasks)
    lat = sorted(stats.latencies)

    def pct(p):
        return round(lat[min(len(lat) - 1, int(p * len(lat)))] * 1000, 1) if lat else None

    print(json.dumps({
        "requests": len(lat) + stats.errors,
        "errors": stats.errors,
        "error_samples": stats.error_samples,
        "rps": round(len(lat) / cfg["duration"], 1),
        "p50_ms": pct(0.50),
        "p99_ms": pct(0.99),
        "max_ms": pct(1.0),
        "writes_acked": stats.writes_acked,
        "hostile_opened": stats.hostile_opened,
        "hostile_refused_503": stats.hostile_refused,
        "hostile_closed_by_server": stats.hostile_closed_by_server,
    }))


if __name__ == "__main__":
    asyncio.run(main())
