#!/bin/sh
# fetch-kernel.sh CACHE: prints the directory holding Debian's amd64 kernel
# (boot/vmlinuz-*) and its modules (lib/modules/*), unpacked from the package
# file into CACHE. Nothing is installed on this machine: the package is only
# downloaded (apt-get download) and unpacked (dpkg-deb -x). A kernel unpacked
# before is used again without asking the archive. Exit 1 when no kernel can
# be had (no archive access).
set -eu
CACHE=${1:?cache directory}
mkdir -p "$CACHE"
ready() { ls "$1"/boot/vmlinuz-*-amd64 >/dev/null 2>&1 && ls -d "$1"/lib/modules/*-amd64 >/dev/null 2>&1; }
for d in "$CACHE"/linux-image-*; do
  if [ -d "$d" ] && ready "$d"; then echo "$d"; exit 0; fi
done
# The meta package names the current kernel package as its dependency.
PKG=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -1)
[ -n "$PKG" ] || { echo "fetch-kernel: apt-cache names no kernel package for linux-image-amd64" >&2; exit 1; }
DL=$(mktemp -d "$CACHE/download.XXXXXX")
chmod 755 "$DL"  # apt downloads as its own user
trap 'rm -rf "$DL"' EXIT
(cd "$DL" && apt-get download -q "$PKG" >&2) || { echo "fetch-kernel: apt-get download $PKG failed" >&2; exit 1; }
OUT="$CACHE/$PKG"
rm -rf "$OUT.part"
dpkg-deb -x "$DL"/"$PKG"_*.deb "$OUT.part"
ready "$OUT.part" || { echo "fetch-kernel: $PKG holds no kernel and modules" >&2; exit 1; }
mv "$OUT.part" "$OUT"
echo "$OUT"
