#!/usr/bin/env bash
# File manager speed against the plain tools on the same files, in one run:
#   listing a folder of 10,000 entries  ÷ ls -l --time-style=full-iso of it  (goal ≤ 2)
#   search over a 100,000-entry tree     ÷ find -iname                         (goal ≤ 1.5)
#   upload and download of a big file    throughput ÷ cp of it                  (goal ≥ 0.7)
#     beside the client's own ceiling: curl sending the same form into a socket that only reads
#     it, and curl downloading the same file from nginx
#   server RSS during the upload (streamed to disk, so it stays flat)
# SFM_BENCH_MIB sets the size of the big file (default 1024).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
mib=${SFM_BENCH_MIB:-1024}

bench_init "${1:-build}"

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"   # no root configured: the file system's root
api="http://127.0.0.1:$port/api/sfm"

# seconds TIMES CMD...: the median wall time of TIMES runs (output discarded).
seconds() {
  local times=$1; shift
  python3 - "$times" "$@" <<'PY'
import statistics, subprocess, sys, time
n = int(sys.argv[1]); cmd = sys.argv[2:]
runs = []
for _ in range(n):
    t = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
    runs.append(time.perf_counter() - t)
print(f"{statistics.median(runs):.4f}")
PY
}
ratio() { python3 -c "print(round($1/$2, 3))"; }
post() { curl -sf -H 'Content-Type: application/json' -d "$2" "$api/$1"; }

# ---- listing ----
python3 - "$work/list" <<'PY'
import os, sys
d = sys.argv[1]; os.makedirs(d)
for i in range(10000):
    open(os.path.join(d, f"file {i:05d} 文件.txt"), "w").write("x" * (i % 100))
PY
post pathDir "{\"path\":\"$work/list\"}" | python3 -c 'import json,sys; d=json.load(sys.stdin); assert len(d["data"])==10000, d["msg"]'
t_api=$(seconds 7 curl -sf -H 'Content-Type: application/json' -d "{\"path\":\"$work/list\"}" "$api/pathDir")
t_ls=$(seconds 7 ls -l --time-style=full-iso "$work/list")
echo "listing 10,000 entries: api ${t_api}s, ls -l ${t_ls}s, ratio $(ratio "$t_api" "$t_ls") (goal <= 2)"

# ---- search ----
python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
for f in range(1000):
    d = os.path.join(root, f"folder{f // 100:02d}", f"sub{f:04d}")
    os.makedirs(d)
    for i in range(99):
        open(os.path.join(d, f"Movie {f:04d}-{i:02d}.MP4" if i == 7 else f"item {f:04d}-{i:02d}.txt"), "w").close()
PY
entries=$(find "$work/tree" | wc -l)
post searchFiles "{\"path\":\"$work/tree\",\"search\":\"mOvIe\"}" | python3 -c 'import json,sys; d=json.load(sys.stdin); assert len(d["data"])==1000, d["msg"]'
t_api=$(seconds 5 curl -sf -H 'Content-Type: application/json' -d "{\"path\":\"$work/tree\",\"search\":\"mOvIe\"}" "$api/searchFiles")
t_find=$(seconds 5 find "$work/tree" -iname '*mOvIe*')
echo "search over $entries entries: api ${t_api}s, find -iname ${t_find}s, ratio $(ratio "$t_api" "$t_find") (goal <= 1.5)"

# ---- upload and download ----
head -c "$((mib << 20))" /dev/urandom >"$work/big.bin"
sync
t_cp=$(seconds 3 cp "$work/big.bin" "$work/big.copy")
rm -f "$work/big.copy"
# The client's own ceiling: curl sending the same form into a socket that only reads it.
sink_port=$(free_port)
python3 - "$sink_port" <<'PY' &
import socket, sys
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", int(sys.argv[1])))
srv.listen(4)
buf = bytearray(1 << 20)
while True:
    c, _ = srv.accept()
    head, got = b"", b"x"
    while got and b"\r\n\r\n" not in head:
        got = c.recv(65536)
        head += got
    if not got:  # a probe of the port that sent nothing
        c.close()
        continue
    head, body = head.split(b"\r\n\r\n", 1)
    fields = {k.strip().lower(): v.strip() for k, _, v in (l.decode().partition(":") for l in head.split(b"\r\n")[1:])}
    if fields.get("expect", "").lower() == "100-continue":
        c.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
    left = int(fields["content-length"]) - len(body)
    while left > 0:
        left -= c.recv_into(buf, min(left, len(buf)))
    c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
    c.close()
