#!/usr/bin/env bash
# A 2,000-cue GBK SubRip file converted to WebVTT by the subtitle route: median time of one
# request (goal <= 20 ms), beside the same cues stored as .vtt and sent as they are (the HTTP
# and file cost alone), same server, same run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/media_lib.sh"

bench_init "${1:-build}"

mkdir -p "$work/films"
python3 - "$work/films" <<'PY'
import sys
folder = sys.argv[1]
def t(ms):
    return f"{ms // 3600000:02d}:{ms // 60000 % 60:02d}:{ms // 1000 % 60:02d},{ms % 1000:03d}"
cues, vtt = [], ["WEBVTT", ""]
for i in range(2000):
    start, end = i * 2000, i * 2000 + 1500
    text = f"第{i + 1}句字幕：今天天气很好，我们一起去公园散步。\n<i>第二行</i> 字幕内容"
    cues.append(f"{i + 1}\n{t(start)} --> {t(end)}\n{text}\n")
    vtt.append(f"{t(start).replace(',', '.')} --> {t(end).replace(',', '.')}\n{text}\n")
open(f"{folder}/a.srt", "wb").write("\n".join(cues).encode("gbk"))
open(f"{folder}/a.vtt", "w", encoding="utf-8").write("\n".join(vtt))
open(f"{folder}/a.mp4", "wb").write(b"")
PY

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
ep=$(add_episode "$port" "$work/films/a.mp4")
url="http://127.0.0.1:$port/api/video/subtitle/$ep"
curl -sf "$url" -o "$work/a.out.vtt"
grep -q "今天天气" "$work/a.out.vtt" || { echo "conversion check failed" >&2; exit 1; }
echo "SRT size: $(stat -c %s "$work/films/a.srt") bytes (GBK, 2000 cues)"
converted=$(median_ms "$url" 60)
stored=$(median_ms "$url?format=vtt" 60)
echo "GBK SRT -> WebVTT: median ${converted} ms (goal <= 20 ms)"
echo "stored .vtt as is:  median ${stored} ms"
echo "conversion cost: $(python3 -c "print(round($converted - $stored, 3))") ms"
