#!/bin/sh
# Builds the package of a build tree, unpacks it into a temporary directory
# and runs one transfer with the unpacked program.
#   package_test.sh BUILD-DIR deb|zip EXAMPLES-DIR [EMULATOR]
set -eu
build=$1 kind=$2 examples=$3 emulator=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package test: $*" >&2; exit 1; }

(cd "$build" && cpack -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
mkdir "$work/root"
case $kind in
  deb)
    dpkg-deb -x "$work"/package/*.deb "$work/root"
    program=$work/root/usr/bin/listing-transfer
    doc=usr/share/doc/listing-transfer
    for f in usr/share/man/man1/listing-transfer.1.gz $doc/README.md $doc/copyright \
             $doc/changelog.gz $doc/examples/contacts.txt $doc/examples/contacts-transferred.txt; do
      [ -f "$work/root/$f" ] || fail "$f is not in the package"
    done
    cp "$examples/contacts-transferred.txt" "$work/expected.txt"
    printf 'Enter input filename: Enter output filename: Transfer complete.\n' >"$work/console.expected"
    ;;
  zip)
    unzip -q "$work"/package/*.zip -d "$work/root"
    program=$work/root/listing-transfer.exe
    for f in README.md LICENSE; do
      [ -f "$work/root/$f" ] || fail "$f is not in the package"
    done
    sed 's/$/\r/' "$examples/contacts-transferred.txt" >"$work/expected.txt"
    printf 'Enter input filename: Enter output filename: Transfer complete.\r\n' >"$work/console.expected"
    ;;
  *) fail "unknown package kind $kind" ;;
esac
[ -f "$program" ] || fail "no program in the package"

cp "$examples/contacts.txt" "$work/in.txt"
(cd "$work" && printf 'in.txt\nout.txt\n' | $emulator "$program" >console.txt) || fail "the packaged program failed"
cmp "$work/console.txt" "$work/console.expected" || fail "console output differs"
cmp "$work/out.txt" "$work/expected.txt" || fail "transferred listing differs"
echo "package test: $(basename "$work"/package/*.$kind) installs and transfers the sample"
