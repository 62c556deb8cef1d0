#!/bin/sh
# check-tool.sh TOOL ARGS...: runs a checker; skipped (77) when it is missing.
command -v "$1" >/dev/null || { echo "skipped: $1 is not installed (scripts/test installs it)"; exit 77; }
exec "$@"
