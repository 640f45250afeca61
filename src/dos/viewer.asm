; Start-up, the main loop and the command keys, the carrying out of what an
; abandoned drawing asks for, and the exit.
;
; Every pass of the main loop starts with the stack at loopStack. A drawing
; that markup abandons jumps to carryOut, which drops the stack back there
; and carries the action out; each key's work, and each action's, ends by
; going on with the next pass. So nothing between a drawing and the loop
; checks for an abandoned drawing: it simply never comes back.
cpu 8086

; The main loop never returns to the start code: each pass starts the stack
; afresh at the top, on an even address.
loopStack           equ stackTop - 1

; quitViewer: row 24 cleared to 0x17, the cursor to row 23, column 0, then
; the end with return code 0. The page stays on the screen.
; IN: -. OUT: does not return.
quitViewer:
        mov ax, videoScrollDown * 256
        mov bh, attrExitRow
        mov cx, statusRow * 256
        mov dx, statusRow * 256 + screenColumns - 1
        int intVideo
        mov dx, windowBottom * 256
        call setCursor
        mov ax, dosTerminate * 256
        int intDos

; viewerMain: the whole program after the start code; never returns.
; IN: -. OUT: -.
viewerMain:
        cld
        call checkImage
        call answerDosFaults
        call initScreen
        call applyInitialColour
        call redrawAll
        ; fall through
; runMainLoop: acts on what the last drawing left pending, then reads a
; command key and carries it out; pass after pass.
runMainLoop:
        mov sp, loopStack
        cmp byte [quitRequested], 0
        jne quitViewer
        mov al, [pendingLabel]
        or al, al
        jz .noLabel
        mov byte [pendingLabel], 0
        mov byte [scrollMode], 0
        call jumpToLabel
        jmp runMainLoop
.noLabel:
        mov al, [scrollMode]
        cmp al, scrollForward
        je .forward
        cmp al, scrollBackward
        je .backward
        cmp al, scrollRewind
        jne .readKey
        mov byte [scrollMode], 0
        call goTop
        jmp runMainLoop
.forward:
        mov al, 0
        jmp .scroll
.backward:
        mov al, 1
.scroll:
        call autoScroll
        jmp runMainLoop
.readKey:
        call readCommandKey
        ; Every command key but Up shows hidden text again, even one that
        ; menu mode then refuses.
        cmp bx, keyUp
        je .menu
        mov byte [hideText], 0
.menu:
        ; Menu mode takes only the label jumps and Esc.
        cmp byte [menuMode], 0
        je .act
        cmp bx, jumpToLabel
        je .act
        cmp bx, quitViewer
        jne .readKey
.act:
        call bx
        jmp runMainLoop

; readCommandKey: reads keys until one has a meaning. The plain S flips the
; output path here; keys without a meaning are passed over. Every key read
; lets the commands met from here on act again (the cycle guard).
; IN: -. OUT: BX = the key's routine, from the key table, or jumpToLabel
; with AL = the label ('1'-'9', '0'). Clobbers: AX.
readCommandKey:
        call readKey
        mov byte [guardCount], 0
        mov bl, al
        or bl, 0x20             ; 'S' and 's' alike; no other byte lands on 's'
        cmp bl, 's'
        je .toggle
        mov bx, keyTable
.find:
        cmp ah, [bx + keyRecord.scanCode]
        je .found
        add bx, keyRecord_size
        cmp bx, keyTableEnd
        jb .find
        mov al, ah
        sub al, scanF1 - '1'    ; F1-F9 as '1'-'9', F10 as the byte after '9'
        cmp al, '1'
        jb readCommandKey
        cmp al, '9' + 1
        ja readCommandKey
        jb .label
        mov al, '0'
.label:
        mov bx, jumpToLabel
        ret
.found:
        mov bx, [bx + keyRecord.routine]
        ret
.toggle:
        xor byte [directVideo], 1
        jmp readCommandKey

; checkImage: the document's text and line table must lie inside the
; program's 64 KB segment, or the viewer would read (and T write) whatever
; memory follows it. Otherwise the message, then the end.
; IN: -. OUT: -. Clobbers: AX, DX.
checkImage:
        mov ax, [textLengthWord]
        mov dx, text
        call .fits
        mov ax, [entryCountWord]
        shl ax, 1
        jc .refuse
        mov dx, [tableAddressWord]
        ; fall through
; .fits: IN: AX bytes from DX. OUT: returns when they end inside the segment.
.fits:
        add ax, dx
        jnc .inside
        jz .inside              ; ends at the segment's last byte
.refuse:
        mov dx, imagePastSegmentText
        call printString
        int intTerminate
.inside:
        ret

; answerDosFaults: DOS's critical errors (a printer that is not ready, a
; disk that is write-protected) answered by the viewer's own handler, so
; that DOS asks nothing over the screen and the call fails back to the
; viewer; Ctrl+C and Ctrl+Break answered by a handler that lets DOS go on,
; so that they never end the viewer. DOS puts both vectors back when the
; program ends, whichever way it ends.
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX.
answerDosFaults:
        mov ah, dosVersion
        int intDos
        mov [dosMajor], al
        mov dx, goOnAfterBreak
        mov ax, dosSetVector * 256 + intCtrlC
        int intDos
        mov dx, answerCriticalError
        mov al, intCriticalError
        int intDos
        ret

