#!/bin/sh
# run-vm-test.sh DRIVER WORKDIR: builds the initramfs, boots Debian's kernel in
# qemu (software emulation, no network card) and reads pass or fail from the
# console. Exit 77 (skipped) when qemu or the kernel is not installed.
set -u
DRIVER=${1:?test driver}; WORK=${2:?work directory}
HERE=$(cd "$(dirname "$0")" && pwd)
KERNEL=$(ls /boot/vmlinuz-*-amd64 2>/dev/null | sort -V | tail -1)
if ! command -v qemu-system-x86_64 >/dev/null || [ -z "$KERNEL" ] || [ ! -x /bin/busybox ] || [ ! -x /usr/sbin/pppd ]; then
  echo "skipped: needs qemu-system-x86, linux-image-amd64, busybox-static and ppp (scripts/setup installs them)"
  exit 77
fi
mkdir -p "$WORK"
INITRD=$WORK/ppp-vm-initrd.gz; LOG=$WORK/ppp-vm-console.log
sh "$HERE/build-initramfs.sh" "$DRIVER" "$INITRD" || exit 1
timeout 200 qemu-system-x86_64 -m 512 -nographic -nic none -no-reboot \
  -kernel "$KERNEL" -initrd "$INITRD" \
  -append 'console=ttyS0 quiet panic=-1' </dev/null >"$LOG" 2>&1
echo "qemu exit=$?" >>"$LOG"
grep 'PPPTEST' "$LOG"
grep -q 'PPPTEST: RESULT: PASS' "$LOG"
