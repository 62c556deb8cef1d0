#!/bin/sh
# resolved-hooks.sh DIR: the package's ppp hooks (DIR/ip-up, DIR/ip-down) with
# stand-ins for systemctl and resolvectl: a TessaroNet call's name servers go
# to systemd-resolved for its interface and are taken back at its end; other
# links, calls without name servers and systems without systemd-resolved are
# left alone.
set -u
DIR=${1:?hook directory}
T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
mkdir "$T/bin"
cat >"$T/bin/resolvectl" <<'STUB'
#!/bin/sh
echo "resolvectl $*" >>"$CALLS"
STUB
cat >"$T/bin/systemctl" <<'STUB'
#!/bin/sh
[ "$*" = "is-active --quiet systemd-resolved.service" ] && [ -n "$RESOLVED" ]
STUB
chmod +x "$T/bin/resolvectl" "$T/bin/systemctl"
bad=0
# hook expected-calls environment...
run() {
  hook=$1; expected=$2; shift 2
  : >"$T/calls"
  env -i PATH="$T/bin:/usr/bin:/bin" CALLS="$T/calls" PPP_IFACE=ppp1 "$@" sh "$DIR/$hook" || {
    echo "FAIL: $hook exited non-zero with $*"; bad=1; }
  if [ "$(cat "$T/calls")" != "$expected" ]; then
    printf 'FAIL: %s with %s\n  expected: %s\n  called:   %s\n' "$hook" "$*" "$expected" "$(cat "$T/calls")"; bad=1
  fi
}
ours="LINKNAME=TessaroNet-WCDMA USEPEERDNS=1 DNS1=10.64.64.1 DNS2=10.64.64.9"
run ip-up "resolvectl dns ppp1 10.64.64.1 10.64.64.9
resolvectl domain ppp1 ~.
resolvectl default-route ppp1 yes" RESOLVED=1 $ours
run ip-down "resolvectl revert ppp1" RESOLVED=1 $ours
run ip-up "resolvectl dns ppp1 10.64.64.1
resolvectl domain ppp1 ~.
resolvectl default-route ppp1 yes" RESOLVED=1 LINKNAME=TessaroNet-CDMA USEPEERDNS=1 DNS1=10.64.64.1
run ip-up "" $ours                                                  # systemd-resolved not running
run ip-down "" $ours
run ip-up "" RESOLVED=1 LINKNAME=provider USEPEERDNS=1 DNS1=10.64.64.1  # another link
run ip-down "" RESOLVED=1 LINKNAME=provider
run ip-up "" RESOLVED=1 LINKNAME=TessaroNet-WCDMA                    # no usepeerdns, no servers
[ $bad -eq 0 ] && echo "the hooks hand the servers to systemd-resolved for TessaroNet's calls only"
exit $bad
