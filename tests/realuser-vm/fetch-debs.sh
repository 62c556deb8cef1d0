#!/bin/sh
# fetch-debs.sh CACHE PACKAGE...: prints the paths of Debian's package files
# of the PACKAGEs and of those of their dependencies that this machine does
# not have installed, downloaded into CACHE (apt-get download; nothing is
# installed here). Files fetched before for the same PACKAGEs are used again
# without asking the archive. Exit 1 when a package cannot be had.
set -eu
CACHE=${1:?cache directory}; shift
WANTED="$*"
mkdir -p "$CACHE"
LIST=$CACHE/fetched.list
if [ -f "$LIST" ] && [ "$(head -1 "$LIST")" = "# $WANTED" ]; then
  all=1
  for f in $(tail -n +2 "$LIST"); do [ -f "$f" ] || all=; done
  if [ -n "$all" ]; then tail -n +2 "$LIST"; exit 0; fi
fi
DL=$(mktemp -d "$CACHE/download.XXXXXX")
chmod 755 "$DL"  # apt downloads as its own user
trap 'rm -rf "$DL"' EXIT
installed() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'; }
queue=$WANTED; seen=" "
while [ -n "$queue" ]; do
  set -- $queue; p=$1; shift; queue="$*"
  case "$seen" in *" $p "*) continue ;; esac
  seen="$seen$p "
  (cd "$DL" && apt-get download -q "$p" >&2) || { echo "fetch-debs: apt-get download $p failed" >&2; exit 1; }
  # Its direct dependencies (every alternative) that this machine lacks.
  for d in $(apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
               --no-enhances "$p" | sed -n 's/^ *|\{0,1\}\(Pre\)\{0,1\}Depends: \([a-z0-9][^ ]*\)$/\2/p'); do
    installed "$d" || queue="$queue $d"
  done
done
{ echo "# $WANTED"; for f in "$DL"/*.deb; do mv "$f" "$CACHE/"; echo "$CACHE/$(basename "$f")"; done; } >"$LIST.part"
mv "$LIST.part" "$LIST"
tail -n +2 "$LIST"
