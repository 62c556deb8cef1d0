#!/bin/sh
# run-vm-test.sh DRIVER LIBRARY RULE WORK KERNEL_CACHE: the USB test VM, built
# and booted with the PPP test's machinery (Debian's kernel from the package
# file, busybox, pppd) plus the USB host, gadget and serial modules, udev, the
# modem library and the project's udev rule. Pass or fail is read from the
# console; exit 77 (skipped) as the PPP test.
set -u
DRIVER=${1:?test driver}; LIBRARY=${2:?libHELM.so}; RULE=${3:?udev rule}; WORK=${4:?work directory}
HERE=$(cd "$(dirname "$0")" && pwd)
export VM_NAME=usb-vm VM_TAG=USBTEST VM_INIT=$HERE/init VM_DRIVER_NAME=vm_usb_driver
export VM_KERNEL_CACHE=${5:?kernel cache directory}
export VM_EXTRA_MODULES="fs/configfs/configfs drivers/usb/common/usb-common drivers/usb/core/usbcore
  drivers/usb/gadget/udc/udc-core drivers/usb/gadget/libcomposite drivers/usb/gadget/function/u_serial
  drivers/usb/gadget/function/usb_f_serial drivers/usb/serial/usbserial drivers/usb/serial/usb_wwan
  drivers/usb/serial/option drivers/usb/gadget/udc/dummy_hcd"
# The library next to the driver, where its $ORIGIN run path finds it.
VM_EXTRA_FILES="$LIBRARY=/bin/libHELM.so $RULE=/etc/udev/rules.d/90-tessaronet.rules $HERE/gadget.sh=/etc/usb-vm-gadget.sh"
# Without udev (or with USB_VM_WITHOUT_UDEVD set) the init runs the rule's
# command itself.
[ -x /bin/udevadm ] && [ -z "${USB_VM_WITHOUT_UDEVD:-}" ] && VM_EXTRA_FILES="$VM_EXTRA_FILES /bin/udevadm=/bin/udevadm"
export VM_EXTRA_FILES
exec sh "$HERE/../ppp-vm/run-vm-test.sh" "$DRIVER" "$WORK"
