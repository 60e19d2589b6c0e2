#!/bin/sh
# The Linux and the Windows program transfer the same listing to the same
# bytes, apart from the line breaks: LF against CR LF on every line.
#   same_output_test.sh LINUX-PROGRAM WINDOWS-PROGRAM EMULATOR LISTING
set -eu
linux=$1 windows=$2 emulator=$3 listing=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$listing" "$work/in.txt"
cd "$work"
printf 'in.txt\nlinux.txt\n' | "$linux" >/dev/null
printf 'in.txt\nwindows.txt\n' | "$emulator" "$windows" >/dev/null
if grep -q "$(printf '\r')" linux.txt; then
  echo "the Linux output holds a CR" >&2
  exit 1
fi
# Every Windows line ends in CR LF, and without the CRs it is the Linux output.
if [ "$(grep -c "$(printf '\r')\$" windows.txt)" -ne "$(wc -l <windows.txt)" ]; then
  echo "a Windows output line does not end in CR LF" >&2
  exit 1
fi
tr -d '\r' <windows.txt >windows-lf.txt
cmp linux.txt windows-lf.txt
echo "same output apart from line breaks: $(wc -l <linux.txt) lines"
