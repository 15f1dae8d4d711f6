#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time: scripts/fuzz.sh [SECONDS]
# (default 60 per target). Each run starts from a fresh copy of its seeds, so the committed
# seed corpora stay as committed. The fuzz tree builds CmosFlag.efi too: image_matches_host
# runs its library against the host build (FUZZ_IMAGE names it), and pe_loader starts from
# it. Exits nonzero on the first finding; its reproducer and log stay in the printed
# directory. JOBS sets the parallelism of the build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case $seconds in
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DFIRMWARE_FUZZ=ON -DFIRMWARE_IMAGE=ON \
  -DBUILD_TESTING=OFF -DFIRMWARE_BENCH=OFF >/dev/null
targets=(text_to_path path_to_text round_trip load_option image_matches_host pe_loader fast_matches_plain)
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target image "${targets[@]/#/fuzz_}"
export FUZZ_IMAGE=$PWD/$build_dir/bin/CmosFlag.efi

# The seeds of a target: its own committed corpus, or those named here.
seeds() {
  case $1 in
    image_matches_host) echo fuzz/corpus/text_to_path/* fuzz/corpus/path_to_text/* ;;
    pe_loader) echo "$FUZZ_IMAGE" ;;
    *) echo fuzz/corpus/"$1"/* ;;
  esac
}

work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz.XXXXXX")
status=0
for target in "${targets[@]}"; do
  corpus=$work/$target/corpus
  mkdir -p "$corpus"
  # shellcheck disable=SC2046
  cp $(seeds "$target") "$corpus"/
  max_len=4096
  [ "$target" = pe_loader ] && max_len=65536
  echo "== fuzz_$target for ${seconds}s"
  if ! (cd "$work/$target" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$OLDPWD/$build_dir/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$max_len" -print_final_stats=1 corpus >log 2>&1); then
    echo "fuzz_$target: FINDING (log and reproducer in $work/$target)" >&2
    tail -n 40 "$work/$target/log" >&2
    status=1
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^Done' "$work/$target/log" || true
  fi
done
[ $status -eq 0 ] && rm -rf "$work"
exit $status
