#!/usr/bin/env bash
# Time to the first card of the main view: builds the web client of branch `main` (today's) and
# the one in this tree, then loads both in Chromium against one trovix_server with 40 resources,
# alternating, in fresh browser profiles, and prints the medians and the new/today ratios.
#
#   bench/web_first_card.sh                # uses ./build/bin/trovix_server
#   BUILD_DIR=build-x RUNS=11 REF=main bench/web_first_card.sh
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
SERVER="$BUILD_DIR/bin/trovix_server"
REF=${REF:-main}
[ -x "$SERVER" ] || { echo "no server at $SERVER (set BUILD_DIR)" >&2; exit 1; }
[ -d "$ROOT/web/node_modules" ] || { echo "run npm ci in web/ first (make build does)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# today's client from the reference branch, built with the same installed packages
git -C "$ROOT" archive "$REF" web | tar -x -C "$WORK"
ln -s "$ROOT/web/node_modules" "$WORK/web/node_modules"
(cd "$WORK/web" && npx vite build --outDir "$WORK/today" --emptyOutDir >/dev/null)
(cd "$ROOT/web" && npx vite build --outDir "$WORK/new" --emptyOutDir >/dev/null)

echo "script files: today $(ls "$WORK/today/assets/"*.js | wc -l), new $(ls "$WORK/new/assets/"*.js | wc -l)"
TROVIX_SERVER_BIN="$SERVER" TROVIX_WEB_DIR="$ROOT/web" node "$ROOT/bench/web_first_card.mjs" "$WORK/today" "$WORK/new"
