#!/usr/bin/env bash
# Builds everything and runs every test: scripts/test.sh [--sanitize]
# --sanitize builds the host side with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan.
# JOBS sets the parallelism of the build and of the tests (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build
args=()
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-asan
  args=(-DFIRMWARE_SANITIZE=ON -DFIRMWARE_BENCH=OFF)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
bash scripts/build.sh "$build_dir" "${args[@]}"
ctest --test-dir "$build_dir" --output-on-failure -j "${JOBS:-$(nproc)}"
