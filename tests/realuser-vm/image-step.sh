#!/bin/sh
# image-step.sh ROOT: what the normal-account VM adds to the PPP test's image
# (build-initramfs.sh runs it through VM_EXTRA_STEP). Environment:
#   REALUSER_DEBS    the package files to install: the built package, Debian's
#                    ppp, dnsmasq-base, iputils-ping and the libraries of these
#                    this machine lacks
#   REALUSER_DRIVER  the test driver
# The packages are unpacked as dpkg would install them; the owners and modes
# beyond root's 0644 and 0755 go to ROOT/perms (mode owner-id group-id path),
# which the init applies after giving the tree to root (this script may run
# as any user), with the accounts' homes. Debian's own udev rules, getent and the
# GNU tools the ppp scripts call come from this machine.
set -eu
R=${1:?image root}
ARCH=x86_64-linux-gnu

# The libraries of BINARY: from the image where a package brought them, else
# from this machine.
copy_libraries() {
  for l in $(LD_LIBRARY_PATH=$R/usr/lib/$ARCH:$R/lib/$ARCH ldd "$1" | grep -o '/[^ ]*'); do
    case "$l" in "$R"/*) continue ;; esac
    [ -e "$R$l" ] || { mkdir -p "$R$(dirname "$l")"; cp -L "$l" "$R$l"; }
  done
}
copy_from_machine() {  # PATH [TARGET]
  mkdir -p "$R$(dirname "${2:-$1}")"; cp -L "$1" "$R${2:-$1}"; copy_libraries "$1"
}

# Accounts: uid 1000 in dialout and dip, uid 1001 in neither; Debian's ids.
cat >"$R/etc/passwd" <<'EOF'
root:x:0:0:root:/root:/bin/sh
tester:x:1000:1000:Tester:/home/tester:/bin/sh
outsider:x:1001:1001:Outsider:/home/outsider:/bin/sh
nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin
EOF
cat >"$R/etc/group" <<'EOF'
root:x:0:
tty:x:5:
uucp:x:10:
dialout:x:20:tester
dip:x:30:tester
plugdev:x:46:
tester:x:1000:
outsider:x:1001:
nogroup:x:65534:
EOF
printf 'passwd: files\ngroup: files\nhosts: files dns\n' >"$R/etc/nsswitch.conf"
printf '127.0.0.1 localhost\n::1 localhost\n' >"$R/etc/hosts"
mkdir -p "$R/home/tester" "$R/home/outsider" "$R/root"
ln -s ../run/lock "$R/var/lock"

: >"$R/perms"
for deb in $REALUSER_DEBS; do
  dpkg-deb -x "$deb" "$R"
  # "-rwsr-xr-- root/dip 403832 2022-05-14 03:50 ./usr/sbin/pppd"
  dpkg-deb -c "$deb" | awk -v groups="$R/etc/group" '
    BEGIN { while ((getline line < groups) > 0) { split(line, f, ":"); gid[f[1]] = f[3] } gid["root"] = 0 }
    function octal(s,   i, c, m, special) {
      m = 0
      for (i = 2; i <= 10; i++) { c = substr(s, i, 1); m = m * 2 + (c ~ /[rwxst]/) }
      special = (substr(s, 4, 1) ~ /[sS]/) * 4 + (substr(s, 7, 1) ~ /[sS]/) * 2 + (substr(s, 10, 1) ~ /[tT]/)
      return sprintf("%o%03o", special, m)
    }
    substr($1, 1, 1) != "l" {
      split($2, who, "/")
      path = $6; sub(/^\./, "", path); sub(/\/$/, "", path)
      # Root-owned 0644 and 0755 is what the init and unpacking give anyway.
      mode = octal($1)
      if (path != "" && who[1] == "root" && (who[2] in gid) && (gid[who[2]] != 0 || mode !~ /^0(644|755)$/))
        print mode, 0, gid[who[2]], path
    }' >>"$R/perms"
done

# What the packages' programs load.
for b in "$R"/usr/sbin/pppd "$R"/usr/sbin/chat "$R"/usr/sbin/dnsmasq "$R"/usr/bin/ping "$R"/usr/lib/TessaroNet/libHELM.so; do
  copy_libraries "$b"
done
printf '0755 1000 1000 /home/tester\n0755 1001 1001 /home/outsider\n' >>"$R/perms"
# The ppp scripts are written for Debian's userland: its /bin/sh (dash; a
# busybox shell would run its own applets before anything in PATH) and the
# GNU tools' options. Busybox stays in /bin behind them.
rm -f "$R/bin/sh"
copy_from_machine /usr/bin/dash /bin/sh
for p in /usr/bin/readlink /usr/bin/grep /usr/bin/cp /usr/bin/mv /usr/bin/basename /usr/bin/run-parts \
         /usr/bin/getent /usr/bin/udevadm; do
  copy_from_machine "$p"
done
mkdir -p "$R/usr/lib/udev/rules.d"
cp /usr/lib/udev/rules.d/50-udev-default.rules "$R/usr/lib/udev/rules.d/"
copy_from_machine "$REALUSER_DRIVER" /usr/bin/vm_realuser_driver
