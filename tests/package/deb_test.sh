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
# Each output is taken whole before it is searched: with pipefail, a grep -q
# that stops reading early would fail the pipeline when the writer gets SIGPIPE.
info=$(dpkg-deb --info "$deb")
grep -q 'Package: selfdoc' <<<"$info"
# The description names each program the package installs.
for program in selfdoc-make selfdoc-export; do
    grep -qw -- "$program" <<<"$info" || { echo "the description does not name $program" >&2; exit 1; }
done
# selfdoc-export's picture program is linked dynamically: its libraries
# are declared.
grep -q '^ Depends:.*libansilove1' <<<"$info"
grep -q '^ Depends:.*libpng16-16' <<<"$info"

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
# The scratch root has no libraries installed: their absence is no fault here.
dpkg --root="$root" --force-not-root --force-script-chrootless --force-depends --log=/dev/null -i "$deb" >/dev/null 2>&1
status=$(dpkg --root="$root" -s selfdoc)
grep -q 'Status: install ok installed' <<<"$status"

bin=$root/usr/bin
grep -q '^selfdoc ' <<<"$("$bin/selfdoc" --version)"
grep -q '^selfdoc-make ' <<<"$("$bin/selfdoc-make" --version)"
# Debian's places: compressed man pages and changelog, the copyright file
# naming the zlib licence and the libraries linked in.
gzip -t "$root/usr/share/man/man1/selfdoc.1.gz" "$root/usr/share/man/man1/selfdoc-make.1.gz" \
    "$root/usr/share/man/man1/selfdoc-export.1.gz"
gzip -t "$root/usr/share/doc/selfdoc/changelog.Debian.gz"
copyright=$(cat "$root/usr/share/doc/selfdoc/copyright")
for licence in 'License: Zlib' 'License: LGPL-2.1+' 'License: MIT/X11'; do
    grep -qxF "$licence" <<<"$copyright" || { echo "the copyright file lacks $licence" >&2; exit 1; }
done
test -f "$root/usr/share/bash-completion/completions/selfdoc"
test -f "$root/usr/share/bash-completion/completions/selfdoc-make"
grep -q '^selfdoc-export ' <<<"$("$bin/selfdoc-export" --version)"
test -f "$root/usr/share/bash-completion/completions/selfdoc-export"
# Linked statically: nothing but the kernel needed.
for program in selfdoc selfdoc-export; do
    headers=$(readelf -l "$bin/$program")
    if grep -q "program interpreter" <<<"$headers"; then echo "$program is dynamically linked" >&2; exit 1; fi
done
# Archives: selfdoc and selfdoc-export hand them to the installed programs
# that link libarchive, which the package declares.
grep -q '^ Depends:.*libarchive13' <<<"$info"
printf 'Inside an archive\n' >"$scratch/inside.txt"
"$bin/selfdoc-make" "$scratch/inside.txt" -o "$scratch/INSIDE.EXE"
(cd "$scratch" && tar czf disk.tgz INSIDE.EXE)
test "$("$bin/selfdoc" --text "$scratch/disk.tgz" inside.exe)" = $'Inside an archive\r'
test "$("$bin/selfdoc-export" "$scratch/disk.tgz" inside.exe)" = 'Inside an archive'

printf 'Installed and running\n' >"$scratch/doc.txt"
"$bin/selfdoc-make" "$scratch/doc.txt" --exe "$scratch/doc"
test "$("$scratch/doc" --text)" = $'Installed and running\r'
# The web viewer is installed beside them, and the installed programs find
# it there by themselves: the page they write carries its script.
test -s "$root/usr/share/selfdoc/web/selfdoc-viewer.js"
test -s "$root/usr/share/selfdoc/web/page.html"
env -u SELFDOC_WEB_DIR "$bin/selfdoc-make" "$scratch/doc.txt" --html "$scratch/doc.html"
env -u SELFDOC_WEB_DIR "$bin/selfdoc-export" "$scratch/doc" --html "$scratch/exported.html"
for page in "$scratch/doc.html" "$scratch/exported.html"; do
    grep -q 'createSelfdocModule' "$page" || { echo "$page carries no viewer" >&2; exit 1; }
done
# The text from the static program, the pictures from the program it runs,
# installed beside the package's others.
test "$("$bin/selfdoc-export" "$scratch/doc")" = 'Installed and running'
test -x "$root/usr/libexec/selfdoc/selfdoc-export-picture"
"$bin/selfdoc-export" "$scratch/doc" --png "$scratch/doc.png" --all
test "$(head -c 8 "$scratch/doc.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a
echo "package installs and runs"
