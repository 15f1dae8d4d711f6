#!/usr/bin/env bash
# bench --ratios_csv=FILE on a few short benchmarks: the CSV holds the ratio table's rows, in
# its order, each with the figure, the goal and whether it is met as the table prints them
# (goal and met empty for a figure without a goal); a file it cannot write fails the run at
# once, before anything is measured. tests/bench/CheckRatioCsv.sh BENCH
set -euo pipefail
bench=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/ratio-csv.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Two node rows and the median over them, the image's figure, and a bulk row without a goal.
filter='Node/(ToText|Floor)/(Pci|Sata)$|Bulk/tool-lines(-image)?/to-text'
"$bench" --benchmark_filter="$filter" --benchmark_min_time=0.001 --ratios_csv="$work/ratios.csv" > "$work/table" ||
  fail "bench failed"
[ "$(head -1 "$work/ratios.csv")" = "ratio,value,goal,met" ] || fail "the CSV's header is $(head -1 "$work/ratios.csv")"

# The table's rows follow its header line "ratio value goal".
sed -n '/^ratio  *value  *goal/,$p' "$work/table" | tail -n +2 | sed '/^$/d' > "$work/rows"
# Each CSV row written the table's way must be the table's row at the same place.
tail -n +2 "$work/ratios.csv" | awk -F'","|^"|",' '
  { label = $2; split($3, rest, ","); value = rest[1]; goal = rest[2]; met = rest[3]
    if (goal == "") { if (met != "") exit 1; printf "%-52s %10.3f %6s\n", label, value, "-" }
    else printf "%-52s %10.3f %6.2f  %s\n", label, value, goal, met == "yes" ? "met" : "NOT met" }' > "$work/from-csv" ||
  fail "a row without a goal says whether it is met"
diff "$work/rows" "$work/from-csv" > "$work/diff" || fail "the CSV and the table differ:"$'\n'"$(cat "$work/diff")"
for row in "node to text / floor, Pci" "node to text / floor, Sata" "median of path and node to text / floor"; do
  grep -q "^\"$row\",[0-9.]*,[0-9.]*,\(yes\|no\)$" "$work/ratios.csv" || fail "no row \"$row\" with its goal"
done
grep -q '^"tool --image --lines / tool --lines per path, to-text",[0-9.]*,,$' "$work/ratios.csv" ||
  [ ! -e "$(dirname "$bench")/CmosFlag.efi" ] || fail "the figure without a goal is not written with empty goal and met"

if "$bench" --benchmark_filter="$filter" --ratios_csv="$work/missing/ratios.csv" > "$work/out" 2> "$work/err"; then
  fail "an unwritable CSV did not fail the run"
fi
grep -q "cannot write $work/missing/ratios.csv" "$work/err" || fail "the failure does not name the file: $(cat "$work/err")"
! grep -q "^ratio " "$work/out" || fail "the run measured before it failed"
echo "ratio CSV: all checks passed"
