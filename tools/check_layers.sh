#!/usr/bin/env bash
# Holds the #include lines of src/ to the order of the layers, which
# src/layers.txt gives (a line a floor, from the bottom up):
#
# A file may include its own folder and any folder on a floor below it;
# folders on one floor do not include each other. Inside platform, the PC
# interface and the emulated PC (src/platform/*) include nothing of the
# front ends, each front end (terminal, posix, scripted, browser) includes
# the PC interface and itself, and the terminal also the POSIX services it
# runs children with. The core and the exports (image to export) know only
# the PC interface of platform: no terminal, POSIX or test machine; files,
# site and cli may use the POSIX services, and the programs every front end.
# The drawing of the layers in the documentation (README.md or doc/, the
# lines that begin with the folders' names, from the top floor down to the
# bottom one) must show the same floors in the same order.
# Prints each include that breaks the order and fails when there is one.
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
docs=$(cd "$src/.." && pwd)

# Each folder's floor, from 0 at the bottom, and the floors' lines.
declare -A floor_of
floors=()
while IFS= read -r line; do
    case "$line" in '' | '#'* | '='*) continue ;; esac
    read -ra names <<<"$line"
    for name in "${names[@]}"; do floor_of[$name]=${#floors[@]}; done
    floors+=("${names[*]}")
done <"$src/layers.txt"

rank() { echo "${floor_of[$1]:--1}"; }

# The platform part a path under platform/ belongs to: "pc" for the files
# directly in it, else its subfolder.
platform_part() {
    local rest=${1#platform/}
    case "$rest" in
    */*) echo "${rest%%/*}" ;;
    *) echo pc ;;
    esac
}

platform_allows() {  # from-part to-part
    [ "$1" = "$2" ] && return 0
    [ "$2" = pc ] && return 0
    [ "$1" = terminal ] && [ "$2" = posix ] && return 0
    return 1
}

faults=0
while IFS= read -r file; do
    rel=${file#"$src"/}
    from=${rel%%/*}
    from_rank=$(rank "$from")
    if [ "$from_rank" -lt 0 ]; then
        echo "$rel: the folder '$from' has no place among the layers"
        faults=$((faults + 1))
        continue
    fi
    while IFS= read -r line; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"${line#*:}")
        to=${target%%/*}
        [ "$to" = "$target" ] && continue  # a file beside it, by plain name
        to_rank=$(rank "$to")
        number=${line%%:*}
        if [ "$to_rank" -lt 0 ]; then
            echo "$rel:$number: includes \"$target\", outside the layers"
            faults=$((faults + 1))
        elif [ "$to" != "$from" ] && [ "$to_rank" -ge "$from_rank" ]; then
            echo "$rel:$number: $from includes \"$target\" ($to is not below $from)"
            faults=$((faults + 1))
        elif [ "$to" = platform ] && [ "$from_rank" -ge 1 ] && [ "$from_rank" -le "$(rank export)" ] &&
            [ "$(platform_part "$target")" != pc ]; then
            echo "$rel:$number: $from includes \"$target\" (only the PC interface of platform is below $from)"
            faults=$((faults + 1))
        elif [ "$to" = platform ] && [ "$from_rank" -ge "$(rank files)" ] && [ "$from_rank" -le "$(rank cli)" ] &&
            ! platform_allows posix "$(platform_part "$target")"; then
            echo "$rel:$number: $from includes \"$target\" (of platform, only the PC interface and posix are below $from)"
            faults=$((faults + 1))
        elif [ "$from" = platform ] && [ "$to" = platform ] &&
            ! platform_allows "$(platform_part "$rel")" "$(platform_part "$target")"; then
            echo "$rel:$number: platform/$(platform_part "$rel") includes \"$target\""
            faults=$((faults + 1))
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# The drawing: in the first page that has one, its indented lines whose
# first 16 columns hold folder names only, from the one naming the top
# floor to the one naming the bottom floor.
drawn=()
for page in "$docs/README.md" "$docs"/doc/*.md; do
    [ -f "$page" ] || continue
    inside=0
    drawn=()
    while IFS= read -r line; do
        [ "${line:0:1}" = " " ] || continue
        read -ra names <<<"${line:0:16}"
        [ ${#names[@]} -gt 0 ] || continue
        for name in "${names[@]}"; do [ -n "${floor_of[$name]:-}" ] || continue 2; done
        [ "${names[*]}" = "${floors[-1]}" ] && inside=1
        [ $inside -eq 1 ] || continue
        drawn+=("${names[*]}")
        [ "${names[*]}" = "${floors[0]}" ] && break
    done <"$page"
    [ ${#drawn[@]} -gt 0 ] && break
done
expected=()
for ((k = ${#floors[@]} - 1; k >= 0; k--)); do expected+=("${floors[k]}"); done
if [ "${drawn[*]/%/;}" != "${expected[*]/%/;}" ]; then
    echo "the drawing of the layers shows: $(IFS=/; echo "${drawn[*]}")"
    echo "src/layers.txt has, top down:    $(IFS=/; echo "${expected[*]}")"
    faults=$((faults + 1))
fi

if [ "$faults" -gt 0 ]; then
    echo "check_layers: $faults fault(s) break the order of the layers" >&2
    exit 1
fi
echo "check_layers: every include and the drawing keep the order of the layers"
