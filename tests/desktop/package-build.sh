#!/bin/sh
# package-build.sh BUILD OUT: the Debian package of this build tree, in OUT.
set -eu
BUILD=${1:?build tree}; OUT=${2:?output directory}
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || { echo "skipped: cpack or dpkg-deb missing"; exit 77; }
rm -rf "$OUT"; mkdir -p "$OUT"
cpack --config "$BUILD/CPackConfig.cmake" -B "$OUT" >"$OUT/cpack.log" 2>&1 || { cat "$OUT/cpack.log"; exit 1; }
ls "$OUT"/tessaronet_*.deb
