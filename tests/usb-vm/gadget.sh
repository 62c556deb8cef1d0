# Sourced by the USB test VMs' inits: udev with the project's rule (or the
# rule's command by hand), and the modem as two USB serial gadgets on
# dummy_hcd (1234:5c32 with three vendor-class interfaces, 1234:5c31 with
# two) bound to the option driver; the init's log and finish are used.
for m in configfs usb-common usbcore udc-core libcomposite u_serial usb_f_serial usbserial usb_wwan option \
         slhc ppp_generic ppp_async; do
  insmod /lib/modules/$m.ko || log "insmod $m FAILED"
done
insmod /lib/modules/dummy_hcd.ko num=2 || log "insmod dummy_hcd FAILED"
[ -c /dev/ppp ] || mknod /dev/ppp c 108 0
mount -t configfs none /sys/kernel/config
RULE=/etc/udev/rules.d/90-tessaronet.rules

# udev with the project's rule alone, when the image has it; otherwise the
# rule's command is run by hand for each plugged-in modem device.
if [ -x /bin/udevadm ]; then
  ln -s udevadm /bin/systemd-udevd
  /bin/systemd-udevd --daemon --resolve-names=never 2>/run/udevd.log && UDEVD=1 || log "udevd did not start"
fi
run_rule_command() {  # USB device directory
  cmd=$(sed -n 's/^ *RUN+="\(.*\)"$/\1/p' $RULE)
  cmd=$(printf '%s' "$cmd" | sed -e "s/\$attr{idVendor}/$(cat $1/idVendor)/" -e "s/\$attr{idProduct}/$(cat $1/idProduct)/" -e 's/\$\$/$/g')
  log "running the rule's command: $cmd"
  eval "$cmd"
}
wait_for() { i=0; while [ ! -e "$1" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; [ -e "$1" ]; }

plug() {  # name pid udc interfaces last-tty
  g=/sys/kernel/config/usb_gadget/$1; mkdir $g; cd $g
  echo 0x1234 > idVendor; echo 0x$2 > idProduct
  mkdir strings/0x409; echo "Dual Modem $2" > strings/0x409/product; echo "Test" > strings/0x409/manufacturer
  echo "SN$2" > strings/0x409/serialnumber
  mkdir configs/c.1; i=0
  while [ $i -lt $4 ]; do mkdir functions/gser.$1$i; ln -s functions/gser.$1$i configs/c.1/; i=$((i+1)); done
  echo $3 > UDC; cd /
  if [ -n "${UDEVD:-}" ]; then
    udevadm settle -t 20
  else
    wait_for /sys/bus/usb/devices/$5 && run_rule_command /sys/bus/usb/devices/$5
  fi
}
# One at a time, so that the ttyUSB numbers follow the interfaces.
plug cdma 5c32 dummy_udc.0 3 1-1
wait_for /dev/ttyUSB2 || log "5c32 not bound"
plug umts 5c31 dummy_udc.1 2 2-1
wait_for /dev/ttyUSB4 || log "5c31 not bound"
log "bound by $([ -n "${UDEVD:-}" ] && echo "udevd with the rule" || echo "the rule's command"); option's new ids: $(cat /sys/bus/usb-serial/drivers/option1/new_id | tr '\n' ' ')"
for t in /sys/class/tty/ttyUSB*; do
  d=$(readlink -f $t/device/..)
  log "$(basename $t): interface $(cat $d/bInterfaceNumber) class $(cat $d/bInterfaceClass) driver $(basename $(readlink $d/driver)) product '$(cat $d/../product)'"
done
[ -e /dev/ttyUSB4 ] && [ -e /dev/ttyGS4 ] || finish "FAIL (gadget ports missing)"
