#!/bin/sh
# Builds the released files twice, from two copies of the source tree at
# different paths, and checks that each pair is the same bytes: the Linux
# program and its .deb (release preset), the static programs and their
# .tar.gz (static and static-aarch64 presets), the Windows .exe and its
# .zip (windows preset). Only the programs and the packages are built, not
# the tests.
#   tests/reproducible.sh [linux] [static] [static-aarch64] [windows]
#                                                 (all when none is named)
#
# The copies hold the tracked files as they are in the working tree, with
# new modification times. SOURCE_DATE_EPOCH, the time written into the
# packages, is the last commit's unless it is set already. Both builds run
# on one machine, as one user, on one file system: a .zip records its
# files' owner, and a .deb's Installed-Size counts the staged folders'
# sizes as the file system gives them.
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
kinds=${*:-linux static static-aarch64 windows}
for kind in $kinds; do
  case $kind in
    linux | static | static-aarch64 | windows) ;;
    *) echo "usage: reproducible.sh [linux] [static] [static-aarch64] [windows]" >&2; exit 2 ;;
  esac
done

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
export TZ=UTC  # a .zip holds local times
umask 022
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "reproducible: $*" >&2; exit 1; }

# The tracked files, with the working tree's changes (git stash create
# makes a commit of them, or nothing when there are none).
snapshot=$(git -C "$source" stash create)
snapshot=${snapshot:-HEAD}
copies="$work/a/listing-transfer $work/second-build/copy/listing-transfer"
for copy in $copies; do
  mkdir -p "$copy"
  git -C "$source" archive "$snapshot" | tar -x -m -C "$copy"
done

# build COPY KIND: configures, builds and packages one copy; its log in COPY.log.
build() {
  case $2 in
    linux) preset=release dir=build-release ;;
    static | static-aarch64 | windows) preset=$2 dir=build-$2 ;;
  esac
  (cd "$1" &&
    cmake --preset "$preset" -DBUILD_TESTING=OFF &&
    cmake --build --preset "$preset" &&
    cd "$dir" && cpack) >"$1.$2.log" 2>&1 || { tail -n 40 "$1.$2.log"; fail "$2 build in $1 failed"; }
}

# same PATTERN: the file that PATTERN, a glob relative to a copy, names in
# each copy is the same bytes.
same() {
  pattern=$1
  set --
  for copy in $copies; do
    # shellcheck disable=SC2086 # the glob is meant to expand
    set -- "$@" $(cd "$copy" && ls -d $pattern 2>/dev/null | sed "s|^|$copy/|")
  done
  [ $# -eq 2 ] || fail "$pattern: expected one file in each build, found: $*"
  cmp "$1" "$2" || fail "$pattern differs between the builds"
  echo "reproducible: $pattern: the same $(wc -c <"$1") bytes"
}

for kind in $kinds; do
  start=$(date +%s)
  # The two copies build at once; each is a separate tree.
  pids=
  for copy in $copies; do
    build "$copy" "$kind" &
    pids="$pids $!"
  done
  for pid in $pids; do
    wait "$pid" || exit 1
  done
  case $kind in
    linux) patterns="build-release/listing-transfer build-release/listing-transfer_*.deb" ;;
    static) patterns="build-static/listing-transfer build-static/listing-transfer-*-linux-x86_64.tar.gz" ;;
    static-aarch64)
      patterns="build-static-aarch64/listing-transfer build-static-aarch64/listing-transfer-*-linux-aarch64.tar.gz" ;;
    windows) patterns="build-windows/listing-transfer.exe build-windows/listing-transfer-*-windows-x86_64.zip" ;;
  esac
  for pattern in $patterns; do
    same "$pattern"
  done
  echo "reproducible: $kind built twice and compared in $(($(date +%s) - start)) s"
done
