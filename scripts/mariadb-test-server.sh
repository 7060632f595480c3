#!/usr/bin/env bash
# A throw-away MariaDB server for tests and benchmarks, listening on a free loopback port, with its
# data in a temporary folder and a generated root password.
#
#   mariadb-test-server.sh start DIR   install and start; writes DIR/env (PORT, PASSWORD, SOCKET,
#                                      PID) and prints it; returns when the server answers
#   mariadb-test-server.sh stop DIR    stop the server by its process id and remove DIR
#   mariadb-test-server.sh fresh DIR   stop a server left in DIR (by an interrupted run), then start
#   mariadb-test-server.sh shared DIR CLIENT_PID
#                                      one server shared by the test programs of a run: started
#                                      on first use into DIR/server (prints its env), the client
#                                      registered; a reaper stops it (by pid) and removes DIR once
#                                      no registered client process has been alive for 5 s
#
# The server runs detached (stdin/stdout closed) until stopped.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
if [[ -z "$cmd" || -z "$dir" ]]; then
  echo "usage: $0 start|stop|fresh DIR | shared DIR CLIENT_PID" >&2
  exit 2
fi

server_opts() {
  echo --no-defaults --datadir="$dir/data" --socket="$dir/mysqld.sock" --user=root \
    --innodb-buffer-pool-size=32M --innodb-log-file-size=8M --innodb-flush-log-at-trx-commit=0 \
    --innodb-doublewrite=0 --skip-log-bin --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_general_ci
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start() {
  mkdir -p "$dir"
  local password port pid
  password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
  mariadb-install-db $(server_opts) --auth-root-authentication-method=normal --skip-test-db \
    >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
  cat >"$dir/init.sql" <<SQL
DELETE FROM mysql.global_priv WHERE User = 'root' AND Host NOT IN ('localhost', '127.0.0.1');
FLUSH PRIVILEGES;
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY '$password';
ALTER USER 'root'@'localhost' IDENTIFIED BY '$password';
FLUSH PRIVILEGES;
SQL
  chmod 600 "$dir/init.sql"
  for attempt in 1 2 3; do
    port=$(free_port)
    mariadbd $(server_opts) --port="$port" --bind-address=127.0.0.1 --skip-name-resolve \
      --init-file="$dir/init.sql" --pid-file="$dir/mariadbd.pid" --log-error="$dir/error.log" \
      </dev/null >"$dir/mariadbd.out" 2>&1 9>&- &
    pid=$!
    for _ in $(seq 1 300); do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      if MYSQL_PWD="$password" mariadb --no-defaults --protocol=tcp -h127.0.0.1 -P"$port" \
           -uroot -e 'SELECT 1' >/dev/null 2>&1; then
        printf 'PORT=%s\nPASSWORD=%s\nSOCKET=%s\nPID=%s\n' "$port" "$password" \
          "$dir/mysqld.sock" "$pid" >"$dir/env"
        chmod 600 "$dir/env"
        cat "$dir/env"
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "mariadb-test-server: the server did not start; see $dir/error.log" >&2
  tail -20 "$dir/error.log" >&2 || true
  exit 1
}

stop() {
  if [[ -f "$dir/env" ]]; then
    local pid
    pid=$(sed -n 's/^PID=//p' "$dir/env")
    # the id may belong to another program by now when the server is long gone
    if [[ -n "$pid" && "$(cat "/proc/$pid/comm" 2>/dev/null)" == mariadbd ]]; then
      kill -TERM "$pid"
      for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
      kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
    fi
  fi
  rm -rf "$dir"
}

server_alive() {
  local pid
  [[ -f "$1/env" ]] || return 1
  pid=$(sed -n 's/^PID=//p' "$1/env")
  [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null
}

shared() {
  local client=${3:?client pid}
  mkdir -p "$dir"
  exec 9>"$dir.lock"
  flock 9
  if ! server_alive "$dir/server"; then
    rm -rf "$dir/server"
    (dir="$dir/server"; start >/dev/null)
    mkdir -p "$dir/clients"
    touch "$dir/clients/$client"
    nohup setsid bash "$0" reap "$dir" </dev/null >/dev/null 2>&1 9>&- &
  fi
  mkdir -p "$dir/clients"
  touch "$dir/clients/$client"
  cat "$dir/server/env"
}

reap() {
  local idle=0 alive f
  while sleep 1; do
    exec 9>"$dir.lock"
    flock 9
    alive=0
    for f in "$dir/clients"/*; do
      [[ -e "$f" ]] || continue
      if kill -0 "${f##*/}" 2>/dev/null; then alive=1; else rm -f "$f"; fi
    done
    if (( alive )); then idle=0; else idle=$((idle + 1)); fi
    if (( idle >= 5 )); then
      (dir="$dir/server"; stop)
      rm -rf "$dir"
      exit 0
    fi
    exec 9>&-
  done
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  fresh) stop; start ;;
  shared) shared "$@" ;;
  reap) reap ;;
  *) echo "unknown command $cmd" >&2; exit 2 ;;
esac
