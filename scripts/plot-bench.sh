#!/usr/bin/env bash
# Draws the benchmark's scaling rows as one SVG: scripts/plot-bench.sh BENCH.json OUT.svg
# BENCH.json is the benchmark's own JSON output:
#   build/bin/bench --benchmark_out=bench.json --benchmark_out_format=json
# Left: the cost per node byte of the large nodes against their size, one line per node kind
# and direction (flat lines are linear code). Right: the time of a path of Pci nodes against
# its length in bytes, both ways. With repetitions the fastest run of each benchmark stands
# for it, as in the ratio table. Needs jq and gnuplot (gnuplot-nox).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: scripts/plot-bench.sh BENCH.json OUT.svg" >&2
  exit 2
fi
input=$1
output=$2
for tool in jq gnuplot; do
  command -v "$tool" >/dev/null || { echo "plot-bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

data=$(mktemp -d)
tmp_output="$output.tmp.$$"  # the SVG takes its name only once it is whole
trap 'rm -rf "$data" "$tmp_output"' EXIT

# One line per scaling benchmark: group, direction, kind, bytes, nanoseconds (its fastest run).
jq -r '
  def ns: .real_time * ({"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[.time_unit] // error("unknown time unit"));
  [.benchmarks[]
   | select(.error_occurred | not)
   | select(.run_type == "iteration" or .aggregate_name == "min")
   | (.run_name // .name) as $run
   | select($run | test("^(Large|LongPath)/(ToText|FromText)/[^/]+/[0-9]+$"))
   | {run: $run, ns: ns}]
  | group_by(.run) | map(min_by(.ns))[]
  | (.run | split("/")) + [(.ns | tostring)] | join(" ")' "$input" > "$data/runs" || {
  echo "plot-bench: $input is not the benchmark's JSON" >&2
  exit 1
}
if ! grep -q '^Large ' "$data/runs" || ! grep -q '^LongPath ' "$data/runs"; then
  echo "plot-bench: $input holds no Large/ and LongPath/ rows (run the benchmark without a filter on them)" >&2
  exit 1
fi

# A file per line of the plot, its points in order of size.
series() {
  local group=$1 column=$2 name
  awk -v group="$group" '$1 == group { print $2 "_" $3 }' "$data/runs" | sort -u | while read -r name; do
    awk -v group="$group" -v name="$name" -v column="$column" '
      $1 == group && $2 "_" $3 == name { print $4, (column == "per-byte" ? $5 / $4 : $5 / 1000) }' \
      "$data/runs" | sort -n > "$data/$group-$name"
    echo "$data/$group-$name"
  done
}

plots() {
  local first=1 file title
  for file in "$@"; do
    title=$(basename "$file" | sed 's/^[^-]*-//; s/^\(ToText\|FromText\)_\(.*\)/\2 \1/')
    [ $first -eq 1 ] || printf ', '
    printf '"%s" using 1:2 with linespoints title "%s"' "$file" "$title"
    first=0
  done
}

mapfile -t large < <(series Large per-byte)
mapfile -t long < <(series LongPath time)
gnuplot <<EOF
set terminal svg size 1200,500 font "sans,11" background rgb "white"
set output "$tmp_output"
set multiplot layout 1,2
set logscale x 2
set grid
set key outside bottom center horizontal maxrows 4 font ",9"
set title "Large nodes: cost per byte against node size"
set xlabel "node bytes"
set ylabel "ns per byte"
set yrange [0:*]
plot $(plots "${large[@]}")
set title "Paths of Pci nodes: time against path length"
set xlabel "path bytes"
set ylabel "microseconds"
set logscale y 2
set yrange [*:*]
plot $(plots "${long[@]}")
unset multiplot
EOF
mv "$tmp_output" "$output"
