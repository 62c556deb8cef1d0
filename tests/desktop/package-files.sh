#!/bin/sh
# package-files.sh DIR EXPECTED: the package holds exactly the expected files.
set -eu
DEB=$(ls "${1:?package directory}"/tessaronet_*.deb); EXPECTED=${2:?file list}
dpkg-deb -c "$DEB" | grep -v '^d' | sed 's/.* \.\//\//' | sort >"$1/files.txt"
if ! diff -u "$EXPECTED" "$1/files.txt"; then echo "FAIL: the package's files differ (- expected, + packaged)"; exit 1; fi
dpkg-deb -c "$DEB" | awk '$2 != "root/root" { print "FAIL: not owned by root: " $0; bad = 1 } END { exit bad }'
dpkg-deb -f "$DEB" Depends | grep -q 'ppp' || { echo "FAIL: the package does not depend on ppp"; exit 1; }
