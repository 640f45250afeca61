#!/usr/bin/env bash
# Holds the #include lines of src/ to the order of the layers:
#
#   platform, dos <- image, field <- context <- markup <- screen <- output <- viewer
#            <- export <- files <- site <- cli <- programs
#
# A file may include its own folder and any folder below it; image and field
# do not include each other. Inside platform, the PC interface and the
# emulated PC (src/platform/*) include nothing of the front ends, each front
# end (terminal, posix, scripted, browser) includes the PC interface and
# itself, and the terminal also the POSIX services it runs children with.
# The core and the exports (image to export) know only the PC interface of
# platform: no terminal, POSIX or test machine; files, site and cli may use
# the POSIX services, and the programs every front end.
# Prints each include that breaks the order and fails when there is one.
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}

rank() {
    case "$1" in
    platform | dos) echo 0 ;;
    image | field) echo 1 ;;
    context) echo 2 ;;
    markup) echo 3 ;;
    screen) echo 4 ;;
    output) echo 5 ;;
    viewer) echo 6 ;;
    export) echo 7 ;;
    files) echo 8 ;;
    site) echo 9 ;;
    cli) echo 10 ;;
    programs) echo 11 ;;
    *) echo -1 ;;
    esac
}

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
        elif [ "$to" = platform ] && [ "$from_rank" -ge 1 ] && [ "$from_rank" -le 7 ] &&
            [ "$(platform_part "$target")" != pc ]; then
            echo "$rel:$number: $from includes \"$target\" (only the PC interface of platform is below $from)"
            faults=$((faults + 1))
        elif [ "$to" = platform ] && [ "$from_rank" -ge 8 ] && [ "$from_rank" -le 10 ] &&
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

if [ "$faults" -gt 0 ]; then
    echo "check_layers: $faults include(s) break the order of the layers" >&2
    exit 1
fi
echo "check_layers: every include keeps the order of the layers"