PY
SINK_PID=$!
wait_for_port "$sink_port"
t_sink=$(seconds 3 curl -sf -F "upload_path=$work/up" -F "file_path=big.bin" -F "file=@$work/big.bin" "http://127.0.0.1:$sink_port/")
kill "$SINK_PID"; wait "$SINK_PID" 2>/dev/null || true; SINK_PID=""
mkdir -p "$work/up"
rss_log="$work/rss.log"
( while :; do awk '/VmRSS/ {print $2}' "/proc/$TROVIX_PID/status" >>"$rss_log" 2>/dev/null || true; sleep 0.05; done ) &
SAMPLER_PID=$!
rss_before=$(awk '/VmRSS/ {print $2}' "/proc/$TROVIX_PID/status")
t_up=$(seconds 3 curl -sf -F "upload_path=$work/up" -F "file_path=big.bin" -F "file=@$work/big.bin" "$api/uploadFile")
kill "$SAMPLER_PID"; wait "$SAMPLER_PID" 2>/dev/null || true; SAMPLER_PID=""
rss_max=$(sort -n "$rss_log" | tail -1)
cmp -s "$work/big.bin" "$work/up/big.bin" || { echo "uploaded file differs" >&2; exit 1; }
t_down=$(seconds 3 curl -sf -o "$work/down.bin" "$api/downloadFile?filePath=$work/up/big.bin")
cmp -s "$work/big.bin" "$work/down.bin" || { echo "downloaded file differs" >&2; exit 1; }
# nginx receiving the same file (a plain PUT into its body file, renamed into place) and sending it.
mkdir -p "$work/nginx-up/put"
start_nginx "location = /big.bin { alias $work/up/big.bin; }" \
  "location /put/ { root $work/nginx-up; dav_methods PUT; client_max_body_size 0; client_body_temp_path $work/nginx-up; }"
t_nginx=$(seconds 3 curl -sf -o "$work/down.bin" "http://127.0.0.1:$nport/big.bin")
cmp -s "$work/big.bin" "$work/down.bin" || { echo "nginx's download differs" >&2; exit 1; }
t_nginx_up=$(seconds 3 curl -sf -T "$work/big.bin" "http://127.0.0.1:$nport/put/big.bin")
cmp -s "$work/big.bin" "$work/nginx-up/put/big.bin" || { echo "nginx's upload differs" >&2; exit 1; }
mbps() { python3 -c "print(round($mib/$1, 1))"; }
echo "cp of $mib MiB: ${t_cp}s ($(mbps "$t_cp") MiB/s)"
echo "curl -F into a socket that only reads (the client's own ceiling): ${t_sink}s ($(mbps "$t_sink") MiB/s), ÷ cp $(ratio "$t_cp" "$t_sink")"
echo "upload: ${t_up}s ($(mbps "$t_up") MiB/s), throughput ÷ cp $(ratio "$t_cp" "$t_up") (goal >= 0.7)"
echo "curl -T of the same file to nginx: ${t_nginx_up}s ($(mbps "$t_nginx_up") MiB/s), ÷ cp $(ratio "$t_cp" "$t_nginx_up"); trovix ÷ nginx $(ratio "$t_nginx_up" "$t_up")"
echo "download: ${t_down}s ($(mbps "$t_down") MiB/s), throughput ÷ cp $(ratio "$t_cp" "$t_down") (goal >= 0.7)"
echo "curl downloading the same file from nginx: ${t_nginx}s ($(mbps "$t_nginx") MiB/s), ÷ cp $(ratio "$t_cp" "$t_nginx"); trovix ÷ nginx $(ratio "$t_nginx" "$t_down")"
echo "server RSS during upload: before $((rss_before / 1024)) MiB, peak $((rss_max / 1024)) MiB"
