#!/usr/bin/env bash
# Fair shares of media work, one run of each attack (loopback addresses only):
#  1. 4 addresses each keeping two thumbnails of a 9990x9990 progressive JPEG asked (one decode
#     fits the budget at a time): another address's film starts and 24 MP thumbnail, and the
#     machine's thumbnail;
#  2. unread transcodes opened without pause from 8 addresses: another address's film starts;
#  3. 40 addresses opening unread transcodes of a 3840x2160 MPEG-4 film with the server in a
#     4 GiB memory group (cgroup v1 or v2, made below the bench's own group): the most ffmpeg and
#     their memory, kills by the group's OOM killer, and a reading viewer of another address.
# Usage: media_fair_bench.sh [BUILD_DIR]; SECONDS_PER_PHASE (default 60) and UHD_SECONDS (length
# of the 4K film, default 20) shorten it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/media_lib.sh"

bench_init "${1:-build}"
seconds=${SECONDS_PER_PHASE:-60}
load() { TROVIX_PID=$TROVIX_PID python3 "$here/media_fair_load.py" "$@"; }

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
clip="$work/clip.mkv"
make_clip "$clip" 60 1280x720 mpeg4 ac3
film=$(add_episode "$port" "$clip")
mkdir -p "$work/pics"
vips black "$work/pics/big.v" 9990 9990 --bands 3
vips jpegsave "$work/pics/big.v" "$work/pics/big.jpg" --interlace --subsample-mode off
vips black "$work/pics/mid.v" 6000 4000 --bands 3
vips jpegsave "$work/pics/mid.v" "$work/pics/mid.jpg"
rm "$work/pics/"*.v
pics=$(add_episode "$port" "$work/pics")

echo "== 1. thumbnails of a 100 MP progressive picture from 4 addresses, 2 each"
load decode "$port" "$film" "$pics" "$seconds"
echo "== 2. a churn of unread transcodes from 8 addresses"
load churn "$port" "$film" 8 "$seconds"
kill "$TROVIX_PID"
wait "$TROVIX_PID" 2>/dev/null || true

echo "== 3. 40 addresses, unread 4K transcodes, server in a 4 GiB memory group"
own=$(sed -n 's/^[0-9]*:[^:]*memory[^:]*:\(.*\)$/\1/p' /proc/self/cgroup | head -1)
if [ -n "$own" ] && [ -w "/sys/fs/cgroup/memory$own" ]; then
  group="/sys/fs/cgroup/memory$own/trovix-bench-$$"
  mkdir "$group"
  echo $((4 << 30)) >"$group/memory.limit_in_bytes"
  kills() { sed -n 's/^oom_kill \([0-9]*\)/\1/p' "$group/memory.oom_control"; }
else
  own=$(sed -n 's/^0::\(.*\)$/\1/p' /proc/self/cgroup)
  group="/sys/fs/cgroup$own/trovix-bench-$$"
  mkdir "$group"
  echo $((4 << 30)) >"$group/memory.max"
  kills() { sed -n 's/^oom_kill \([0-9]*\)/\1/p' "$group/memory.events"; }
fi
trap 'bench_cleanup; rmdir "$group" 2>/dev/null || true' EXIT
cat >"$work/in-group.sh" <<SH
#!/bin/sh
echo \$\$ >"$group/cgroup.procs"
exec "$bin" "\$@"
SH
chmod +x "$work/in-group.sh"
mkdir -p "$work/bin"
ln -s "$work/in-group.sh" "$work/bin/trovix_server"
uhd="$work/uhd.mkv"
make_clip "$uhd" "${UHD_SECONDS:-20}" 3840x2160 mpeg4 ac3 -q:v 5
port=$(free_port)
start_trovix "$work/bin/trovix_server" "$work/trovix-4k" "$port"
uhd_film=$(add_episode "$port" "$uhd")
before=$(kills || echo 0)
load memory "$port" "$uhd_film" 40 "$seconds"
echo "the group's OOM kills during the run: $(( $(kills || echo 0) - ${before:-0} )); the group's peak" \
     "$(( $(cat "$group/memory.max_usage_in_bytes" 2>/dev/null || cat "$group/memory.peak" 2>/dev/null || echo 0) >> 20 )) MiB"
grep -o 'media stream of [0-9.]* stopped: [a-z ]*' "$work/trovix-4k/server.log" | sed 's/of [0-9.]*//' | sort | uniq -c || true
kill "$TROVIX_PID"
wait "$TROVIX_PID" 2>/dev/null || true
