#!/bin/sh
# run-vm-test.sh DRIVER WORKDIR: builds the initramfs, boots Debian's kernel in
# qemu (software emulation, no network card) and reads pass or fail from the
# console. The kernel and its modules come from Debian's package file,
# unpacked into WORK/kernel (fetch-kernel.sh), never from this machine's /boot.
# Exit 77 (skipped) when qemu, busybox, pppd or the kernel package is missing.
# Another VM test reuses it with VM_NAME (file names), VM_TAG (the console
# tag its init prints), VM_KERNEL_CACHE, VM_QEMU_TIMEOUT (seconds, default 200),
# VM_MEMORY (megabytes, default 512)
# and the variables of build-initramfs.sh.
set -u
NAME=${VM_NAME:-ppp-vm}; TAG=${VM_TAG:-PPPTEST}
DRIVER=${1:?test driver}; WORK=${2:?work directory}
HERE=$(cd "$(dirname "$0")" && pwd)
if ! command -v qemu-system-x86_64 >/dev/null || [ ! -x /bin/busybox ] || [ ! -x /usr/sbin/pppd ] || ! command -v cpio >/dev/null; then
  echo "skipped: needs qemu-system-x86, busybox-static, cpio and ppp (scripts/test installs them)"
  exit 77
fi
mkdir -p "$WORK"
KROOT=$(sh "$HERE/fetch-kernel.sh" "${VM_KERNEL_CACHE:-$WORK/kernel}") || {
  echo "skipped: Debian's kernel package could not be downloaded"; exit 77; }
KERNEL=$(ls "$KROOT"/boot/vmlinuz-*-amd64 | sort -V | tail -1)
INITRD=$WORK/$NAME-initrd.gz; LOG=$WORK/$NAME-console.log
sh "$HERE/build-initramfs.sh" "$DRIVER" "$INITRD" "$KROOT/lib/modules" || exit 1
timeout ${VM_QEMU_TIMEOUT:-200} qemu-system-x86_64 -m ${VM_MEMORY:-512} -nographic -nic none -no-reboot \
  -kernel "$KERNEL" -initrd "$INITRD" \
  -append 'console=ttyS0 quiet panic=-1' </dev/null >"$LOG" 2>&1
echo "qemu exit=$?" >>"$LOG"
grep "$TAG" "$LOG"
grep -q "$TAG: RESULT: PASS" "$LOG"
