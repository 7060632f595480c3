#!/usr/bin/env python3
"""Clients of the body starvation benchmark (see body_starvation_bench.sh).

Well-behaved clients: CLIENTS connections each from OTHER (a LAN address) and from 127.0.0.1
(the server machine), looping over a catalogue page (POST /api/resource/dataList) and an admin
login (POST /api/login/admin). They run REF seconds on an idle server (the reference), then
ATTACK seconds while ATTACKERS connections from each address of ATTACKER (comma-separated)
announce 1 MiB bodies on the catalogue route. With PACE 0 an attacker sends one byte every 20 s
and the attack goes on until the server has closed every attacker connection (at most WAIT
seconds); otherwise it sends BURST bytes at once and then PACE bytes a second, and the attack
ends with the phase. SMALLS connections from each address of SMALL (comma-separated, none by
default) send small bodies beside them, each of 64 KiB less one byte with all but its last byte
sent, then nothing; they start once the large bodies have arrived. With SAVE > 0 the server
machine also saves a text of SAVE bytes through the file manager (POST /api/sfm/saveFile into
SAVE_PATH) once in each phase.

Prints one JSON object: per phase and address the requests, the non-503 answers, the 503 answers,
p50 and p99 latency in ms; per phase the save's status and seconds; when the attacker's connections were
closed (seconds after they began); how many small bodies the server refused (503) during the
attack.
"""
import asyncio
import json
import sys
import time


def args():
    a = dict(arg.split("=", 1) for arg in sys.argv[1:])
    return {
        "port": int(a["port"]), "fb": a["fb"], "password": a["password"],
        "other": a.get("other", "127.0.0.3"), "attacker": a.get("attacker", "127.0.0.2").split(","),
        "attackers": int(a.get("attackers", 256)), "clients": int(a.get("clients", 4)),
        "small": [x for x in a.get("small", "").split(",") if x], "smalls": int(a.get("smalls", 171)),
        "ref": float(a.get("ref", 10)), "attack": float(a.get("attack", 20)), "wait": float(a.get("wait", 120)),
        "pace": int(a.get("pace", 0)), "burst": int(a.get("burst", 0)),
        "save": int(a.get("save", 0)), "save_path": a.get("save_path", ""),
    }


def request(path, body, data=None):
    data = data if data is not None else json.dumps(body).encode()
    return (f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            f"Content-Length: {len(data)}\r\n\r\n").encode() + data


