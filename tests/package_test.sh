#!/bin/sh
# Builds the package of a build tree, unpacks it into a temporary directory,
# checks what it holds and runs one transfer with the unpacked program; for
# the .deb, also installs it into an empty root with dpkg and removes it,
# and makes a source install (cmake --install) into a temporary prefix and
# removes it; for the static build's .tar.gz, runs the program in an empty
# root (a folder holding only it and the listing, and the emulator of a
# cross build), installs it as the README says into a temporary prefix and
# removes it. Every removal must leave the prefix as it was: each install
# is made into a prefix that is not there and into one laid out as Debian's
# /usr/local is (its share/man/man1 empty), and removed as the README says.
#   package_test.sh BUILD-DIR deb|zip|tgz EXAMPLES-DIR [EMULATOR]
# Exits 77 (skipped) where the static program cannot be run in an empty
# root (no unshare --root or chroot allowed); fails instead where
# LISTING_REQUIRE_TOOLS is set and unshare is missing.
set -eu
build=$1 kind=$2 examples=$3 emulator=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package test: $*" >&2; exit 1; }
source=$(cd "$(dirname "$0")/.." && pwd)

# tree DIR: every file and folder under DIR, with its kind, in name order.
tree() { (cd "$1" && find . -printf '%y %p\n' | LC_ALL=C sort); }

# same_tree BEFORE-LISTING DIR WHAT: DIR holds what it held before WHAT.
same_tree() {
  tree "$2" >"$work/after.txt"
  diff "$1" "$work/after.txt" || fail "$3 left the files above behind, or took others"
}

# Debian's /usr/local as a new system has it: these folders, all empty.
debian_local="bin etc games include lib sbin share/man/man1 src"

