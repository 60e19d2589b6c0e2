#!/bin/sh
# The Windows program transfers a listing whose full name is longer than
# MAX_PATH (260 characters) into an output as long, named by its full name
# and by a name relative to the folder it was started in. Windows allows
# such names to a program whose manifest says longPathAware, when
# LongPathsEnabled is set; Wine does not enforce the limit, so this guards
# the program's own handling of the names.
#   windows_long_path_test.sh EMULATOR PROGRAM EXAMPLES-DIR
set -eu
emulator=$1 program=$2 examples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "long path test: $*" >&2; exit 1; }

# Three folders of 111 characters each, one inside the other.
deep=$work relative=
for i in 1 2 3; do
  folder=$(printf 'folder-%d-%0102d' "$i" 0)
  deep=$deep/$folder relative=$relative$folder\\
done
mkdir -p "$deep"
cp "$examples/contacts.txt" "$deep/in.txt"
sed 's/$/\r/' "$examples/contacts-transferred.txt" >"$work/expected.txt"
printf 'Enter input filename: Enter output filename: Transfer complete.\r\n' >"$work/console.expected"
# The temporary folder's Windows name; winepath cuts longer names at 260.
start=$("$emulator" winepath -w "$work" | tr -d '\r')
[ -n "$start" ] || fail "no Windows name for $work"

for case in absolute relative; do
  case $case in
    absolute) prefix="$start\\$relative" ;;
    relative) prefix=$relative ;;
  esac
  full="$start\\${relative}in.txt"
  [ "${#full}" -gt 260 ] || fail "$case: $full is not longer than 260 characters"
  status=0
  printf '%s\n%s\n' "${prefix}in.txt" "${prefix}out-$case.txt" |
    (cd "$work" && "$emulator" "$program" >"console-$case.txt") || status=$?
  [ "$status" -eq 0 ] || fail "$case: exit status $status"
  cmp "$work/console-$case.txt" "$work/console.expected" || fail "$case: console output differs"
  cmp "$deep/out-$case.txt" "$work/expected.txt" || fail "$case: transferred listing differs"
  cmp "$deep/in.txt" "$examples/contacts.txt" || fail "$case: the input changed"
  echo "long path test: $case names, full name ${#full} characters: transferred"
done
