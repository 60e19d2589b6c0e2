#!/bin/sh
# Builds the package of a build tree, unpacks it into a temporary directory,
# checks what it holds and runs one transfer with the unpacked program.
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
    cp "$examples/contacts.txt" "$work/in.txt"
    rundir=$work expected=$examples/contacts-transferred.txt
    printf '%s\n' in.txt out.txt >"$work/answers.txt"
    printf 'Enter input filename: Enter output filename: Transfer complete.\n' >"$work/console.expected"
    ;;
  zip)
    # One folder named as the package, holding exactly these files, every
    # text file with CR LF line breaks and otherwise as in the source tree.
    package=$(basename "$work"/package/*.zip .zip)
    case $package in
      listing-transfer-*-windows-x86_64) ;;
      *) fail "$package.zip is not named listing-transfer-VERSION-windows-x86_64" ;;
    esac
    source=$(cd "$(dirname "$0")/.." && pwd)
    texts="README.txt=doc/README-windows.txt LICENSE.txt=LICENSE CHANGELOG.txt=CHANGELOG.md
           examples/contacts.txt=examples/contacts.txt
           examples/contacts-transferred.txt=examples/contacts-transferred.txt"
    { echo listing-transfer.exe; for text in $texts; do echo "${text%%=*}"; done; } |
      sed "s|^|$package/|" | LC_ALL=C sort >"$work/entries.expected"
    unzip -Z1 "$work"/package/*.zip >"$work/listed.txt"
    grep -v '/$' "$work/listed.txt" | LC_ALL=C sort >"$work/entries.txt"
    diff "$work/entries.expected" "$work/entries.txt" || fail "the .zip holds other files than these"
    # In name order, so that the same files make the same .zip anywhere.
    LC_ALL=C sort "$work/listed.txt" | cmp -s - "$work/listed.txt" || fail "the .zip's entries are not in name order"
    unzip -q "$work"/package/*.zip -d "$work/root"
    folder=$work/root/$package
    for text in $texts; do
      sed 's/$/\r/' "$source/${text#*=}" >"$work/crlf.txt"
      cmp "$folder/${text%%=*}" "$work/crlf.txt" ||
        fail "${text%%=*} is not ${text#*=} with CR LF line breaks"
    done
    program=$folder/listing-transfer.exe
    cmp "$program" "$build/listing-transfer.exe" || fail "the .zip's program is not the one built and tested"
    # The shipped example, transferred as a user would from the folder,
    # gives the shipped transfer.
    rundir=$folder expected=$folder/examples/contacts-transferred.txt
    printf '%s\n' 'examples\contacts.txt' out.txt >"$work/answers.txt"
    printf 'Enter input filename: Enter output filename: Transfer complete.\r\n' >"$work/console.expected"
    ;;
  *) fail "unknown package kind $kind" ;;
esac
[ -f "$program" ] || fail "no program in the package"

(cd "$rundir" && $emulator "$program" <"$work/answers.txt" >"$work/console.txt") || fail "the packaged program failed"
cmp "$work/console.txt" "$work/console.expected" || fail "console output differs"
cmp "$rundir/out.txt" "$expected" || fail "transferred listing differs"
echo "package test: $(basename "$work"/package/*.$kind) installs and transfers the sample"
