#!/usr/bin/env python3
"""Clients of the unread-answers parts of catalogue_memory_bench.sh.

One client from OTHER loops over a catalogue page (POST /api/resource/dataList, page 2 of 32 rows)
and GET /api/app/data: REF seconds on an idle server (the reference), then HOLD seconds while
CONNECTIONS connections from each address of ATTACKERS ask page 1 of LIMIT rows (32: the page
that holds a 4 MB plot) and never read the answer; then they close. ATTACKERS is a comma-separated
list, where FIRST+N stands for N addresses from FIRST on (127.0.1.1+200: 127.0.1.1 … 127.0.1.200).
An attacker's socket has a 4 KiB receive buffer and takes segments of Ethernet's size (1460
bytes), so the server's kernel takes in only some 70 KB of each answer. RSS of PID is sampled.
With RENEW seconds (0: never), every attacker closes its connections and opens them again at once
that often (before the server's write limit would close them). With MACHINE=1 the server machine
itself (127.0.0.1) runs the same loop beside the other address during the attack.

Prints one JSON object: per phase the requests, the answered ones (not 503 nor failed), the
refused ones (503), p50 and p99 latency in ms; the peak RSS in MiB; how the attackers' requests were answered.
"""
import asyncio
import json
import socket
import sys
import time


def args():
    a = dict(arg.split("=", 1) for arg in sys.argv[1:])
    return {"port": int(a["port"]), "fb": a["fb"], "pid": a["pid"], "other": a.get("other", "127.0.0.7"),
            "attackers": addresses(a.get("attackers", "127.0.0.2+5")), "limit": int(a.get("limit", 32)),
            "connections": int(a.get("connections", 256)), "ref": float(a.get("ref", 10)),
            "hold": float(a.get("hold", 20)), "renew": float(a.get("renew", 0)),
            "machine": a.get("machine", "0") == "1"}


def addresses(spec):
    out = []
    for part in spec.split(","):
        first, _, count = part.partition("+")
        head, last = first.rsplit(".", 1)
        out += [f"{head}.{int(last) + i}" for i in range(int(count or 1))]
    return out


def rss_mib(pid):
    with open("/proc/%s/status" % pid) as f:
        return next(int(l.split()[1]) // 1024 for l in f if l.startswith("VmRSS"))


def page(cfg, number, limit=32):
    body = json.dumps({"page": number, "limit": limit, "fetchCount": True, "filesBasesId": cfg["fb"],
                       "searchData": {}}).encode()
    return (b"POST /api/resource/dataList HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            b"Content-Length: %d\r\n\r\n" % len(body)) + body


async def answer_status(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    length = next((int(l.split(":", 1)[1]) for l in lines if l.lower().startswith("content-length:")), 0)
    await reader.readexactly(length)
    return int(lines[0].split()[1])


async def reader_client(cfg, until, out, source=None):
    source = source or cfg["other"]
    asks = [page(cfg, 2), b"GET /api/app/data HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"]
    reader, writer = await asyncio.open_connection("127.0.0.1", cfg["port"], local_addr=(source, 0))
    i = 0
    while time.monotonic() < until:
        began = time.monotonic()
        writer.write(asks[i % 2])
        i += 1
        try:
            status = await asyncio.wait_for(answer_status(reader), 60)
        except (asyncio.TimeoutError, asyncio.IncompleteReadError, ConnectionError):
            status = 0
        out.append((time.monotonic() - began, status))
        if status == 0:
            writer.close()
            reader, writer = await asyncio.open_connection("127.0.0.1", cfg["port"], local_addr=(source, 0))
    writer.close()


def summary(samples):
    lat = sorted(s[0] * 1000 for s in samples)
    pick = lambda q: round(lat[min(len(lat) - 1, int(q * len(lat)))], 1) if lat else None
    return {"requests": len(samples), "answered": sum(1 for s in samples if s[1] not in (0, 503)),
            "refused": sum(1 for s in samples if s[1] == 503),
            "p50_ms": pick(0.5), "p99_ms": pick(0.99)}


def open_unread(cfg, source, ask):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)  # the answer stays in the server
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 1460)
    s.bind((source, 0))
    s.connect(("127.0.0.1", cfg["port"]))
    s.sendall(ask)
    return s


def first_line(s):
    s.settimeout(0)
    try:
        return s.recv(12).decode("latin-1")
    except OSError:
        return ""


async def main():
    cfg = args()
    report = {}
    ref = []
    await reader_client(cfg, time.monotonic() + cfg["ref"], ref)
    report["reference"] = summary(ref)
    ask = page(cfg, 1, cfg["limit"])
    burst = lambda: [open_unread(cfg, source, ask) for source in cfg["attackers"] for _ in range(cfg["connections"])]
    socks = burst()
    during, machine = [], []
    peak = [0]
    renewals = [0]

    async def renew():
        while cfg["renew"] > 0:
            await asyncio.sleep(cfg["renew"])
            for s in socks:
                s.close()
            socks[:] = await asyncio.to_thread(burst)  # the loops beside go on meanwhile
            renewals[0] += 1

    async def sample():
        while True:
            peak[0] = max(peak[0], rss_mib(cfg["pid"]))
            await asyncio.sleep(0.05)

    sampler, renewer = asyncio.create_task(sample()), asyncio.create_task(renew())
    until = time.monotonic() + cfg["hold"]
    loops = [reader_client(cfg, until, during)]
    if cfg["machine"]:
        loops.append(reader_client(cfg, until, machine, "127.0.0.1"))
    await asyncio.gather(*loops)
    sampler.cancel()
    renewer.cancel()
    report["attack"] = summary(during)
    if cfg["machine"]:
        report["machine"] = summary(machine)
    report["peak_rss_mib"] = peak[0]
    lines = [first_line(s) for s in socks]
    report["unread"] = {"addresses": len(cfg["attackers"]), "asked": len(socks),
                        "answered 200": lines.count("HTTP/1.1 200"), "answered 503": lines.count("HTTP/1.1 503"),
                        "no answer yet": lines.count(""), "renewals": renewals[0]}
    for s in socks:
        s.close()
    print(json.dumps(report))


asyncio.run(main())
