#!/bin/sh
# run-vm-test.sh DRIVER WORK KERNEL_CACHE PACKAGE_DIR: the normal-account VM,
# built and booted with the PPP test's machinery (Debian's kernel from the
# package file, busybox) and the USB test's gadget modem, with the package
# built from this tree (PACKAGE_DIR/tessaronet_*.deb) and Debian's ppp,
# dnsmasq-base and iputils-ping installed from their package files
# (downloaded, never installed here). Pass or fail is read from the console; exit 77 (skipped)
# when a tool or package cannot be had.
set -u
DRIVER=${1:?test driver}; WORK=${2:?work directory}; KCACHE=${3:?kernel cache}; PACKAGES=${4:?package directory}
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in qemu-system-x86_64 cpio dpkg-deb apt-get /usr/bin/udevadm /usr/bin/getent /usr/bin/run-parts; do
  command -v "$tool" >/dev/null || { echo "skipped: needs $tool (scripts/test installs qemu-system-x86, cpio, udev)"; exit 77; }
done
[ -x /bin/busybox ] || { echo "skipped: needs busybox-static (scripts/test installs it)"; exit 77; }
DEB=$(ls "$PACKAGES"/tessaronet_*.deb 2>/dev/null | head -1)
[ -n "$DEB" ] || { echo "FAIL: no package in $PACKAGES (the desktop_package_builds test makes it)"; exit 1; }
mkdir -p "$WORK"
FETCHED=$(sh "$HERE/fetch-debs.sh" "$WORK/debs" ppp dnsmasq-base iputils-ping) || {
  echo "skipped: Debian's ppp, dnsmasq-base and iputils-ping package files could not be downloaded"; exit 77; }
export REALUSER_DEBS="$FETCHED $DEB" REALUSER_DRIVER=$DRIVER
export VM_NAME=realuser-vm VM_TAG=REALUSER VM_INIT=$HERE/init VM_DRIVER_NAME=vm_realuser_driver
export VM_KERNEL_CACHE=$KCACHE VM_EXTRA_STEP=$HERE/image-step.sh VM_QEMU_TIMEOUT=215
export VM_EXTRA_MODULES="fs/configfs/configfs drivers/usb/common/usb-common drivers/usb/core/usbcore
  drivers/usb/gadget/udc/udc-core drivers/usb/gadget/libcomposite drivers/usb/gadget/function/u_serial
  drivers/usb/gadget/function/usb_f_serial drivers/usb/serial/usbserial drivers/usb/serial/usb_wwan
  drivers/usb/serial/option drivers/usb/gadget/udc/dummy_hcd drivers/net/dummy"
exec sh "$HERE/../ppp-vm/run-vm-test.sh" "$DRIVER" "$WORK"
