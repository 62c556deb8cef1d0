#!/bin/sh
# quiet-demo.sh PROGRAM: a 10 s demo run without --debug writes nothing to
# standard error; with TESSARO_DEBUG=1 the debug lines come back.
set -u
PROGRAM=${1:?program}
T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
mkdir -m 700 "$T/run"
run() {  # SECONDS OUTPUT [options]
  s=$1; out=$2; shift 2
  (cd "$T" && HOME=$T XDG_CONFIG_HOME=$T/config XDG_RUNTIME_DIR=$T/run QT_QPA_PLATFORM=offscreen \
     timeout -s TERM "$s" "$PROGRAM" --demo "$@" >/dev/null 2>"$out")
}
unset TESSARO_DEBUG
run 10 "$T/quiet.err"
if [ -s "$T/quiet.err" ]; then
  echo "FAIL: standard error of a demo run without --debug:"; head -20 "$T/quiet.err"; exit 1
fi
TESSARO_DEBUG=1 run 5 "$T/debug.err"
grep -q "Connection Manager" "$T/debug.err" || { echo "FAIL: TESSARO_DEBUG=1 gives no debug lines"; exit 1; }
echo "quiet: 0 bytes in 10 s; with TESSARO_DEBUG=1: $(wc -l <"$T/debug.err") lines in 5 s"
