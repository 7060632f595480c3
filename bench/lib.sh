# Shared helpers of the benchmark scripts: free ports, a server in a temporary folder, cleanup.

# bench_init BUILD_DIR: sets $bin (the server of that build) and $work (a temporary folder); at
# exit every process the script left running in the background is stopped and $work removed.
bench_init() {
  bin=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && realpath "$1/bin/trovix_server")
  work=$(mktemp -d)
  trap bench_cleanup EXIT
}

bench_cleanup() {
  local pids
  pids=$(jobs -p)
  [ -z "$pids" ] || kill $pids 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# wait_for_port PORT: waits up to 60 s (a server starting on a busy machine) for a listener.
wait_for_port() {
  local port=$1
  for _ in $(seq 1 600); do
    if (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "nothing listens on port $port after 60 s" >&2
  return 1
}

# start_trovix BIN WORKDIR PORT [extra yaml for the system section]: writes a config and starts
# the server; sets TROVIX_PID.
start_trovix() {
  local bin=$1 dir=$2 port=$3
  mkdir -p "$dir"
  # The first start writes the default configuration; stop it, set the port, start again.
  (cd "$dir" && exec "$bin" >/dev/null 2>&1) &
  local first=$!
  for _ in $(seq 1 50); do [ -s "$dir/config.yaml" ] && break; sleep 0.1; done
  sleep 0.5
  kill "$first" 2>/dev/null || true
  wait "$first" 2>/dev/null || true
  sed -i "s/^    port: 12345$/    port: $port/; s/^    Env: debug$/    Env: release/; s/^    loggerLevel: info$/    loggerLevel: silent/" "$dir/config.yaml"
  (cd "$dir" && exec "$bin" >"$dir/server.log" 2>&1) &
  TROVIX_PID=$!
  wait_for_port "$port"
}

# start_trovix_with_catalogue BIN WORKDIR PORT RESOURCES [ADMIN_PASSWORD]: starts the server once
# for its configuration and schema, fills a catalogue of RESOURCES resources (fill_catalogue.py),
# then starts it for good; sets TROVIX_PID and CATALOGUE_FB (the files base of the catalogue).
start_trovix_with_catalogue() {
  local bin=$1 dir=$2 port=$3 resources=$4 password=${5:-}
  start_trovix "$bin" "$dir" "$port"
  kill "$TROVIX_PID"
  wait "$TROVIX_PID" 2>/dev/null || true
  python3 "$(dirname "${BASH_SOURCE[0]}")/fill_catalogue.py" "$dir/db/trovix.db" "$resources" 1 >"$dir/fill.txt"
  read -r CATALOGUE_FB _ <"$dir/fill.txt"
  [ -z "$password" ] || sed -i "s/^    adminPassword: .*$/    adminPassword: $password/" "$dir/config.yaml"
  (cd "$dir" && exec "$bin" >"$dir/server.log" 2>&1) &
  TROVIX_PID=$!
  wait_for_port "$port"
}

# set_large_plot DB RESOURCE_ID: gives the resource a plot of 4 MB (as an imported NFO plot just
# under its bound is stored), so that a catalogue page holding it is 4 MB.
set_large_plot() {
  python3 - "$1" "$2" <<'PY'
import sqlite3, sys
con = sqlite3.connect(sys.argv[1], timeout=30)
con.execute("UPDATE resources SET abstract = ? WHERE id = ?", ("情节 plot " * 349000, sys.argv[2]))
con.commit()
PY
}

# start_nginx LOCATION...: starts nginx on a free port (its number in $nport, its pid in
# NGINX_PID) with sendfile on, no access log, workers as this user, and the given location blocks.
start_nginx() {
  nport=$(free_port)
  mkdir -p "$work/nginx/logs"
  cat >"$work/nginx/nginx.conf" <<CONF
user $(id -un);
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  server {
    listen 127.0.0.1:$nport;
    $*
  }
}
CONF
  nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -g 'daemon off;' &
  NGINX_PID=$!
  wait_for_port "$nport"
}

# cpu_ticks PID: user + system CPU time the process used so far, in clock ticks.
cpu_ticks() {
  awk '{print $14 + $15}' "/proc/$1/stat"
}

# wrk_line NAME URL [wrk args...]: prints "NAME: <req/s> req/s, p50 <ms>, p99 <ms>"; with
# CPU_PID set, also the CPU time that process spent per request (it tells a server that waits
# apart from one that works).
wrk_line() {
  local name=$1 url=$2; shift 2
  local out ticks_before=""
  [ -n "${CPU_PID:-}" ] && ticks_before=$(cpu_ticks "$CPU_PID")
  out=$(wrk --latency "$@" "$url")
  local rps p50 p99 requests cpu=""
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p50=$(awk '$1=="50%" {print $2}' <<<"$out")
  p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  requests=$(awk '/requests in/ {print $1}' <<<"$out")
  if [ -n "$ticks_before" ] && [ "${requests:-0}" -gt 0 ]; then
    local ticks=$(( $(cpu_ticks "$CPU_PID") - ticks_before ))
    cpu=", server CPU $(( ticks * 1000000 / $(getconf CLK_TCK) / requests ))us/request"
  fi
  echo "$name: $rps req/s, p50 $p50, p99 $p99$cpu"
  LAST_RPS=$rps
}
