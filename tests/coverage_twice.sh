#!/bin/sh
# Runs the coverage workflow twice, each time in a new build-coverage/, and
# checks that both runs give the same report: every file's line and branch
# figures and the totals.
#   tests/coverage_twice.sh
set -eu
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The counts of build-coverage/'s runs as another user that could not reach
# it (cmake/coverage.cmake): deleted with it, so that no run left cut short
# adds to the next one's figures.
elsewhere=${TMPDIR:-/tmp}/listing-transfer-coverage-$(printf '%s' "$(pwd -P)/build-coverage" | md5sum | cut -c1-16)

for run in 1 2; do
  rm -rf build-coverage "$elsewhere"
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
