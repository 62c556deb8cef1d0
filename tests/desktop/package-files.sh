#!/bin/sh
# package-files.sh DIR EXPECTED: the package holds exactly the expected files;
# those in /etc are conffiles, pppd's peers files readable by all and its
# scripts executable.
set -eu
export LC_ALL=C
DEB=$(ls "${1:?package directory}"/tessaronet_*.deb); EXPECTED=${2:?file list}
dpkg-deb -c "$DEB" | grep -v '^d' | sed 's/.* \.\//\//' | sort >"$1/files.txt"
if ! diff -u "$EXPECTED" "$1/files.txt"; then echo "FAIL: the package's files differ (- expected, + packaged)"; exit 1; fi
dpkg-deb -c "$DEB" | awk '$2 != "root/root" { print "FAIL: not owned by root: " $0; bad = 1 } END { exit bad }'
dpkg-deb -f "$DEB" Depends | grep -q 'ppp' || { echo "FAIL: the package does not depend on ppp"; exit 1; }
C=$(mktemp -d); trap 'rm -rf "$C"' EXIT
dpkg-deb -e "$DEB" "$C"
sort "$C/conffiles" >"$C/conffiles.sorted"
grep '^/etc/' "$1/files.txt" | diff -u - "$C/conffiles.sorted" || { echo "FAIL: the files in /etc are not the conffiles"; exit 1; }
dpkg-deb -c "$DEB" | awk '
  / \.\/etc\/ppp\/peers\/./ && $1 != "-rw-r--r--" { print "FAIL: peers file mode: " $0; bad = 1 }
  / \.\/etc\/ppp\/ip-(up|down)\.d\/./ && $1 != "-rwxr-xr-x" { print "FAIL: script mode: " $0; bad = 1 }
  END { exit bad }'
