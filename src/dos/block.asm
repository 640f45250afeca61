; The viewer block: the 8086 viewer every document image carries at image
; addresses 0x0100-0x1767, so that the image is a DOS program that shows
; its own document. Assembled with nasm -f bin into exactly 0x1668 bytes.
;
; This file places the parts. Each part is a section; the fixed regions are
; sections too, at their addresses, so that nasm stops with "sections X and
; Y overlap" naming the part that runs into a fixed region. The build checks
; the size and prints the map (tools in this folder's CMakeLists.txt): the
; bytes of each part and the bytes left in each gap, on every build, and in
; build/src/dos/dos_viewer_block.map (nasm's own map, every label's address).
;
; Segments: CS = DS = ES = SS = the program prefix's, throughout, as DOS
; starts an image (its header asks for that), except for the few lines that
; say otherwise. The direction flag stays clear.
cpu 8086
[warning -zeroing]              ; working data is zero in the file, on purpose
%ifdef MAPFILE
[map all MAPFILE]
%endif
%ifndef VERSION
%define VERSION 0
%endif
%defstr versionText VERSION

%include "layout.inc"            ; these three are written by the build from
%include "keys.inc"              ;   the C++ headers (tools/dos_facts.cpp)
%include "viewer_facts.inc"
%include "bios.inc"

charEof             equ 0x1A    ; where the console's type command stops

        org imageBase

; The fixed regions, and the parts in the gaps between them.
section startCode   start=startCode
section banner      start=banner
; 0x0293-0x100C
section screen      start=banner+bannerSize align=1
section markup      follows=screen align=1
section viewer      follows=markup align=1
section search      follows=viewer align=1
section prompts     follows=search align=1
section fieldEditor follows=prompts align=1
section output      follows=fieldEditor align=1
section attribute   start=initialAttribute
; 0x100E-0x1094: free
section titleArea   start=title
; 0x10E6-0x11D6
section screenData  start=title+titleSize align=1
section documentWords start=textLengthWord
; Working data at the stack's bottom, zero in the file; stackRoom bytes of
; the stack stay above it.
section workData    start=stackBottom align=1
section stackRoom   start=stackTop-stackRoom
; 0x15DB-0x1766
section autoScroll  start=stackTop align=1
section lastByte    start=blockEnd-1

section startCode
        mov sp, stackTop
        call viewerMain
        mov ah, dosTerminate
        mov al, 0
        int intDos
        int intTerminate        ; a second way out

section banner
        db "selfdoc-make ", versionText, charCr, charLf
        db "Document image written by selfdoc-make.", charCr, charLf
        db "This file is a self-displaying document: a DOS", charCr, charLf
        db "program that carries its own text viewer and,", charCr, charLf
        db "after it, the document it shows. Under DOS it", charCr, charLf
        db "shows itself; on Linux, selfdoc shows it in a", charCr, charLf
        db "terminal.", charCr, charLf
        db charLf
        db "To read it, name the file NAME.EXE and type NAME at the DOS prompt.", charCr, charLf
        times bannerSize - 1 - ($ - $$) db 0
        db charEof

section screen
%include "screen.asm"
section markup
%include "markup.asm"
section viewer
%include "viewer.asm"
section search
%include "search.asm"
section prompts
%include "prompts.asm"
section fieldEditor
%include "field_editor.asm"
section output
%include "output.asm"
section autoScroll
%include "auto_scroll.asm"

section attribute
        db 0x1F                 ; the writer stores the document's colour here
section titleArea
        times titleSize db 0    ; the writer stores the centred title here
section documentWords
        dw 0, 0, 0              ; text length, entry count, line table address

section stackRoom
        times stackRoom db 0
section lastByte
emptyName:
        db 0                    ; a path of no characters, for a missing COMSPEC
