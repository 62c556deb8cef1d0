#!/bin/sh
# setup-packages.sh SOURCE: scripts/setup installs only what building and
# running need. The suite's own tools are scripts/test's, and neither script
# installs a kernel.
set -eu
SRC=${1:?source tree}
list() {  # SCRIPT ARRAY: the words of a bash array assignment
  sed -n "/^$2=(/,/)/p" "$1" | sed -e "s/^$2=(//" -e 's/)//' -e 's/#.*//' | tr -s ' \t' '\n\n' | sed '/^$/d'
}
setup=$(list "$SRC/scripts/setup" packages)
tests=$(list "$SRC/scripts/test" test_packages)
[ -n "$setup" ] || { echo "FAIL: no package list found in scripts/setup"; exit 1; }
[ -n "$tests" ] || { echo "FAIL: no package list found in scripts/test"; exit 1; }
status=0
for p in qemu-system-x86 busybox-static xvfb xauth lintian desktop-file-utils appstream fakeroot; do
  if echo "$setup" | grep -qx "$p"; then echo "FAIL: scripts/setup installs the test tool $p"; status=1; fi
  if ! echo "$tests" | grep -qx "$p"; then echo "FAIL: scripts/test does not install $p"; status=1; fi
done
for p in $setup $tests; do
  case $p in linux-image*) echo "FAIL: a script installs the kernel package $p"; status=1 ;; esac
done
for p in cmake qt6-base-dev ppp; do
  echo "$setup" | grep -qx "$p" || { echo "FAIL: scripts/setup lacks $p"; status=1; }
done
exit $status
