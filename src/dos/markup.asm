; The tilde markup, as the line drawer meets it: escapes, colours, labels,
; and the commands that act when their line is drawn; the cycle guard that
; stops commands meeting themselves without end.
cpu 8086

; What an abandoned drawing leaves the main loop to do (carryOut).
actionMoveUp        equ 1
actionMoveDown      equ 2
actionGoTop         equ 3
actionRunCommand    equ 4
actionSearch        equ 5

guardActSize        equ 6       ; letter's place, topLine, hOffset

; What a construct gives the line drawer, in the flags: a glyph to show
; (CF set, AL the glyph), nothing (CF clear, ZF set), or nothing with
; a bar redrawn (CF clear, ZF clear), so the cursor must go back. The macros
; make each result; the drawer tests CF first, then ZF.
%macro resultGlyph 0            ; AL = the glyph
        stc
%endmacro
%macro resultNothing 0          ; CF clear, ZF set (AX cleared with them)
        xor ax, ax
%endmacro
%macro resultBarRedrawn 0       ; CF clear, ZF clear
        or al, 1
%endmacro

; interpretTilde: the construct a tilde begins, read and acted on.
; IN: SI = the byte after the tilde.
; OUT: SI past the bytes the construct uses; the flags one of the three
;      results above. A command that abandons the drawing does not return
;      (carryOut).
; Clobbers: AX, BX, CX, DX, DI.
interpretTilde:
        mov bx, si
        lodsb
        cmp al, '~'
        je .glyph               ; "~~": one tilde, both bytes used up
        cmp al, '{'
        je .tildeOnly           ; "~{": the brace is read next, as a glyph
        cmp al, '/'
        je command
        cmp al, '#'
        je .label
        dec si
        call readColour
        jnc nothingShown
        ; No colour. A tilde before one hex digit shows nothing; before any
        ; other byte it shows itself. Either way that byte is read next.
        ; readColour stopped past the byte that was no digit: at BX + 1 when
        ; that was the first.
        dec si
        cmp si, bx              ; ZF: the first byte was no digit
        mov si, bx
        jne nothingShown
.glyph:
        mov al, '~'
        resultGlyph
        ret
.label:
        inc si                  ; "~#" and the name, whatever it is
        jmp nothingShown
.tildeOnly:
        dec si
nothingShown:
        resultNothing
        ret

; readColour: two hex digits as a colour, into textAttr.
; IN: SI = the first. OUT: CF clear: textAttr set, SI past both. CF set: no
; colour, textAttr kept, SI past the byte that was no digit.
; Clobbers: AX, CL.
readColour:
        lodsb
        call hexValue
        jc .done
        mov cl, 4
        shl al, cl
        mov ah, al
        lodsb
        call hexValue
        jc .done
        or al, ah
        mov [textAttr], al
.done:
        ret

; hexValue: a hex digit's value, the low four bits after taking 7 from
; bytes above '9'.
; IN: AL = byte. OUT: CF clear: AL = value. CF set: no digit. Clobbers: AL.
hexValue:
        cmp al, '0'
        jb .no
        cmp al, '9'
        jbe .value
        or al, 0x20             ; 'A'-'F' as 'a'-'f'; no other byte lands there
        cmp al, 'a'
        jb .no
        cmp al, 'f'
        ja .no
        sub al, 7
.value:
        and al, 0x0F            ; clears CF
        ret
.no:
        stc
        ret

; applyInitialColour: a colour escape at the very start of the text becomes
; textAttr. A text that begins with a tilde has at least its CR LF after it.
; IN: -. OUT: -. Clobbers: AX, CL, SI.
applyInitialColour:
        cmp byte [text], '~'
        jne .done
        mov si, text + 1
        jmp readColour
.done:
        ret

; command: "~/" and the command letter.
; IN: SI = the letter. OUT, Clobbers: as interpretTilde.
command:
        mov di, si              ; the letter's place, for the guard
        lodsb
        mov bx, flagCommands
.flag:
        cmp al, [bx]
        je .setFlag
        add bx, 4
        cmp bx, flagCommandsEnd
        jb .flag
.action:                        ; the other commands' table follows the first
        cmp al, [bx]
        je .act
        add bx, 3
        cmp bx, actionCommandsEnd
        jb .action
        cmp al, '0'
        jb nothingShown
        cmp al, '9'
        ja nothingShown         ; any other byte, small letters included
        call guardOnce
        jc nothingShown
        mov [pendingLabel], al
        jmp nothingShown
.setFlag:
        mov cl, [bx + 3]
        mov bx, [bx + 1]
        mov [bx], cl
        jmp nothingShown
.act:
        jmp [bx + 1]

; The commands that only set a flag or a mode: letter, field, value.
flagCommands:
        db 'S'
        dw scrollMode
        db scrollForward
        db 'B'
        dw scrollMode
        db scrollBackward
        db 'Q'
        dw quitRequested
        db 1
        db 'O'
        dw hideText
        db 1
        db 'N'
        dw hideText
        db 0
        db 'P'
        dw menuMode
        db 1
        db 'R'
        dw menuMode
        db 0
flagCommandsEnd:
; The others: letter, routine (entered with SI past the letter, DI on it).
        db 'U'
        dw cmdMoveUp
        db 'D'
        dw cmdMoveDown
        db 'T'
        dw cmdGoTop
        db 'Z'
        dw cmdRewind
        db 'W'
        dw cmdWait
        db 'X'
        dw cmdRun
        db 'H'
        dw cmdTitle
        db 'F'
        dw cmdFooter
        db '{'
        dw cmdSearch
