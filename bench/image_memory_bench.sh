#!/usr/bin/env bash
# Pictures against the server's memory (image_memory_load.py): 8 thumbnails at once of a
# progressive 9990x9990 JPEG from four addresses, 30 unread full-size requests for a 200 MB TIFF
# and 200 for a 25 MB one; the server's peak RSS beside its idle RSS and the 1.5 GiB bound, in the
# same run, and whether each picture still arrives whole for a client that reads it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/media_lib.sh"

bench_init "${1:-build}"

port=$(free_port)
start_trovix "$bin" "$work/trovix" "$port"
pictures="$work/pictures"
mkdir -p "$pictures"
vips black "$pictures/progressive.jpg[interlace,subsample-mode=off]" 9990 9990 --bands 3
vips black "$pictures/big.tiff" 8165 8165 --bands 3      # 200 MB uncompressed
vips black "$pictures/medium.tiff" 2887 2887 --bands 3   # 25 MB uncompressed
ls -l "$pictures" | awk 'NR > 1 {print "  " $9 ": " $5 " bytes"}'
episode=$(add_episode "$port" "$pictures")
python3 "$here/image_memory_load.py" "$port" "$TROVIX_PID" "$episode" progressive.jpg \
  big.tiff "$pictures/big.tiff" medium.tiff "$pictures/medium.tiff"
