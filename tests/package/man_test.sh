#!/usr/bin/env bash
# Each man page as man shows it in 80 columns: groff warns of nothing (a
# table wider than the line, a line it cannot break) and no line is wider
# than 80 characters. Skips (77) where man or groff is not installed.
set -euo pipefail
source_dir=$1
for tool in man groff; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: the man pages are not checked" >&2; exit 77; }
done
export LC_ALL=C.UTF-8 MANWIDTH=80
unset MANPAGER PAGER MAN_KEEP_FORMATTING
failed=0
for page in "$source_dir"/man/*.1; do
    name=${page##*/}
    warnings=$(man -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        printf '%s: man warns:\n%s\n' "$name" "$warnings" >&2
        failed=1
    fi
    # ${#line} counts characters in a UTF-8 locale, not bytes.
    while IFS= read -r line; do
        if [ ${#line} -gt 80 ]; then
            printf '%s: a line of %d columns: %s\n' "$name" ${#line} "$line" >&2
            failed=1
        fi
    done < <(man -l "$page" 2>/dev/null)
done
[ "$failed" -eq 0 ] || exit 1
echo "the man pages fit 80 columns"
