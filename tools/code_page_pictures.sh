#!/usr/bin/env bash
# Takes the two pictures doc/reading.md and doc/dos.md show of a code page 866 document
# (examples/cyrillic.txt): doc/cp866-terminal.png, selfdoc showing it in
# xterm, and doc/cp866-dosbox.png, the same image run under DOSBox with its
# own code page 866 font loaded (keyb ru 866), each on a virtual X display.
# Installs Xvfb, xterm, DOSBox and the image tools when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/picture_packages.sh
picture_packages code_page_pictures xvfb xterm x11-apps x11-utils netpbm fonts-dejavu-core dosbox
[ -x build/selfdoc-make ] || { cmake --preset release >/dev/null && cmake --build --preset release -j"$(nproc)" >/dev/null; }

scratch=$(mktemp -d)
display=:${SCREENSHOT_DISPLAY:-88}
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
term= dos=
trap 'kill $xvfb $term $dos 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkdir "$scratch/dos"
build/selfdoc-make --codepage 866 examples/cyrillic.txt -o "$scratch/dos/DOC.EXE"
sleep 1

DISPLAY=$display xterm -T selfdoc-cp866 -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 12 \
    -bg black -fg grey -xrm 'XTerm*cursorColor: grey' -e build/selfdoc --codepage 866 "$scratch/dos/DOC.EXE" &
term=$!
sleep 2
DISPLAY=$display xwd -silent -name selfdoc-cp866 | xwdtopnm 2>/dev/null | pnmtopng >doc/cp866-terminal.png
kill $term

printf '@echo off\r\nkeyb ru 866 > NUL\r\ncls\r\nDOC\r\n' >"$scratch/dos/RUN.BAT"
printf '[sdl]\noutput=surface\n[render]\naspect=false\nscaler=none\n[cpu]\ncycles=max\n' >"$scratch/dosbox.conf"
DISPLAY=$display HOME=$scratch SDL_AUDIODRIVER=dummy dosbox -conf "$scratch/dosbox.conf" -noconsole \
    -c "mount c $scratch/dos" -c "c:" -c "RUN.BAT" >/dev/null 2>&1 &
dos=$!
sleep 4
window=$(DISPLAY=$display xwininfo -root -tree | awk '/"dosbox"/ {print $1; exit}')
DISPLAY=$display xwd -silent -id "$window" >"$scratch/dos.xwd"
tools/xwd_to_png.py "$scratch/dos.xwd" doc/cp866-dosbox.png
echo "wrote doc/cp866-terminal.png and doc/cp866-dosbox.png"
