#!/usr/bin/env bash
# Builds the Debian package and has lintian check it: no error may be
# reported. The overrides shipped in the package (the static link, the
# terminfo library in it) say why those two are as they are. Skips (77)
# where lintian is not installed.
set -euo pipefail
build_dir=$1
command -v lintian >/dev/null || { echo "lintian is not installed" >&2; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$scratch/out" >/dev/null)
deb=$(ls "$scratch"/out/selfdoc_*.deb)
# Every tag, the overridden ones too (shown as O:), so that a failure shows
# the whole report; with them shown lintian's own status counts them, so
# the errors are read from the report: lines that begin with "E:".
report=$(lintian --display-info --show-overrides "$deb" 2>&1 || true)
printf '%s\n' "$report"
if grep -q '^E:' <<<"$report"; then echo "lintian reports an error" >&2; exit 1; fi
# The overrides are used, so none of them hides nothing.
grep -q '^O: selfdoc: statically-linked-binary' <<<"$report"
grep -q '^O: selfdoc: embedded-library ncurses' <<<"$report"
if grep -q 'unused-override' <<<"$report"; then echo "an override is not used" >&2; exit 1; fi
echo "lintian reports no error"
