#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the server need. Idempotent and
# quick when everything is present. With --fuzz: the compiler and runtime of the fuzz targets
# instead (clang's libFuzzer and sanitizers), which only `make fuzz` needs.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git python3
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev libboost-filesystem1.81-dev
  libsoci-dev libsqlite3-dev sqlite3 libmariadb-dev
  libyaml-cpp-dev libspdlog-dev libfmt-dev libssl-dev libcurl4-openssl-dev
  libvips-dev libvips-tools libuchardet-dev libpugixml-dev libzip-dev libhiredis-dev
  libgtest-dev libgmock-dev googletest
  ffmpeg unicode-data libavformat-dev libavcodec-dev libavutil-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-libav
  mariadb-server mariadb-client redis-server
  wrk nginx-light
  chromium chromium-headless-shell fonts-wqy-microhei
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  xvfb openbox xfwm4 xdotool dbus dbus-x11 x11-utils imagemagick
  xdg-utils libglib2.0-bin unzip desktop-file-utils
  trayer
)
if [ "${1:-}" = "--fuzz" ]; then packages=(clang-14 libclang-rt-14-dev); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js may come from another source than Debian (with npm inside it): ask for the commands.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another package run (a fresh machine's unattended upgrades) may hold apt's locks: wait for it,
# for as long as a slow machine's run takes.
source "$(dirname "$0")/apt-locks.sh"
apt_lock_deadline=$((SECONDS + ${TROVIX_APT_LOCK_WAIT:-1800}))
apt_get_when_free update -qq
apt_get_when_free install -y -qq --no-install-recommends "${missing[@]}"
