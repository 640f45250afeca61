#!/usr/bin/env bash
# Takes doc/tour.png: the tour, as build/tour shows it in xterm on a virtual
# X display. Installs Xvfb, xterm and the image tools when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/picture_packages.sh
picture_packages screenshot xvfb xterm x11-apps netpbm fonts-dejavu-core
[ -x build/tour ] || ./dev test >/dev/null

display=:${SCREENSHOT_DISPLAY:-87}
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb $term 2>/dev/null || true' EXIT
term=
sleep 1
DISPLAY=$display xterm -T selfdoc-tour -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 12 \
    -bg black -fg grey -xrm 'XTerm*cursorColor: grey' -e build/tour &
term=$!
sleep 2
DISPLAY=$display xwd -silent -name selfdoc-tour | xwdtopnm 2>/dev/null | pnmtopng >doc/tour.png
echo "wrote doc/tour.png"
