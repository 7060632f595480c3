#!/usr/bin/env bash
# Time to the first cover of the main view: builds today's web client (the tree at REF, by default
# the commit before the first-screen work) and loads it beside the client embedded in the server
# of this tree, against one trovix_server with 40 resources, alternating, on a first and a repeat
# visit; prints the medians and the new/today ratios.
#
#   bench/web_first_card.sh                 # uses ./build/bin/trovix_server
#   BUILD_DIR=build-x RUNS=11 REF=<commit> bench/web_first_card.sh
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
SERVER="$BUILD_DIR/bin/trovix_server"
REF=${REF:-37a8b34}
[ -x "$SERVER" ] || { echo "no server at $SERVER (set BUILD_DIR)" >&2; exit 1; }
[ -d "$ROOT/web/node_modules" ] || { echo "run npm ci in web/ first (make build does)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# today's client from the reference commit, built with the same installed packages
git -C "$ROOT" archive "$REF" web | tar -x -C "$WORK"
ln -s "$ROOT/web/node_modules" "$WORK/web/node_modules"
(cd "$WORK/web" && npx vite build --outDir "$WORK/today" --emptyOutDir >/dev/null)

# the desktop Chromium, as the library owner runs it (the browser tests use its headless shell)
TROVIX_CHROMIUM=${TROVIX_CHROMIUM:-/usr/bin/chromium} TROVIX_SERVER_BIN="$SERVER" TROVIX_WEB_DIR="$ROOT/web" node "$ROOT/bench/web_first_card.mjs" "$WORK/today"
