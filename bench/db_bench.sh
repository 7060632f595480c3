#!/usr/bin/env bash
# The data layer against the raw SQL of the same statements (sqlite3 / mariadb clients), on
# SQLite and on a MariaDB server started for the run. Needs the db_bench program of the build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
rows=${2:-100000}
bin=$(cd "$here/.." && realpath "$build/bench/db_bench")
if [ ! -x "$bin" ]; then
  echo "db_bench: $bin is missing (build the db_bench target)" >&2
  exit 1
fi
work=$(mktemp -d)
mariadb_dir=$(mktemp -d)
cleanup() {
  "$here/../scripts/mariadb-test-server.sh" stop "$mariadb_dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bin" sqlite3 "$work/sqlite" "$rows"
"$here/../scripts/mariadb-test-server.sh" start "$mariadb_dir" >/dev/null
TROVIX_BENCH_MYSQL_PORT=$(sed -n 's/^PORT=//p' "$mariadb_dir/env") \
TROVIX_BENCH_MYSQL_PASSWORD=$(sed -n 's/^PASSWORD=//p' "$mariadb_dir/env") \
  "$bin" mysql "$work/mysql" "$rows"
