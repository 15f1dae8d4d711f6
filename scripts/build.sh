#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh BUILD_DIR [CMAKE_ARGS...]
# JOBS sets the parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$1
shift
bash scripts/setup.sh
cmake -S . -B "$build_dir" "$@" >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}"
