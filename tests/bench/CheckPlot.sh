#!/usr/bin/env bash
# scripts/plot-bench.sh on a small benchmark JSON (tests/bench/bench.json: two large-node and
# two long-path series of three sizes each, with repetitions, their aggregates and a row that
# is no scaling row): a valid SVG with one line per series and a point per size; and a
# refusal, with no SVG left, for JSON without the scaling rows and for a file that is no JSON.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script="$here/../../scripts/plot-bench.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/plot-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$script" "$here/bench.json" "$work/bench.svg" || fail "the script refused the fixture"
xmllint --noout "$work/bench.svg" || fail "the SVG is not well-formed XML"
[ "$(xmllint --xpath 'local-name(/*)' "$work/bench.svg")" = svg ] || fail "the document is no SVG"

# Each line of the plot is a group with its title and its markers: three sizes and one in the key.
groups=$(awk '
  /<g id="gnuplot_plot_/ { if (title != "") print title, points; match($0, /<title>[^<]*<\/title>/)
                           title = substr($0, RSTART + 7, RLENGTH - 15); points = 0 }
  title != "" { points += gsub(/<use xlink:href=.#gpPt/, "&") }
  END { if (title != "") print title, points }' "$work/bench.svg" | sort)
expected=$(printf '%s\n' "dns ToText 4" "pci FromText 4" "pci ToText 4" "vendor FromText 4")
[ "$groups" = "$expected" ] || fail "the lines and their points are"$'\n'"$groups"$'\n'"not"$'\n'"$expected"

jq '.benchmarks |= map(select(.name | startswith("Path/")))' "$here/bench.json" > "$work/no-scaling.json"
if bash "$script" "$work/no-scaling.json" "$work/none.svg" 2> "$work/err"; then fail "JSON without scaling rows was plotted"; fi
grep -q "no Large/ and LongPath/ rows" "$work/err" || fail "the refusal does not say why: $(cat "$work/err")"
[ ! -e "$work/none.svg" ] || fail "a refused plot left an SVG"

echo "not json" > "$work/text.json"
if bash "$script" "$work/text.json" "$work/text.svg" 2> "$work/err"; then fail "a text file was plotted"; fi
grep -q "is not the benchmark's JSON" "$work/err" || fail "the refusal does not say why: $(cat "$work/err")"
[ ! -e "$work/text.svg" ] || fail "a refused plot left an SVG"
echo "plot-bench: all checks passed"
