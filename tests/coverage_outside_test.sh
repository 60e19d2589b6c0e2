#!/bin/sh
# The coverage report touches nothing outside the coverage build: in a copy
# of the source tree under a folder only its owner may enter (mktemp -d),
# beside links to an outside folder holding a .gcda (one where the Windows
# workflow's Wine prefix leaves dosdevices/z:, a link to /), the program and
# the end-to-end test that runs it as nobody (when run as root) are built
# for coverage, run, and reported. The outside .gcda must be there after the
# report, the run as nobody must say nothing of its counts on its error
# stream and be merged, and no counts may be left behind, in the tree or in
# the system's temporary folder.
#   coverage_outside_test.sh SOURCE-TREE
# Exits 77 (skipped) without gcovr, gcov-tool or git; fails instead where
# LISTING_REQUIRE_TOOLS is set. Whether it passes or fails, it leaves
# nothing behind, in the system's temporary folder either.
set -eu
source=$1
fail() { echo "coverage outside test: $*" >&2; exit 1; }
# need TOOL DEBIAN-PACKAGE: skipped without TOOL, or failed under
# LISTING_REQUIRE_TOOLS.
need() {
  command -v "$1" >/dev/null 2>&1 && return
  [ -z "${LISTING_REQUIRE_TOOLS:-}" ] ||
    fail "$1 is missing: install the Debian package $2 (LISTING_REQUIRE_TOOLS is set)"
  echo "coverage outside test: no $1; skipped"
  exit 77
}
need gcovr gcovr
need gcov-tool gcc
need git git
work=$(mktemp -d)
tree=$work/src
build=$tree/build-coverage
# Where a run as nobody keeps its counts (cmake/coverage.cmake), until the
# report merges and removes them: removed here too if the test fails first.
elsewhere=${TMPDIR:-/tmp}/listing-transfer-coverage-$(printf '%s' "$build" | md5sum | cut -c1-16)
trap 'rm -rf "$work" "$elsewhere"' EXIT

mkdir "$tree"
(cd "$source" && git ls-files -z --cached --others --exclude-standard) |
  (cd "$source" && xargs -0 cp --parents -t "$tree" --)
outside=$work/outside
mkdir "$outside"
echo "not this build's" >"$outside/other.gcda"
mkdir -p "$tree/build-windows/wineprefix/dosdevices"
ln -s "$outside" "$tree/build-windows/wineprefix/dosdevices/z:"
ln -s "$outside" "$tree/link"

cd "$tree"
cmake --preset coverage >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure failed"; }
cmake --build --preset coverage --target listing-transfer e2e_tests >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log"; fail "build failed"; }
if [ "$(id -u)" -eq 0 ]; then
  echo "coverage outside test: as root, Surroundings.SaysWhyEachNameWasRefused runs the program as nobody"
else
  echo "coverage outside test: not root, so Surroundings.SaysWhyEachNameWasRefused runs the program as $(id -un)"
fi
# libgcov's complaints on the program's error stream fail the test's exact
# bytes: none may be hidden.
env -u GCOV_ERROR_FILE "$build/e2e_tests" --gtest_brief=1 \
  --gtest_filter='Surroundings.SaysWhyEachNameWasRefused:Dialogue.*' >"$work/e2e.log" 2>&1 ||
  { cat "$work/e2e.log"; fail "the end-to-end tests failed in the coverage build"; }
cmake --build --preset coverage-report >"$work/report.log" 2>&1 ||
  { cat "$work/report.log"; fail "the coverage report failed"; }
grep -E '^-- coverage: |^TOTAL' "$work/report.log"

[ -f "$outside/other.gcda" ] || fail "the report deleted $outside/other.gcda, outside the build"
grep -q '^-- coverage: the counts of [0-9]* processes merged, 0 left out' "$work/report.log" ||
  fail "the report left counts out"
grep -q '^TOTAL ' "$work/report.log" || fail "the report has no figures"
left=$(find "$build" -name '*.gcda' | head -n 5)
[ -z "$left" ] || fail "the report left counts in the build: $left"
[ ! -e "$elsewhere" ] || fail "the report left $elsewhere behind"
echo "coverage outside test: $outside/other.gcda is still there after the report; no counts left behind"
