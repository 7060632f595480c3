#!/usr/bin/env bash
# The video caller built for a target that is not x86-64 (a toolchain file that names aarch64,
# with this machine's compiler, the only one at hand): the x86-64 glibc version pins and their
# link redirects stay out, so the program links against the build machine's C library as it is
# and runs.
# usage: other_arch.sh <source folder>
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

printf 'set(CMAKE_SYSTEM_NAME Linux)\nset(CMAKE_SYSTEM_PROCESSOR aarch64)\n' >"$work/toolchain.cmake"
cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" >"$work/configure.log" 2>&1 ||
  fail "configure: $(tail -n 20 "$work/configure.log")"
cmake --build "$work/build" --target trovix_video_caller -j 2 >"$work/build.log" 2>&1 ||
  fail "build: $(tail -n 20 "$work/build.log")"
program=$work/build/video_caller/trovix_video_caller

wraps=$(nm "$program" | grep -c ' __wrap_' || true)
[ "$wraps" = 0 ] || fail "$wraps x86-64 redirects in the program: $(nm "$program" | grep ' __wrap_')"
pinned=$(objdump -T "$program" | grep -E '\(GLIBC_2\.2\.5\) +(pthread_once|__libc_start_main)$' || true)
[ -z "$pinned" ] || fail "pinned to x86-64 versions: $pinned"
readelf -d "$program" | grep -q 'NEEDED.*\[libgio-2.0.so.0\]' || fail "not linked with GIO"

# It starts: with no player anywhere it says so and ends with status 1.
mkdir -p "$work/home"
status=0
out=$(cd "$work" && HOME=$work/home XDG_DATA_HOME=$work/home/share XDG_CONFIG_HOME=$work/home/config \
  XDG_DATA_DIRS=$work/none XDG_CONFIG_DIRS=$work/none "$program" 2>&1) || status=$?
[ "$status" = 1 ] && [[ $out == *无法获取默认播放器路径:* ]] || fail "status $status: $out"
echo "video caller, other architecture: ok"
