#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail
need=(cmake g++ make clang libclang-rt-14-dev libgtest-dev libbenchmark-dev libtomlplusplus-dev nlohmann-json3-dev
      pciutils libpci-dev pkg-config time groff-base jq ansible-core prometheus systemd gettext lintian
      qemu-system-x86 busybox-static cpio strace)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (install them with apt-get as root)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# another install running at the same time holds dpkg's lock: wait for it
lock=(-o DPkg::Lock::Timeout=600)
apt-get "${lock[@]}" update -qq
# prometheus only for promtool (tests/metrics), without the exporters it recommends
plain=() bare=()
for p in "${missing[@]}"; do
  if [ "$p" = prometheus ]; then bare+=("$p"); else plain+=("$p"); fi
done
[ ${#plain[@]} -eq 0 ] || apt-get "${lock[@]}" install -y -qq "${plain[@]}" >/dev/null
[ ${#bare[@]} -eq 0 ] || apt-get "${lock[@]}" install -y -qq --no-install-recommends "${bare[@]}" >/dev/null
