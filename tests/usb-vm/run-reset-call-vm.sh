#!/bin/sh
# run-reset-call-vm.sh DRIVER LIBRARY RULE WORK KERNEL_CACHE [DATA]: the USB
# test VM (the PPP test's machinery and the USB test's gadget modem) with
# what the program's window and bus service need besides: Qt's offscreen
# platform, dbus-daemon, and the language files from DATA. Pass or fail is
# read from the console; exit 77 (skipped) as the PPP test, or without the
# offscreen platform or dbus-daemon.
set -u
DRIVER=${1:?test driver}; LIBRARY=${2:?libHELM.so}; RULE=${3:?udev rule}; WORK=${4:?work directory}
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=${6:-$HERE/../../data}
export VM_KERNEL_CACHE=${5:?kernel cache directory}
PLATFORM=$(ls /usr/lib/*-linux-gnu/qt6/plugins/platforms/libqoffscreen.so 2>/dev/null | head -1)
DBUS=$(command -v dbus-daemon)
if [ -z "$PLATFORM" ] || [ -z "$DBUS" ]; then
  echo "skipped: needs Qt's offscreen platform and dbus-daemon"
  exit 77
fi
export VM_NAME=usb-reset-call-vm VM_TAG=RESETTEST VM_INIT=$HERE/init-reset-call VM_DRIVER_NAME=vm_reset_call_driver
export VM_QEMU_TIMEOUT=290 VM_MEMORY=1024
export VM_EXTRA_MODULES="fs/configfs/configfs drivers/usb/common/usb-common drivers/usb/core/usbcore
  drivers/usb/gadget/udc/udc-core drivers/usb/gadget/libcomposite drivers/usb/gadget/function/u_serial
  drivers/usb/gadget/function/usb_f_serial drivers/usb/serial/usbserial drivers/usb/serial/usb_wwan
  drivers/usb/serial/option drivers/usb/gadget/udc/dummy_hcd"
VM_EXTRA_FILES="$LIBRARY=/bin/libHELM.so $RULE=/etc/udev/rules.d/90-tessaronet.rules $HERE/gadget.sh=/etc/usb-vm-gadget.sh
  $PLATFORM=$PLATFORM $DBUS=/usr/bin/dbus-daemon
  $DATA/English.lng=/usr/share/TessaroNet/English.lng $DATA/Polish.lng=/usr/share/TessaroNet/Polish.lng"
[ -x /bin/udevadm ] && VM_EXTRA_FILES="$VM_EXTRA_FILES /bin/udevadm=/bin/udevadm"
export VM_EXTRA_FILES
exec sh "$HERE/../ppp-vm/run-vm-test.sh" "$DRIVER" "$WORK"
