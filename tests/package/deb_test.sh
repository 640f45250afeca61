#!/usr/bin/env bash
# Builds the Debian package and installs it with dpkg into a scratch root,
# then runs the installed programs: the version, a document image, and a
# self-displaying executable made by the installed selfdoc-make.
set -euo pipefail
build_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$scratch/out" >/dev/null)
deb=$(ls "$scratch"/out/selfdoc_*.deb)
dpkg-deb --info "$deb" | grep -q 'Package: selfdoc'

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-script-chrootless --log=/dev/null -i "$deb" >/dev/null
dpkg --root="$root" -s selfdoc | grep -q 'Status: install ok installed'

bin=$root/usr/bin
"$bin/selfdoc" --version | grep -q '^selfdoc '
"$bin/selfdoc-make" --version | grep -q '^selfdoc-make '
test -f "$root/usr/share/man/man1/selfdoc.1" -o -f "$root/usr/share/man/man1/selfdoc.1.gz"
test -f "$root/usr/share/man/man1/selfdoc-make.1" -o -f "$root/usr/share/man/man1/selfdoc-make.1.gz"
# Linked statically: nothing but the kernel needed.
if readelf -l "$bin/selfdoc" | grep -q "program interpreter"; then echo "selfdoc is dynamically linked" >&2; exit 1; fi

printf 'Installed and running\n' >"$scratch/doc.txt"
"$bin/selfdoc-make" "$scratch/doc.txt" --exe "$scratch/doc"
test "$("$scratch/doc" --text)" = $'Installed and running\r'
echo "package installs and runs"
