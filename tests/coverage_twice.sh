#!/bin/sh
# Runs the coverage workflow twice, each time in a new build-coverage/, and
# checks that both runs give the same report: every file's line and branch
# figures and the totals.
#   tests/coverage_twice.sh
set -eu
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for run in 1 2; do
  rm -rf build-coverage
  cmake --workflow --preset coverage >"$work/run$run.log" 2>&1 || {
    tail -n 60 "$work/run$run.log"
    echo "coverage twice: run $run failed" >&2
    exit 1
  }
  # The report's rows: a file of the program, or TOTAL, with its figures.
  grep -E '^((listing|sys|transfer)/[^ ]+|TOTAL) +[0-9]+ +[0-9]+ +([0-9]+|--)%' "$work/run$run.log" >"$work/report$run.txt"
  grep -E '^-- coverage: ' "$work/run$run.log" || true
  grep '^TOTAL' "$work/report$run.txt" | sed "s/^/coverage twice: run $run: /"
done
[ -s "$work/report1.txt" ] || { echo "coverage twice: no report" >&2; exit 1; }
diff "$work/report1.txt" "$work/report2.txt" || { echo "coverage twice: the runs' figures differ" >&2; exit 1; }
echo "coverage twice: both runs gave the same figures for every file"
