#!/bin/sh
# package-lintian.sh DIR: lintian finds no error in the package.
set -eu
command -v lintian >/dev/null || { echo "skipped: lintian is not installed (scripts/test installs it)"; exit 77; }
DEB=$(ls "${1:?package directory}"/tessaronet_*.deb)
lintian --fail-on error --tag-display-limit 0 "$DEB"