; answerCriticalError: DOS's INT 24h. Fail, where DOS allows it (3.0 on):
; the call gives DOS's error back to the viewer, which tells it ("Cannot
; open", "Write failed"). DOS 2 knows no Fail: there, and where Fail is not
; allowed, Ignore, which goes on as if the call had worked.
; IN: AH = what DOS allows. OUT: AL = the answer. Clobbers: -.
answerCriticalError:
        mov al, criticalFail
        cmp byte [cs:dosMajor], 3
        jb .ignore
        test ah, criticalFailAllowed
        jnz .done
.ignore:
        mov al, criticalIgnore
.done:
        ; fall through
; goOnAfterBreak: DOS's INT 23h, after it has echoed "^C": DOS goes on
; with the call it was making.
goOnAfterBreak:
        iret

; goTop: hOffset 0, topLine 0, the initial colour, everything redrawn.
; IN: -. OUT: -. Clobbers: all but SP.
goTop:
        xor ax, ax
        mov [hOffset], ax
        mov [topLine], ax
        call applyInitialColour
        jmp redrawAll

; clampTop: topLine within the document: 0 to entryCount - 24, or 0 when
; the text fits the window.
; IN: AX = the topLine asked for (signed). OUT: topLine. Clobbers: AX, CX.
clampTop:
        or ax, ax
        js .zero
        mov cx, [entryCountWord]
        cmp cx, windowRows
        jbe .zero
        sub cx, lastPageFromEnd
        cmp ax, cx
        jle .store
        xchg ax, cx
        jmp .store
.zero:
        xor ax, ax
.store:
        mov [topLine], ax
        ret

; carryOut: a drawing was abandoned; back at the main loop's level, its
; action is carried out, and so are the actions of the drawings that action
; abandons in turn (each comes back here). Drawings jump here, not call.
; IN: AL = action. OUT: goes on with the main loop.
carryOut:
        mov sp, loopStack
        cmp al, actionMoveUp
        jne .notUp
        ; At line 0 there is no line above: the view stays and is redrawn.
        cmp word [topLine], 0
        je .redraw
        call lineUp
        jmp .redraw
.notUp:
        cmp al, actionMoveDown
        jne .notDown
        call lineDown
.redraw:
        call redrawAll
        jmp runMainLoop
.notDown:
        cmp al, actionSearch
        jne .notSearch
        ; The search starts a line further down, but never past the last line.
        mov ax, [entryCountWord]
        dec ax
        cmp [topLine], ax
        jge .find
        inc word [topLine]
.find:
        call findText
        jmp runMainLoop
.notSearch:
        cmp al, actionRunCommand
        jne .top
        cmp byte [commandGiven], 0
        je .top
        call runOrRefuseCommand
.top:
        call goTop
        jmp runMainLoop

; ---------------------------------------------------------------------------
; The command keys. Each routine is called from the main loop and returns
; there (or never, when its drawing is abandoned).
; IN: AL = the label, for jumpToLabel. OUT: -. Clobbers: all but SP.

keyLeft:
        mov ax, [hOffset]
        sub ax, sideStep
        jns setOffset
        xor ax, ax
        jmp setOffset
keyRight:
        mov ax, [hOffset]
        add ax, sideStep        ; hOffset is at most 0x7FFF: unsigned, no overflow
        cmp ax, sideCap
        jbe setOffset
        mov ax, sideCap
setOffset:
        mov [hOffset], ax
        jmp redrawAll

keyEnd:
        mov word [hOffset], 0
        mov ax, [entryCountWord]
        sub ax, lastPageFromEnd
        jmp clampAndRedraw
keyPageUp:
        mov ax, [topLine]
        or ax, ax
        jz keyNothing
        sub ax, pageStep
        jmp clampAndRedraw
keyPageDown:
        mov ax, [topLine]
        add ax, pageStep
clampAndRedraw:
        call clampTop
        jmp redrawAll

keyDown:
        call lineDown
        jmp updateStatus
keyUp:
        cmp word [topLine], 0
        je keyNothing
        call lineUp
        jmp updateStatus

keyScrollForward:
        mov al, 0
        jmp autoScroll
keyScrollBackward:
        mov al, 1
        jmp autoScroll

keyNothing:
        ret

; The key table: one record a command key, its scan code and its routine,
; looked through in order (the keys pressed most first, for speed alone);
; F1-F10, the label jumps, are told by their scan codes' range instead.
struc keyRecord
.scanCode:      resb 1
.routine:       resw 1
endstruc
%macro key 2
        istruc keyRecord
        at keyRecord.scanCode, db %1
        at keyRecord.routine, dw %2
        iend
%endmacro
keyTable:
        key scanDown, keyDown
        key scanUp, keyUp
        key scanPageDown, keyPageDown
        key scanPageUp, keyPageUp
        key scanC, findNext
        key scanLeft, keyLeft
        key scanRight, keyRight
        key scanHome, goTop
        key scanEnd, keyEnd
        key scanEsc, quitViewer
        key scanT, writeDocument
        key scanF, promptFind
        key scanN, promptLineNumber
        key scanS, keyScrollForward
        key scanU, keyScrollBackward
keyTableEnd:

        [section workData]
dosMajor:       resb 1          ; DOS's major version
        __?SECT?__
