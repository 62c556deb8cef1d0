#!/bin/sh
# build-initramfs.sh DRIVER OUT MODULES: busybox, pppd and chat with their
# libraries, the PPP modules of Debian's kernel (from MODULES, the unpacked
# package's lib/modules), this directory's init and the test driver with its
# libraries (found with ldd).
# Another VM test reuses it through the environment: VM_INIT (its /init),
# VM_DRIVER_NAME (the driver's name in /bin), VM_EXTRA_MODULES (more module
# paths under kernel/, without .ko), VM_EXTRA_FILES (SOURCE=TARGET pairs,
# copied with their libraries) and VM_EXTRA_STEP (a script run with the image
# root as its argument, last).
set -eu
DRIVER=${1:?test driver}; OUT=${2:?output initramfs}; MODULES=${3:?kernel modules directory}
HERE=$(cd "$(dirname "$0")" && pwd)
KVER=$(ls "$MODULES" | grep -- '-amd64$' | sort -V | tail -1)
R=$(mktemp -d)
trap 'rm -rf "$R"' EXIT
mkdir -p $R/bin $R/sbin $R/etc/ppp $R/proc $R/sys $R/dev $R/tmp $R/run $R/var $R/lib/modules
ln -s ../run $R/var/run
cp /bin/busybox $R/bin/busybox
for a in $(/bin/busybox --list); do [ -e $R/bin/$a ] || ln -s busybox $R/bin/$a; done
copy_with_libraries() {  # SOURCE TARGET
  mkdir -p "$R$(dirname "$2")"; cp "$1" "$R$2"
  for l in $(ldd "$1" | grep -o '/[^ ]*'); do mkdir -p "$R$(dirname "$l")"; cp -L "$l" "$R$l"; done
}
copy_with_libraries /usr/sbin/pppd /usr/sbin/pppd
copy_with_libraries /usr/sbin/chat /usr/sbin/chat
copy_with_libraries "$DRIVER" /bin/${VM_DRIVER_NAME:-vm_dialup_driver}
for f in ${VM_EXTRA_FILES:-}; do copy_with_libraries "${f%%=*}" "${f#*=}"; done
for m in drivers/net/slip/slhc drivers/net/ppp/ppp_generic drivers/net/ppp/ppp_async ${VM_EXTRA_MODULES:-}; do
  cp "$MODULES/$KVER/kernel/$m.ko" $R/lib/modules/
done
# Empty system options; the secrets files exist so that the network side can
# mount its own over them.
: > $R/etc/ppp/options; : > $R/etc/ppp/pap-secrets; : > $R/etc/ppp/chap-secrets
chmod 600 $R/etc/ppp/pap-secrets $R/etc/ppp/chap-secrets
cp "${VM_INIT:-$HERE/init}" $R/init; chmod +x $R/init
[ -z "${VM_EXTRA_STEP:-}" ] || sh "$VM_EXTRA_STEP" "$R"
(cd $R && find . | cpio -o -H newc --quiet) | gzip -1 > "$OUT"