async def answer_status(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    length = next((int(l.split(":", 1)[1]) for l in lines if l.lower().startswith("content-length:")), 0)
    await reader.readexactly(length)
    return int(lines[0].split()[1]), any(l.lower() == "connection: close" for l in lines)


async def well_behaved(cfg, source, until, out):
    requests = [request("/api/resource/dataList", {"page": 1, "limit": 32, "fetchCount": True,
                                                   "filesBasesId": cfg["fb"], "searchData": {}}),
                request("/api/login/admin", {"password": cfg["password"]})]
    i = 0
    reader = writer = None
    while time.monotonic() < until:
        if writer is None:
            reader, writer = await asyncio.open_connection("127.0.0.1", cfg["port"], local_addr=(source, 0))
        began = time.monotonic()
        writer.write(requests[i % 2])
        i += 1
        try:
            status, close = await asyncio.wait_for(answer_status(reader), 30)
        except (asyncio.TimeoutError, asyncio.IncompleteReadError, ConnectionError):
            status, close = 0, True
        out.append((time.monotonic() - began, status))
        if close:
            writer.close()
            writer = None
    if writer:
        writer.close()


async def save(cfg, out):
    """The server machine saves a text of cfg["save"] bytes; its status and seconds go to `out`."""
    text = "x" * cfg["save"]
    body = json.dumps({"filePath": cfg["save_path"], "content": text})
    reader, writer = await asyncio.open_connection("127.0.0.1", cfg["port"])
    began = time.monotonic()
    writer.write(request("/api/sfm/saveFile", None, body.encode()))
    try:
        status, _ = await asyncio.wait_for(answer_status(reader), 120)
    except (asyncio.TimeoutError, asyncio.IncompleteReadError, ConnectionError):
        status = 0
    out.update({"status": status, "seconds": round(time.monotonic() - began, 2)})
    writer.close()


async def phase(cfg, seconds):
    results = {}
    until = time.monotonic() + seconds
    tasks = []
    saved = {}
    if cfg["save"]:
        tasks.append(save(cfg, saved))
    for source in (cfg["other"], "127.0.0.1"):
        results[source] = []
        tasks += [well_behaved(cfg, source, until, results[source]) for _ in range(cfg["clients"])]
    await asyncio.gather(*tasks)
    summary = {}
    for source, samples in results.items():
        lat = sorted(s[0] * 1000 for s in samples)
        pick = lambda q: round(lat[min(len(lat) - 1, int(q * len(lat)))], 1) if lat else None
        summary[source] = {"requests": len(samples), "answered": sum(1 for s in samples if s[1] not in (0, 503)),
                           "refused": sum(1 for s in samples if s[1] == 503),
                           "p50_ms": pick(0.50), "p99_ms": pick(0.99)}
    if saved:
        summary["save"] = saved
    return summary


async def attacker(cfg, source, began, closed):
    head = (b"POST /api/resource/dataList HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            b"Content-Length: 1048576\r\n\r\n")
    try:
        reader, writer = await asyncio.open_connection("127.0.0.1", cfg["port"], local_addr=(source, 0))
    except OSError:
        closed.append(None)
        return
    writer.write(head + b" " * cfg["burst"])
    # One byte every 20 s, or PACE bytes every second.
    interval, piece = (1, b" " * cfg["pace"]) if cfg["pace"] else (20, b"{")
    try:
        while True:
            try:
                if not await asyncio.wait_for(reader.read(4096), interval):
                    break  # closed by the server
            except asyncio.TimeoutError:
                writer.write(piece)
                await writer.drain()
    except ConnectionError:
        pass
    closed.append(time.monotonic() - began)
    writer.close()


async def small_body(cfg, source, refused):
    """A small body all but its last byte; counts a refusal, else holds until the server closes."""
    size = 64 * 1024 - 1
    head = (b"POST /api/resource/dataList HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            b"Content-Length: %d\r\n\r\n" % size)
    try:
        reader, writer = await asyncio.open_connection("127.0.0.1", cfg["port"], local_addr=(source, 0))
        writer.write(head + b" " * (size - 1))
        if (await reader.read(12)).startswith(b"HTTP/1.1 503"):
            refused.append(source)
        writer.close()
    except ConnectionError:
        pass


async def main():
    cfg = args()
    report = {"reference": await phase(cfg, cfg["ref"])}
    closed = []
    began = time.monotonic()
    attack = [asyncio.create_task(attacker(cfg, source, began, closed))
              for source in cfg["attacker"] for _ in range(cfg["attackers"])]
    await asyncio.sleep(3 if cfg["burst"] else 1)  # every head (and burst) has arrived
    refused = []
    smalls = [asyncio.create_task(small_body(cfg, source, refused))
              for source in cfg["small"] for _ in range(cfg["smalls"])]
    if smalls:
        await asyncio.sleep(3)  # the small bodies have arrived
    report["attack"] = await phase(cfg, cfg["attack"])
    report["small bodies"] = {"sent": len(smalls), "refused": len(refused)}
    if not cfg["pace"]:
        await asyncio.wait(attack, timeout=cfg["wait"])
    times = [t for t in closed if t is not None]
    report["attackers"] = {"opened": len(attack) - closed.count(None), "closed": len(times),
                           "last_closed_s": round(max(times), 1) if times else None}
    for task in attack + smalls:
        task.cancel()
    print(json.dumps(report))


asyncio.run(main())
