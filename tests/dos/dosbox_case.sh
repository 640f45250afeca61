#!/usr/bin/env bash
# One case under DOS itself: a document made by selfdoc-make runs in DOSBox
# (headless) with keys put into the BIOS keyboard buffer before it starts;
# the screen it ends on is read back and compared with the C++ viewer's
# screen for the same keys.
#   dosbox_case.sh DOCUMENT MACHINE CHECK KEY...
# MACHINE is DOSBox's (svga_s3: colour, mode 3; hercules: monochrome, mode
# 7). CHECK is "screen" (only the screen), "file:NAME" (NAME, written by
# the viewer, as the C++ viewer writes it), "ran:NAME:TEXT" (a command of
# the document wrote TEXT into NAME), "refused" (PUTKEYS refuses the keys,
# and the document does not run) or "wrongmode" (the viewer refuses the
# screen it finds, at start or after its command: its printed texts, sent to
# a file by "DOC > MSG.TXT", end in the refusal; no screen is compared, the
# shell's lines and a screen of another shape being left there);
# "wrongmode:ARG" runs SETMODE ARG before the document (40: mode 1; 50: the
# 8 x 8 font, 50 rows on a VGA). KEY is four hex digits, scan code then
# character; at most 15, the last one ending the viewer.
# KEEP_SCRATCH=1 keeps the scratch folder and says where it is.
# The tools come from the environment: SELFDOC_MAKE, CPP_SCREEN, PUTKEYS,
# SAVESCR, SETMODE.
set -euo pipefail
document=$1 machine=$2 check=$3
shift 3
if ! command -v dosbox >/dev/null; then
    echo "dosbox is not installed"
    exit 77
fi
scratch=$(mktemp -d)
[ -n "${KEEP_SCRATCH:-}" ] && echo "scratch: $scratch" || trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/dos" "$scratch/cpp"
"$SELFDOC_MAKE" "$document" -o "$scratch/dos/DOC.EXE" --title "$(basename "$document")"
cp "$PUTKEYS" "$scratch/dos/PUTKEYS.COM"
cp "$SAVESCR" "$scratch/dos/SAVESCR.COM"
cp "$SETMODE" "$scratch/dos/SETMODE.COM"
before='' run=DOC
case $check in
wrongmode:*) before="SETMODE ${check#wrongmode:}\r\n" run='DOC > MSG.TXT' ;;
wrongmode) run='DOC > MSG.TXT' ;;
esac
# Echo off, and nothing on the screen between the viewer's end and SAVESCR.
printf "@echo off\r\nPUTKEYS %s\r\nif errorlevel 1 goto refused\r\n${before}%s\r\nif errorlevel 1 echo nonzero> RC.TXT\r\nSAVESCR DOS.SCR\r\nexit\r\n:refused\r\necho refused> KEYS.TXT\r\nexit\r\n" "$*" "$run" >"$scratch/dos/RUN.BAT"
printf '[sdl]\noutput=surface\n[dosbox]\nmachine=%s\n[cpu]\ncycles=max\n' "$machine" >"$scratch/dosbox.conf"
HOME=$scratch SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
    dosbox -conf "$scratch/dosbox.conf" -noconsole -c "mount c $scratch/dos" -c "c:" -c "RUN.BAT" >/dev/null 2>&1 || true
# DOSBox opens a line's redirection before it tests the condition: the
# files are there either way, and only their words tell.
if grep -q refused "$scratch/dos/KEYS.TXT" 2>/dev/null; then
    if [ "$check" = refused ]; then
        echo "PUTKEYS refused $# keys, as it should"
        exit 0
    fi
    echo "PUTKEYS refused the keys: $*"
    exit 1
fi
if [ "$check" = refused ]; then
    echo "PUTKEYS took $# keys, more than the BIOS buffer holds"
    exit 1
fi
if [ ! -e "$scratch/dos/DOS.SCR" ]; then
    echo "DOSBox did not get past the document within 60 s (the viewer still waiting for a key?)"
    exit 1
fi
if grep -q nonzero "$scratch/dos/RC.TXT" 2>/dev/null; then
    echo "the viewer ended with a return code other than 0"
    exit 1
fi

if [ "${check%%:*}" = wrongmode ]; then
    # The bell, the refusal and a new line, after whatever the viewer printed before it.
    refusal=$'\aWrong video mode, cannot display text\r\n'
    printed=$(cat "$scratch/dos/MSG.TXT" 2>/dev/null; echo .)
    printed=${printed%.}
    if [ "${printed: -${#refusal}}" != "$refusal" ]; then
        echo "the viewer did not refuse the screen; it printed:"
        od -c "$scratch/dos/MSG.TXT" 2>/dev/null | head -20
        exit 1
    fi
    echo "under DOS the viewer refuses the screen${before:+ after SETMODE ${check#wrongmode:}}: $(basename "$document") $machine $*"
    exit 0
fi

mode=3
[ "$machine" = hercules ] && mode=7
"$CPP_SCREEN" run "$scratch/dos/DOC.EXE" "$mode" "$scratch/cpp/CPP.SCR" --files "$scratch/cpp" "$@"
if ! cmp -s "$scratch/dos/DOS.SCR" "$scratch/cpp/CPP.SCR"; then
    echo "the screens differ: under DOS (left) and in the C++ viewer (right)"
    "$CPP_SCREEN" show "$scratch/dos/DOS.SCR" "$scratch/cpp/CPP.SCR"
    exit 1
fi
case $check in
screen) ;;
file:*)
    name=${check#file:}
    if ! cmp "$scratch/dos/$name" "$scratch/cpp/$name"; then
        echo "$name as written under DOS differs from the C++ viewer's"
        exit 1
    fi
    ;;
ran:*)
    ran=${check#ran:}
    name=${ran%%:*} text=${ran#*:}
    if [ "$(tr -d '\r\n' <"$scratch/dos/$name" 2>/dev/null)" != "$text" ]; then
        echo "the document's command did not write '$text' into $name"
        exit 1
    fi
    ;;
esac
echo "under DOS as in the C++ viewer: $(basename "$document") $machine $*"
