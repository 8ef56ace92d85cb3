#!/usr/bin/env bash
# Runs every budget benchmark in the given bin folder, one after the other, and ends with
# a table of their figures. Exits non-zero when any figure misses its budget.
#   bench/run.sh BIN_DIR
set -uo pipefail
bin=${1:?usage: bench/run.sh BIN_DIR}
results=$(mktemp)
trap 'rm -f "$results"' EXIT
export TESSALY_BENCH_RESULTS=$results
status=0
for program in tessaly-bench-log tessaly-bench-paint tessaly-bench-manage tessaly-bench-process; do
  echo "== $program"
  "$bin/$program" || status=1
done
echo
echo "| Figure | Value | Budget | Verdict | Medians |"
echo "|---|---|---|---|---|"
while IFS=$'\t' read -r name value budget verdict detail; do
  echo "| $name | $value | $budget | $verdict | $detail |"
done < "$results"
# A program that failed before reporting leaves its figures out of the table.
[ "$status" -eq 0 ] || echo "a benchmark missed its budget or could not run" >&2
exit "$status"
