#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds (all at once, one process each) from
# its saved corpus, and prints the figures of each run. Inputs that make a target fail are kept
# under fuzz/corpus/<target>/ as crash-* files; move them into the corpus once fixed, so that the
# ordinary tests replay them.
# Usage: scripts/run-fuzz.sh BUILD_DIR SECONDS [TARGET...]
set -uo pipefail
build=${1:?build folder}
seconds=${2:-600}
shift 2 || true
only=" $* "
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/trovix-fuzz.XXXXXX)
status=0
pids=()
for bin in "$build"/fuzz/fuzz_*; do
  name=$(basename "$bin" | sed 's/^fuzz_//')
  if [ "$only" != "  " ] && [[ "$only" != *" $name "* ]]; then continue; fi
  corpus="$root/fuzz/corpus/$name"
  mkdir -p "$corpus" "$work/$name"
  # New inputs go to a scratch folder; the saved corpus stays as committed.
  "$bin" "$work/$name" "$corpus" -max_total_time="$seconds" -max_len=65536 -timeout=60 -rss_limit_mb=1024 \
    -artifact_prefix="$corpus/" -print_final_stats=1 >"$work/$name.log" 2>&1 &
  pids+=("$!:$name")
done
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  name=${entry#*:}
  if ! wait "$pid"; then status=1; fi
  echo "== $name"
  grep -E "^(#[0-9]+.*(DONE|pulse)|stat::|==[0-9]+==ERROR|SUMMARY)" "$work/$name.log" | tail -12
done
echo "logs and new inputs: $work"
exit $status
