#!/usr/bin/env bash
# The USB leg: the emulated logger as a real USB device 1209:0318 on a real
# Linux kernel. Builds an initramfs from Debian packages only (Debian 12's
# kernel and modules, busybox-static, Debian's udev with the package's rule)
# and the project's programs with the libraries ldd names, boots it once under
# QEMU with TCG (no KVM), and runs the cases of scripts/usb_vm_guest.sh inside:
# dummy_hcd's virtual USB controllers, USB gadgets from configfs (the kernel's
# CDC-ACM function, or sim/usb_gadget/acm_ffs.c on FunctionFS), found by the
# guest kernel's cdc_acm, sysfs and udev.
#
# usage: scripts/usb_vm.sh [BUILD_DIR]   (default build; the programs are built there)
# QMD_USB_VM_GUEST=FILE runs another guest script instead (for working on a case).
# Downloads land in BUILD_DIR/usb_vm/debs and are used again; everything else
# it makes is removed at the end. Prints "N passed, N failed" and exits
# non-zero when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/${1:-build}
vm=$build/usb_vm
debs=$vm/debs

bash scripts/setup.sh qemu-system-x86 cpio kmod

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
echo "usb_vm: building qmd318 and qmd318-sim in $build/"
cmake --build "$build" -j "$(nproc)" --target qmd318 qmd318-sim qmd_english_dll

mkdir -p "$debs"
work=$(mktemp -d "$vm/work.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# The guest is x86_64 like the host: a static build needs nothing from the guest.
gcc -static -O2 -Wall -Wextra -Werror -pthread -o "$work/acm_ffs" sim/usb_gadget/acm_ffs.c

fetch() {
  compgen -G "$debs/$1_*.deb" >/dev/null && return
  (cd "$debs" && apt-get download -qq "$1" 2>&1) | grep -v 'unsandboxed' || true  # apt's note on root
  compgen -G "$debs/$1_*.deb" >/dev/null || { echo "usb_vm: cannot download $1" >&2; exit 1; }
}
kernel_deb=$(compgen -G "$debs/linux-image-[0-9]*-amd64_*.deb" | head -n 1 || true)
if [ -z "$kernel_deb" ]; then
  fetch "$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')"
  kernel_deb=$(compgen -G "$debs/linux-image-[0-9]*-amd64_*.deb" | head -n 1)
fi
fetch busybox-static
fetch udev

echo "usb_vm: making the initramfs from $(basename "$kernel_deb"), busybox-static and udev"
unpacked=$work/unpacked
ir=$work/initramfs
for deb in "$kernel_deb" "$debs"/busybox-static_*.deb "$debs"/udev_*.deb; do
  dpkg-deb -x "$deb" "$unpacked"
done
kver=$(basename "$(compgen -G "$unpacked/lib/modules/*" | head -n 1)")
mkdir -p "$ir"/{bin,sbin,etc,proc,sys,dev,run,tmp,root,pkg,usr/bin,lib/systemd,lib/udev/rules.d}

# Only the modules the cases load, with what they depend on.
depmod -b "$unpacked" "$kver"
modprobe -a -d "$unpacked" -S "$kver" --show-depends dummy_hcd usb_f_acm usb_f_fs cdc_acm |
  awk '$1 == "insmod" {print $2}' | sort -u | while read -r module; do
    target=$ir/${module#"$unpacked"/}
    mkdir -p "$(dirname "$target")"
    cp "$module" "$target"
  done
cp "$unpacked/lib/modules/$kver"/modules.{builtin,builtin.modinfo,order} "$ir/lib/modules/$kver/"
depmod -b "$ir" "$kver"

cp "$unpacked/bin/busybox" "$ir/bin/busybox"
cp "$unpacked/bin/udevadm" "$ir/bin/udevadm"
ln -s /bin/udevadm "$ir/lib/systemd/systemd-udevd"
cp "$unpacked"/lib/udev/rules.d/*.rules "$ir/lib/udev/rules.d/"
cp packaging/linux/70-qmd318-updater.rules "$ir/lib/udev/rules.d/"

strip -o "$ir/usr/bin/qmd318" "$build/cli/qmd318"
strip -o "$ir/usr/bin/qmd318-sim" "$build/sim/qmd318-sim"
cp "$work/acm_ffs" "$ir/usr/bin/acm_ffs"
# Where the package puts the English library for this build's prefix.
datadir=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")/share
mkdir -p "$ir$datadir/qmd318-updater/english"
cp "$build/resources/english/QMD318UpdateRes.dll" "$ir$datadir/qmd318-updater/english/"
for program in "$ir/usr/bin/qmd318" "$ir/usr/bin/qmd318-sim" "$ir/bin/udevadm"; do
  ldd "$program" | awk '/=> \// {print $3} /^[ \t]*\/lib/ {print $1}'
done | sort -u | while read -r library; do
  mkdir -p "$ir$(dirname "$library")"
  cp -L "$library" "$ir$library"
done

printf '%s\n' 'root:x:0:0:root:/root:/bin/sh' 'nobody:x:65534:65534:nobody:/nonexistent:/bin/sh' \
  >"$ir/etc/passwd"
printf '%s\n' 'root:x:0:' 'tty:x:5:' 'dialout:x:20:' 'nogroup:x:65534:' >"$ir/etc/group"

# The update package, and the firmware's own bytes of the sent window
# (0x9000-0x17FFF) read by srec_cat, for comparing each logger's flash.
python3 scripts/make_firmware.py "$ir/pkg/firmware.mot"
printf '%s\r\n' '#TT QMD-318 firmware update (USB leg)' '#PV Ver 2.00' '#FK MOT' '#FN firmware.mot' \
  '#LG update.log' >"$ir/pkg/Update318Mng.txt"
srec_cat "$ir/pkg/firmware.mot" -fill 0xFF 0x9000 0x18000 -crop 0x9000 0x18000 \
  -offset -0x9000 -o "$work/window.bin" -binary
md5sum <"$work/window.bin" | cut -d' ' -f1 >"$ir/pkg/window.md5"

cp "${QMD_USB_VM_GUEST:-scripts/usb_vm_guest.sh}" "$ir/guest.sh"
cat >"$ir/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts && mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
sh /guest.sh
sync
poweroff -f
INIT
chmod +x "$ir/init" "$ir/guest.sh"
(cd "$ir" && find . | cpio -o -H newc -R 0:0 --quiet | gzip -1) >"$work/initramfs.cpio.gz"
echo "usb_vm: initramfs $(du -h "$work/initramfs.cpio.gz" | cut -f1)"

echo "usb_vm: booting Linux $kver under qemu-system-x86_64 -accel tcg"
started=$(date +%s.%N)
log=$work/console.log
status=0
timeout 900 qemu-system-x86_64 -accel tcg -smp 2 -m 1G -nographic -no-reboot \
  -kernel "$unpacked/boot/vmlinuz-$kver" -initrd "$work/initramfs.cpio.gz" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1" </dev/null | tee "$log" || status=$?
ended=$(date +%s.%N)
echo "usb_vm: QEMU ran $(awk -v a="$started" -v b="$ended" 'BEGIN {printf "%.1f", b - a}') s from start to power-off"
tr -d '\r' <"$log" >"$vm/console.log"
result=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$vm/console.log" | tail -n 1 || true)
if [ -z "$result" ]; then
  echo "usb_vm: the guest ended without a result (QEMU status $status; console in $vm/console.log)" >&2
  echo "0 passed, 1 failed"
  exit 1
fi
[[ $result == *" 0 failed" ]]
