#!/usr/bin/env bash
# The host side of the guest: installs the emulator, busybox, cpio, pciutils
# and strace when they are missing, and fetches Debian's kernel package into
# CACHE without installing it (apt-get download, dpkg -x), keeping only the
# kernel image and the modules the guest loads (msr and what it depends
# on). A kernel already in CACHE is used again while the archive has no
# newer one.
#   setup.sh CACHE     prints the folder of the kernel (boot/, lib/modules/)
set -euo pipefail
cache=${1:?usage: setup.sh CACHE}
need=(qemu-system-x86 busybox-static cpio pciutils strace)
# another install running at the same time holds dpkg's lock: wait for it
apt() { env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@"; }

missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then echo "missing packages: ${missing[*]} (install them with apt-get as root)" >&2; exit 1; fi
  apt update -qq >&2
  apt install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# linux-image-amd64 depends on the versioned image of the day
image() { apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -1; }
pkg=$(image)
if [ -z "$pkg" ] && [ "$(id -u)" -eq 0 ]; then apt update -qq >&2; pkg=$(image); fi
mkdir -p "$cache"
if [ -z "$pkg" ]; then
  # no package lists: a kernel fetched before still serves
  pkg=$(cd "$cache" && ls -d linux-image-*-amd64 2>/dev/null | tail -1)
  [ -n "$pkg" ] || { echo "setup.sh: apt knows no linux-image-amd64 and $cache holds no kernel" >&2; exit 1; }
fi
dir=$cache/$pkg
if [ ! -f "$dir/ready" ]; then
  rm -rf "$dir" "$cache/fetch"
  mkdir -p "$cache/fetch"
  (cd "$cache/fetch" && apt-get download -q -o APT::Sandbox::User=root "$pkg" >&2 2>&1)
  dpkg -x "$cache"/fetch/*.deb "$cache/fetch/x"
  mkdir -p "$dir/boot" "$dir/lib/modules"
  cp "$cache"/fetch/x/boot/vmlinuz-* "$cache"/fetch/x/boot/config-* "$dir/boot/"
  # msr and, through the depends= line of each module, what it needs
  todo=(msr)
  while [ ${#todo[@]} -gt 0 ]; do
    name=${todo[0]}
    todo=("${todo[@]:1}")
    [ -e "$dir/lib/modules/$name.ko" ] && continue
    ko=$(find "$cache/fetch/x/lib/modules" -name "$name.ko*" -o -name "${name//_/-}.ko*" | head -1)
    [ -n "$ko" ] || { echo "setup.sh: no module $name in $pkg" >&2; exit 1; }
    case $ko in
      *.xz) xz -dc "$ko" > "$dir/lib/modules/$name.ko" ;;
      *.zst) zstd -qdc "$ko" > "$dir/lib/modules/$name.ko" ;;
      *) cp "$ko" "$dir/lib/modules/$name.ko" ;;
    esac
    deps=$(tr '\0' '\n' < "$dir/lib/modules/$name.ko" | sed -n 's/^depends=//p' | tr ',' ' ')
    for d in $deps; do todo+=("$d"); done
    # loaded in this order, dependencies first
    echo "$name" >> "$dir/lib/modules/order"
  done
  tac "$dir/lib/modules/order" > "$dir/lib/modules/load" && rm "$dir/lib/modules/order"
  rm -rf "$cache/fetch"
  touch "$dir/ready"
fi
echo "$dir"
