#!/usr/bin/env bash
# The tray quit test (quit item and SIGTERM at once) against a trovix_server built with
# AddressSanitizer and UndefinedBehaviorSanitizer: configures the build folder on first use,
# builds only the server there, and runs tests/tray/tray_quit.sh with it. A sanitizer report ends
# the server and fails the round that produced it (tray_quit.sh reads the sanitizers' logs).
# Not part of ctest: a sanitizer build of the server takes long.
# usage: tests/desktop/sanitized_tray_quit.sh [build folder, default build-asan] [rounds, default 50]
# JOBS sets the build's parallel jobs (default: the number of processors).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$source_dir/build-asan}
rounds=${2:-50}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVIX_TESTS=OFF \
    -DCMAKE_CXX_FLAGS='-fsanitize=address,undefined -fno-omit-frame-pointer' \
    -DCMAKE_EXE_LINKER_FLAGS='-fsanitize=address,undefined'
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target trovix_server
bash "$source_dir/tests/tray/tray_quit.sh" "$build/bin/trovix_server" "$rounds"
