#!/bin/sh
# headless-unit.sh UNIT: the user unit runs the program without a window and
# counts as started only once the program holds its name on the session bus
# (Type=dbus), so that "systemctl --user start tessaronet-headless" returns
# when tessaro can reach it.
set -eu
UNIT=${1:?unit file}
status=0
fail() { echo "FAIL: $*"; status=1; }
value() { sed -n "s/^$1=//p" "$UNIT"; }

[ "$(value Type)" = dbus ] || fail "Type is '$(value Type)', not dbus"
[ "$(value BusName)" = net.tessaro.TessaroNet ] || fail "BusName is '$(value BusName)', not net.tessaro.TessaroNet"
case " $(value ExecStart) " in
  *" --headless "*) ;;
  *) fail "ExecStart does not start the program headless: $(value ExecStart)" ;;
esac
[ $status -eq 0 ] && echo "the unit waits for net.tessaro.TessaroNet on the session bus"
exit $status
