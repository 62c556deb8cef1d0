#!/bin/sh
# help-manual.sh PROGRAM MANPAGE: every option --help lists is in the manual
# page, and every option the manual page names is in --help.
set -eu
PROGRAM=${1:?program}; MAN=${2:?manual page}
export QT_QPA_PLATFORM=offscreen
help=$("$PROGRAM" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
man=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$MAN" | sed 's/\\-/-/g' | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$help" ] || { echo "FAIL: --help lists no options"; exit 1; }
if [ "$help" != "$man" ]; then
  echo "FAIL: --help and the manual page differ"
  echo "--help:"; echo "$help"; echo "manual page:"; echo "$man"
  exit 1
fi
for o in --debug --demo --demo-refuse --data-dir --version --help; do
  echo "$help" | grep -qx -- "$o" || { echo "FAIL: --help lacks $o"; exit 1; }
done
"$PROGRAM" --help | grep -q TESSARO_DEBUG || { echo "FAIL: --help does not name TESSARO_DEBUG"; exit 1; }
echo "options: $(echo $help)"