# each_prefix COMMAND: runs `COMMAND PREFIX WHAT` for a prefix that is not
# there and for one laid out as Debian's /usr/local, and checks that the
# prefix is as it was after it (COMMAND installs and removes).
each_prefix() {
  absent=$work/absent-prefix
  "$1" "$absent" "into a prefix that was not there"
  [ ! -e "$absent" ] || { tree "$absent"; fail "$1 left a prefix where there was none"; }
  debian=$work/debian-prefix
  for made in $debian_local; do mkdir -p "$debian/$made"; done
  tree "$debian" >"$work/before.txt"
  "$1" "$debian" "into a prefix laid out as Debian's /usr/local"
  same_tree "$work/before.txt" "$debian" "$1 into a prefix laid out as Debian's /usr/local"
}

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
    [ ! -e "$work/root/usr/share/lintian" ] ||
      [ -f "$work/root/usr/share/lintian/overrides/listing-transfer" ] ||
      fail "the package's lintian overrides are not where lintian reads them"

    # Installed with dpkg into an empty root of its own (no maintainer
    # scripts run; the libraries it depends on are not in that root), then
    # removed: only dpkg's records stay.
    if command -v dpkg >/dev/null 2>&1; then
      dpkgroot=$work/dpkg-root
      mkdir -p "$dpkgroot/var/lib/dpkg/info" "$dpkgroot/var/lib/dpkg/updates"
      : >"$dpkgroot/var/lib/dpkg/status"
      tree "$dpkgroot" >"$work/before.txt"
      dpkg --root="$dpkgroot" --force-depends --force-architecture --force-not-root --log=/dev/null \
        -i "$work"/package/*.deb >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
      [ -x "$dpkgroot/usr/bin/listing-transfer" ] || fail "dpkg -i installed no program"
      dpkg --root="$dpkgroot" --force-depends --force-architecture --force-not-root --log=/dev/null \
        --purge listing-transfer >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge failed"; }
      find "$dpkgroot" -path "$dpkgroot/var/lib/dpkg" -prune -o ! -type d -print >"$work/left.txt"
      [ ! -s "$work/left.txt" ] || { cat "$work/left.txt"; fail "dpkg --purge left these files"; }
    fi

    # A source install into a temporary prefix, removed as the README says:
    # the files its manifest names, then the folders the install made.
    source_install() {
      cmake --install "$build" --prefix "$1" --strip >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; fail "cmake --install $2 failed"; }
      [ -x "$1/bin/listing-transfer" ] || fail "cmake --install $2 installed no program"
      [ ! -e "$1/share/lintian" ] || fail "cmake --install $2 installed lintian's overrides"
      xargs -d '\n' rm -- <"$build/install_manifest.txt"
      xargs -r -d '\n' rmdir -- <"$build/install_folders.txt"
    }
    each_prefix source_install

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
  tgz)
    # One folder named as the package, holding exactly these files, the
    # texts as in the source tree (the page naming the sample's folder
    # under /usr/local, where the README installs it), LF line breaks.
    package=$(basename "$work"/package/*.tar.gz .tar.gz)
    case $package in
      listing-transfer-*-linux-x86_64 | listing-transfer-*-linux-aarch64) ;;
      *) fail "$package.tar.gz is not named listing-transfer-VERSION-linux-ARCH" ;;
    esac
    texts="listing-transfer.1=doc/listing-transfer.1 README.md=README.md LICENSE=LICENSE
           CHANGELOG.md=CHANGELOG.md examples/contacts.txt=examples/contacts.txt
           examples/contacts-transferred.txt=examples/contacts-transferred.txt"
    { echo "$package/"; echo "$package/examples/"; echo "$package/listing-transfer"
      for text in $texts; do echo "$package/${text%%=*}"; done; } | LC_ALL=C sort >"$work/entries.expected"
    tar -tzf "$work"/package/*.tar.gz >"$work/listed.txt"
    LC_ALL=C sort "$work/listed.txt" | diff "$work/entries.expected" - || fail "the .tar.gz holds other files than these"
    LC_ALL=C sort "$work/listed.txt" | cmp -s - "$work/listed.txt" || fail "the .tar.gz's entries are not in name order"
    tar -tvzf "$work"/package/*.tar.gz | awk '$2 != "0/0" { print; bad = 1 } END { exit bad }' ||
      fail "the .tar.gz's entries above are not root's"
    tar -xzf "$work"/package/*.tar.gz -C "$work/root"
    folder=$work/root/$package
    sed 's|/usr/share/doc/listing-transfer|/usr/local/share/doc/listing-transfer|g' \
      "$source/doc/listing-transfer.1" >"$work/page.1"
    for text in $texts; do
      expected=$source/${text#*=}
      [ "${text%%=*}" != listing-transfer.1 ] || expected=$work/page.1
      cmp "$folder/${text%%=*}" "$expected" || fail "${text%%=*} is not ${text#*=}"
      ! grep -q "$(printf '\r')" "$folder/${text%%=*}" || fail "${text%%=*} has CR LF line breaks"
    done
    program=$folder/listing-transfer
    if command -v readelf >/dev/null 2>&1; then
      ! readelf -l "$program" | grep -q 'INTERP' || fail "the program asks for a dynamic loader"
      ! readelf -d "$program" | grep -q 'NEEDED' || fail "the program needs shared libraries"
    fi

    # As the README installs it, into a temporary prefix, and removed: the
    # folders it is about to make listed first, then the program, the page
    # and the sample, and their removal followed by that of the listed
    # folders.
    static_install() {
      for d in share/doc/listing-transfer/examples share/doc/listing-transfer share/doc \
               share/man/man1 share/man share bin ''; do
        [ -d "$1/$d" ] || echo "$1/$d"
      done >"$work/install_folders.txt"
      install -D -m 755 "$folder/listing-transfer" "$1/bin/listing-transfer"
      install -D -m 644 "$folder/listing-transfer.1" "$1/share/man/man1/listing-transfer.1"
      install -D -m 644 -t "$1/share/doc/listing-transfer/examples" \
        "$folder/examples/contacts.txt" "$folder/examples/contacts-transferred.txt"
      (cd "$1" && rm -- bin/listing-transfer share/man/man1/listing-transfer.1 \
        share/doc/listing-transfer/examples/contacts.txt \
        share/doc/listing-transfer/examples/contacts-transferred.txt)
      xargs -r -d '\n' rmdir -- <"$work/install_folders.txt"
    }
    each_prefix static_install

    # In an empty root: the folder holds the program, the listing and, for
    # another architecture, the emulator (itself static), nothing else: no
    # /dev, no /proc, no locale, no terminfo, no C library.
    empty=$work/empty
    mkdir "$empty"
    cp "$program" "$empty/listing-transfer"
    cp "$examples/contacts.txt" "$empty/in.txt"
    inside=/listing-transfer
    if [ -n "$emulator" ]; then
      cp "$emulator" "$empty/emulator"
      inside="/emulator /listing-transfer"
    fi
    if [ "$(id -u)" -eq 0 ] && unshare --root=/ true 2>/dev/null; then
      enter="unshare --root=$empty"
    elif unshare --map-root-user --root=/ true 2>/dev/null; then
      enter="unshare --map-root-user --root=$empty"
    elif [ "$(id -u)" -eq 0 ] && chroot / true 2>/dev/null; then
      enter="chroot $empty"
    else
      if [ -n "${LISTING_REQUIRE_TOOLS:-}" ] && ! command -v unshare >/dev/null 2>&1; then
        fail "unshare is missing: install the Debian package util-linux (LISTING_REQUIRE_TOOLS is set)"
      fi
      echo "package test: no unshare --root or chroot here; the empty root is not tried" >&2
      exit 77
    fi
    printf '%s\n' in.txt out.txt >"$work/answers.txt"
    # shellcheck disable=SC2086 # the commands are meant to split
    env -i LANG=C.UTF-8 TERM=xterm $enter $inside <"$work/answers.txt" >"$work/console.txt" 2>"$work/errors.txt" ||
      { cat "$work/errors.txt"; fail "the program failed in an empty root"; }
    printf 'Enter input filename: Enter output filename: Transfer complete.\n' >"$work/console.expected"
    cmp "$work/console.txt" "$work/console.expected" || fail "console output differs in the empty root"
    [ ! -s "$work/errors.txt" ] || { cat "$work/errors.txt"; fail "the program complained in the empty root"; }
    cmp "$empty/out.txt" "$examples/contacts-transferred.txt" || fail "transferred listing differs in the empty root"
    ls -A "$empty" | LC_ALL=C sort | tr '\n' ' ' >"$work/empty.txt"
    echo "package test: the empty root held $(cat "$work/empty.txt")after the transfer"
    # At a terminal there too, asked for UTF-8: no locale is there to edit
    # lines in, so the answers are read as plain lines.
    if command -v python3 >/dev/null 2>&1; then
      rm "$empty/out.txt"
      # shellcheck disable=SC2086 # the commands are meant to split
      env -i LANG=C.UTF-8 TERM=xterm python3 "$source/tests/plain_lines_test.py" $enter $inside ||
        fail "the program at a terminal in the empty root"
      cmp "$empty/out.txt" "$examples/contacts-transferred.txt" ||
        fail "transferred listing differs at a terminal in the empty root"
    fi

    rundir=$folder expected=$folder/examples/contacts-transferred.txt
    printf '%s\n' examples/contacts.txt out.txt >"$work/answers.txt"
    printf 'Enter input filename: Enter output filename: Transfer complete.\n' >"$work/console.expected"
    ;;
  *) fail "unknown package kind $kind" ;;
esac
[ -f "$program" ] || fail "no program in the package"

(cd "$rundir" && $emulator "$program" <"$work/answers.txt" >"$work/console.txt") || fail "the packaged program failed"
cmp "$work/console.txt" "$work/console.expected" || fail "console output differs"
cmp "$rundir/out.txt" "$expected" || fail "transferred listing differs"
echo "package test: $(cd "$work/package" && ls *.deb *.zip *.tar.gz 2>/dev/null) installs and transfers the sample"
