#!/usr/bin/env python3
"""media_first_fragment.py LABEL DURATION -- COMMAND...

Runs COMMAND (RUNS times, default 3), reads its stdout as it arrives, follows the MP4 box
headers and prints the medians of: time to the first byte, time to the first complete moof and
its mdat, total time, and speed (DURATION media seconds per wall second). With
FIRST_FRAGMENT_ONLY=1 the command is stopped at its first fragment and only the first two are
printed (a seek into a long file would otherwise transcode the rest of it)."""
import os, statistics, subprocess, sys, time

label, duration = sys.argv[1], float(sys.argv[2])
cmd = sys.argv[sys.argv.index("--") + 1:]
runs = int(os.environ.get("RUNS", "3"))
first_only = os.environ.get("FIRST_FRAGMENT_ONLY") == "1"


def one_run():
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
    fd, buf, off, nxt, moof, first, frag = p.stdout.fileno(), bytearray(), 0, 0, False, None, None
    while chunk := os.read(fd, 1 << 20):
        now = time.monotonic() - t0
        first = first if first is not None else now
        if frag is not None:
            if first_only:
                p.kill()
                break
            continue
        buf += chunk  # buf holds stream bytes [off, off + len(buf))
        while frag is None and off + len(buf) >= nxt + 8:
            i = nxt - off
            size, typ = int.from_bytes(buf[i:i + 4], "big"), bytes(buf[i + 4:i + 8])
            if size == 1:
                if off + len(buf) < nxt + 16:
                    break
                size = int.from_bytes(buf[i + 8:i + 16], "big")
            if size == 0 or off + len(buf) < nxt + size:
                break  # box not complete yet
            if typ == b"moof":
                moof = True
            elif typ == b"mdat" and moof:
                frag = now
            nxt += size
        drop = min(nxt - off, len(buf))
        del buf[:drop]
        off += drop
    rc = p.wait()
    total = time.monotonic() - t0
    if first_only and frag is not None:
        return first, frag, total
    if rc != 0 or frag is None:
        sys.exit("%s: exit %d, fragment %s" % (label, rc, frag))
    return first, frag, total


res = [one_run() for _ in range(runs)]
med = [statistics.median(r[k] for r in res) for k in range(3)]
print("%s first byte: %.3f s" % (label, med[0]))
print("%s first fragment: %.3f s" % (label, med[1]))
if not first_only:
    print("%s total: %.3f s" % (label, med[2]))
    print("%s speed: %.2f x" % (label, duration / med[2]))
