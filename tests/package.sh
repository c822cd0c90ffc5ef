#!/usr/bin/env bash
# cpack -G DEB makes a package of the program, its man page, copyright,
# changelog, catalogue, completion and description files, with the
# dependencies on libpci3 and pci.ids; lintian (where installed) finds no
# error in it.
#   package.sh BUILD_DIR
set -u
build=$(readlink -f "${1:?usage: package.sh BUILD_DIR}")
command -v cpack > /dev/null && command -v dpkg-deb > /dev/null || { echo "package: no cpack or dpkg-deb"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" > cpack.log 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/regmill_*.deb 2> /dev/null | head -1)
[ -n "$deb" ] || { echo "package: no .deb made"; exit 1; }
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/regmill ./usr/share/man/man1/regmill.1.gz ./usr/share/doc/regmill/copyright \
         ./usr/share/doc/regmill/changelog.Debian.gz ./usr/share/locale/en/LC_MESSAGES/regmill.mo \
         ./usr/share/bash-completion/completions/regmill ./usr/share/regmill/pci-header.cfg; do
  grep -qx -- "$f" <<< "$files" || { echo "package: $f missing"; fail=1; }
done
[ "$(dpkg-deb -f "$deb" Depends)" = "libc6, libpci3" ] || { echo "package: Depends $(dpkg-deb -f "$deb" Depends)"; fail=1; }
[ "$(dpkg-deb -f "$deb" Recommends)" = pci.ids ] || { echo "package: Recommends $(dpkg-deb -f "$deb" Recommends)"; fail=1; }
if command -v lintian > /dev/null; then
  lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 || { echo "package: lintian finds errors:"; cat "$work/lintian.log"; fail=1; }
  errors=$(grep -c '^E: ' "$work/lintian.log")
  echo "package: lintian: $errors errors, $(grep -c '^W: ' "$work/lintian.log") warnings"
else
  echo "package: lintian not installed, not run"
fi
[ $fail = 0 ] && echo "package: $(basename "$deb")"
[ $fail = 0 ]
