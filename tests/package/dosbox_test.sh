#!/usr/bin/env bash
# Runs a document image under DOS itself (DOSBox, headless): the start code
# must print its one line and end with return code 0.
set -euo pipefail
image=$1
if ! command -v dosbox >/dev/null; then
    echo "dosbox is not installed"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$image" "$scratch/DOC.EXE"
printf '[sdl]\noutput=surface\n[cpu]\ncycles=max\n' >"$scratch/dosbox.conf"
HOME=$scratch SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf "$scratch/dosbox.conf" -noconsole \
    -c "mount c $scratch" -c "c:" -c "DOC.EXE > OUT.TXT" \
    -c "if errorlevel 1 echo nonzero> RC.TXT" -c "if not errorlevel 1 echo zero> RC.TXT" -c "exit" >/dev/null 2>&1
test "$(cat "$scratch/OUT.TXT")" = $'This file is a selfdoc document: open it with selfdoc to read it.\r'
test "$(tr -d '\r\n' <"$scratch/RC.TXT")" = zero
echo "runs under DOS: prints its line and returns 0"
