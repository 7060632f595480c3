#!/usr/bin/env bash
# The media tool lookup of every media request, remembered, beside the PATH search it replaces
# (goal: less). Needs the tool_lookup_bench program of the build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$here/.." && realpath "${1:-build}/bench/tool_lookup_bench")
if [ ! -x "$bin" ]; then
  echo "tool_lookup_bench: $bin is missing (build the tool_lookup_bench target)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
cd "$work" && "$bin"