actionCommandsEnd:

cmdMoveUp:
        mov al, actionMoveUp
        jmp abandonOnce
cmdMoveDown:
        mov al, actionMoveDown
        jmp abandonOnce
cmdGoTop:
        mov al, actionGoTop
        ; fall through
; abandonOnce: the drawing abandoned with AL's action, unless the guard
; says the command has acted here already.
abandonOnce:
        call guardOnce
        jc commandNothing
        jmp carryOut
; commandNothing: nothing shown, as nothingShown; a copy within a short
; jump of the command routines.
commandNothing:
        resultNothing
        ret

cmdRewind:
        call guardOnce
        jc commandNothing
        mov byte [scrollMode], scrollRewind
        jmp commandNothing

; "~/W": the keys already typed are thrown away (a check and a read for
; each), then a key is waited for; Esc ends the program at once.
cmdWait:
.flush:
        call checkKey
        jz .wait
        call readKey
        jmp .flush
.wait:
        call readKey
        cmp al, charEsc
        jne commandNothing
        jmp quitViewer

; "~/X": the byte after the letter is used up, brace or not; the brace
; text is the command, run by the main loop (carryOut).
cmdRun:
        lodsb
        cmp al, '{'
        mov byte [commandGiven], 0
        jne .noText
        inc byte [commandGiven]
        call readBraceText
        mov [commandStart], bx
        mov [commandLength], cx
.noText:
        mov al, actionRunCommand
        jmp abandonOnce

; "~/H" and "~/F": the area blanked; with a brace text it is filled from its
; start, cut at the area's size, and the bar is redrawn at once.
cmdTitle:
        mov di, titleText
        mov cx, titleSize
        call replaceBar
        jne commandNothing
        push si
        call drawTitleBar
        jmp barRedrawn
cmdFooter:
        mov di, statusText
        mov cx, statusHelpWidth
        call replaceBar
        jne commandNothing
        push si
        call drawStatusBar
barRedrawn:
        pop si
        resultBarRedrawn
        ret

; setZeroFlag: ZF set, for a routine that answers in ZF; a register
; compared with itself, which changes nothing else but the flags.
%macro setZeroFlag 0
        cmp al, al
%endmacro

; replaceBar: IN: DI = area, CX = its size, SI = the byte after the letter.
; OUT: ZF set when a brace text filled the area; SI past what is used.
; Clobbers: AX, BX, CX, DX, DI.
replaceBar:
        mov dx, cx
        push di
        mov al, ' '
        rep stosb
        pop di
        lodsb
        cmp al, '{'
        jne .done
        call readBraceText
        call copyBraceText
        setZeroFlag             ; the area was filled
.done:
        ret

; "~/{": the brace text into searchText, at most 63 bytes, two NULs after
; it as far as the field's terminator; then a search from the next line.
cmdSearch:
        call readBraceText
        push di
        mov di, searchText
        mov dx, findFieldWidth
        call copyBraceText
        mov byte [di], 0
        cmp di, searchText + findFieldWidth
        je .cut
        mov byte [di + 1], 0
.cut:
        pop di
        mov al, actionSearch
        jmp abandonOnce

; readBraceText: a brace text, up to "}" or CR; that byte is used up. The
; text's last line ends with CR, so the read stops inside it.
; IN: SI = its first byte. OUT: BX = its first byte, CX = its length, SI past
; the closing byte. Clobbers: AL.
readBraceText:
        mov bx, si
.next:
        lodsb
        cmp al, '}'
        je .end
        cmp al, charCr
        jne .next
.end:
        mov cx, si
        sub cx, bx
        dec cx
        ret

; copyBraceText: IN: BX = text, CX = its length, DI = area, DX = the area's
; size. OUT: DI past the bytes copied (at most DX). Clobbers: CX.
copyBraceText:
        cmp cx, dx
        jbe .copy
        mov cx, dx
.copy:
        push si
        mov si, bx
        rep movsb
        pop si
        ret

; guardOnce: whether a command that moves the view, or asks for a jump or a
; return to the top, acts: only the first time at the same place in the
; text with the same view since the last key read, and only while fewer
; than guardCapacity acts are recorded. So the viewer is back reading keys
; within a bounded number of draws, whatever the document holds.
; IN: DI = the command letter's place. OUT: CF clear: it acts, and is
; recorded. CF set: it does nothing. Clobbers: BX, CX, DX.
guardOnce:
        push ax
        mov bx, guardActs
        mov cl, [guardCount]
        mov ch, 0
        mov ax, [topLine]
        mov dx, [hOffset]
        jcxz .new
.next:
        cmp [bx], di
        jne .other
        cmp [bx + 2], ax
        jne .other
        cmp [bx + 4], dx
        je .met
.other:
        add bx, guardActSize
        loop .next
.new:
        cmp byte [guardCount], guardCapacity
        je .met
        mov [bx], di
        mov [bx + 2], ax
        mov [bx + 4], dx
        inc byte [guardCount]
        clc
        jmp .done
.met:
        stc
.done:
        pop ax
        ret

        [section workData]
scrollMode:     resb 1          ; 0, scrollForward, scrollBackward, scrollRewind
pendingLabel:   resb 1          ; 0: none
menuMode:       resb 1
commandGiven:   resb 1          ; the last "~/X" had a brace text
commandStart:   resw 1          ; its first byte
commandLength:  resw 1          ; its whole length
guardCount:     resb 1          ; reset at every key read (readCommandKey, autoScroll)
guardActs:      resb guardCapacity * guardActSize
        __?SECT?__
