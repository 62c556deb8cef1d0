#!/bin/sh
# package-staged-run.sh DIR: the package unpacked into a staging root (as
# dpkg would install it, without installing) runs from there with a home of
# its own and an empty working directory. It finds its library, its language
# files (a Polish user sees the Polish texts) and creates its per-user files.
set -u
DEB=$(ls "${1:?package directory}"/tessaronet_*.deb)
T=$(mktemp -d); trap 'kill $PID 2>/dev/null; rm -rf "$T"' EXIT
ROOT=$T/root; HOMEDIR=$T/home
mkdir -p "$ROOT" "$HOMEDIR/work" && mkdir -m 700 "$T/run"
dpkg-deb -x "$DEB" "$ROOT" || exit 1
PROGRAM=$ROOT/usr/bin/TessaroNet
unset TESSARO_SHARE_DIR HELM_DEVICE_DIR TESSARO_DEVICE_TABLE TESSARO_DEBUG
export HOME=$HOMEDIR XDG_CONFIG_HOME=$HOMEDIR/.config XDG_RUNTIME_DIR=$T/run QT_QPA_PLATFORM=offscreen

# Waits up to 30 s for a line in FILE; FAIL with what was written otherwise.
wait_for() {  # FILE TEXT
  i=0
  while ! grep -qF -- "$2" "$1" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $PID 2>/dev/null; then
      echo "FAIL: no \"$2\" in the program's output:"; cat "$1"; exit 1
    fi
    sleep 0.1
  done
}
stop() { kill $PID 2>/dev/null; wait $PID 2>/dev/null; }

# 1. A Polish user's demo: the Polish texts from the staged share directory.
DATA=$T/data; mkdir -p "$DATA"
printf '[Language]\nLanguage=0\n' >"$DATA/Config.ini"
(cd "$HOMEDIR/work" && exec "$PROGRAM" --demo --debug --data-dir "$DATA") >/dev/null 2>"$T/polish.err" &
PID=$!
wait_for "$T/polish.err" "language file $ROOT/usr/share/TessaroNet/Polish.lng"
wait_for "$T/polish.err" "Pokaz: emulowany modem zastępuje prawdziwy."
stop
if grep -q "THELMAPI.Bind" "$T/polish.err"; then echo "FAIL: the staged program did not load its library:"; grep THELMAPI "$T/polish.err"; exit 1; fi

# 2. A first start outside the demo creates the per-user files.
(cd "$HOMEDIR/work" && exec "$PROGRAM" --no-demo) >/dev/null 2>"$T/user.err" &
PID=$!
i=0
until [ -f "$XDG_CONFIG_HOME/TessaroNet/RASBOOK" ] && [ -f "$XDG_CONFIG_HOME/TessaroNet/UserDatabase.db" ]; do
  i=$((i + 1)); [ $i -le 300 ] || { echo "FAIL: no per-user files in $XDG_CONFIG_HOME/TessaroNet:"; ls -la "$XDG_CONFIG_HOME/TessaroNet"; cat "$T/user.err"; exit 1; }
  sleep 0.1
done
stop
mode=$(stat -c %a "$XDG_CONFIG_HOME/TessaroNet")
[ "$mode" = 700 ] || { echo "FAIL: the per-user directory has mode $mode"; exit 1; }
if grep -q "THELMAPI.Bind" "$T/user.err"; then echo "FAIL: the staged program did not load its library"; exit 1; fi
echo "staged run: Polish texts from the staged files, per-user files created"
