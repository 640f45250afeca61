; Screen output: the video-mode check, the BIOS and direct output paths, the
; title and status bars, and the drawing of document lines into the window;
; with them the few BIOS calls every part shares.
;
; A drawing that a markup command abandons never returns: interpretTilde
; jumps to carryOut, which drops the stack back to the main loop's level
; and carries the action out there (viewer.asm). So every routine below that
; draws returns only when its drawing completed.
cpu 8086

; The top line from which the window shows the last windowRows lines:
; entryCount less this (entryCount counts the end entry).
lastPageFromEnd     equ windowRows + 1
titleText           equ title             ; the image's own title area, changed by "~/H"
textAttr            equ initialAttribute  ; the image's colour byte, changed by colour markup

; ---------------------------------------------------------------------------
; The BIOS calls shared by every part.

; setCursor: moves the cursor of page 0.
; IN: DH = row, DL = column. OUT: -. Clobbers: AX, BH.
setCursor:
        mov ah, videoSetCursor
        ; fall through
; videoCall: an INT 10h call on display page 0.
; IN: AH = function, others as it takes them. OUT: as it gives. Clobbers: AX, BH.
videoCall:
        mov bh, 0
        int intVideo
        ret

; readCursor: where the cursor of page 0 stands.
; IN: -. OUT: DH = row, DL = column. Clobbers: AX, BH, CX (the cursor's shape).
readCursor:
        mov ah, videoReadCursor
        jmp videoCall

; putCell: the cursor to a cell, then one character written there.
; IN: AL = character, BL = attribute, DX = row and column. OUT: -.
; Clobbers: AX, BH, CX.
putCell:
        push ax
        call setCursor
        pop ax
        ; fall through
; writeOne: one character and attribute at the cursor; the cursor stays.
; IN: AL = character, BL = attribute. OUT: -. Clobbers: AX, BH, CX.
writeOne:
        mov cx, 1
        ; fall through
; writeCharAttr: CX copies of a cell from the cursor on; the cursor stays.
; IN: AL = character, BL = attribute, CX = count. OUT: -. Clobbers: AX, BH.
writeCharAttr:
        mov ah, videoWriteCharAttr
        jmp videoCall

; readKey: waits for a key and takes it.
; IN: -. OUT: AH = scan code, AL = character. Clobbers: -.
readKey:
        mov ah, keyboardRead
        int intKeyboard
        ret

; checkKey: whether a key waits; it stays waiting.
; IN: -. OUT: ZF set when none waits, else AH = scan code, AL = character.
; Clobbers: -.
checkKey:
        mov ah, keyboardCheck
        int intKeyboard
        ret

; printString: text through DOS to the console, from the cursor on.
; IN: DX = text ending in '$'. OUT: -. Clobbers: AX.
printString:
        mov ah, dosPrintString
        int intDos
        ret

; ---------------------------------------------------------------------------
; The video mode and the two output paths.

; initScreen: checks the video mode and picks the direct path's memory and
; status port. Modes 2, 3 and 7 are taken, bit 7 of the mode (set by a BIOS
; that changed the mode without clearing the screen) aside, and only with 25
; rows: the BIOS data area's rows byte holds the rows less one, or 0 where
; the BIOS knows only 25 (XT, CGA and MDA BIOSes). Any other screen is
; refused: the message, then the end.
; IN: -. OUT: videoSegment, statusPort. Clobbers: AX, BX, DX.
initScreen:
        mov ah, videoReadMode
        int intVideo
        and al, ~modeScreenKept & 0xFF
        mov bx, monoVideoSegment
        mov dx, monoStatusPort
        cmp al, modeMonochrome
        je .rows
        mov bx, colourVideoSegment
        mov dx, colourStatusPort
        cmp al, modeGrey80
        je .rows
        cmp al, modeColour80
        jne .refuse
.rows:
        push ds
        mov ax, biosDataSegment
        mov ds, ax
        mov al, [biosScreenRows]
        pop ds
        or al, al
        jz .keep
        cmp al, screenRows - 1
        jne .refuse
.keep:
        mov [videoSegment], bx
        mov [statusPort], dx
        ret
.refuse:
        mov dx, wrongModeText
        call printString
        int intTerminate

; storeCell: the direct path's store of one cell. While the status port
; still answers, it waits out a blank in progress, then, with interrupts
; off, for the next blank to begin, and stores at once: between the read
; that sees the blank begin and the store there is only the end of the
; poll, so the store lands in that blank and never shows as snow. A wait
; that runs out of reads (a status bit that never changes) stores anyway
; and ends the waiting for the rest of the run.
; IN: BP = the cell (attribute high, character low), ES:DI = its place in
; video memory, DX = the status port. OUT: -. Clobbers: AL, CX.
storeCell:
        cmp byte [retraceLost], 0
        jne .store
        mov cx, blankReads
.inBlank:
        in al, dx
        test al, retraceBit
        loopnz .inBlank
        jnz .lost               ; a blank longer than any the adapter makes
        mov cx, displayReads
        cli
.toBlank:
        in al, dx
        test al, retraceBit
        loopz .toBlank
        mov [es:di], bp
        sti
        jnz .done
        mov byte [retraceLost], 1
.done:
        ret
.lost:
        mov byte [retraceLost], 1
.store:
        mov [es:di], bp
        ret

; directRegisters: what storeCell takes, for the cell in column DL of row
; DH: ES the video segment, DI the cell's offset, DX the status port; the
; columns left in the row in BL.
; IN: DX = the cell. OUT: ES, DI, DX, BL = 80 - column. Clobbers: AX.
directRegisters:
        mov al, screenColumns * 2
        mul dh
        add al, dl
        adc ah, 0
        add al, dl
        adc ah, 0
        xchg ax, di
        mov bl, screenColumns
        sub bl, dl
        mov es, [videoSegment]
        mov dx, [statusPort]
        ret

; ---------------------------------------------------------------------------
; The bars.

; drawTitleBar: the 80 shown bytes of titleText on row 0.
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX, SI.
drawTitleBar:
        mov si, titleText
        mov dh, titleRow
        jmp drawBar

; drawStatusBar: statusText on row 24. The cursor first goes to row 23,
; column 0 through the BIOS, whatever the path, where the direct path
; leaves it.
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX, SI.
drawStatusBar:
        mov dx, windowBottom * 256
        call setCursor
        mov si, statusText
        mov dh, statusRow
        ; fall through
; drawBar: 80 bytes as cells of a bar.
; IN: SI = the bytes, DH = row. OUT: -. Clobbers: AX, BX, CX, DX, SI, DI, BP.
drawBar:
        mov dl, 0
        cmp byte [directVideo], 0
        jne .direct
        ; INT 10h functions 02h and 09h give back every register but AX, as
        ; the BIOS does for each call that returns nothing.
        mov bx, attrBar
        mov cx, 1
.next:
        mov ah, videoSetCursor
        int intVideo
        lodsb
        mov ah, videoWriteCharAttr
        int intVideo
        inc dx
        cmp dl, screenColumns
        jb .next
        ret
.direct:
        call directRegisters
.store:
        lodsb
        mov ah, attrBar
        xchg ax, bp
        call storeCell
        inc di
        inc di
        dec bl
        jnz .store
        jmp restoreEs

; clearWindow: rows 1-23 blank in textAttr, then the title bar.
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX, SI.
clearWindow:
        mov ax, videoScrollDown * 256
        call scrollWindow
        jmp drawTitleBar

; scrollWindow: a BIOS scroll of rows 1-23, blanks in textAttr.
; IN: AH = videoScrollUp or videoScrollDown, AL = rows (0 blanks all).
; OUT: -. Clobbers: AX, BH, CX, DX.
scrollWindow:
        mov bh, [textAttr]
        mov cx, windowTop * 256
        mov dx, windowBottom * 256 + screenColumns - 1
        int intVideo
        ret

; updateStatus: the counters from the view (the last four digits of
; topLine + 1 and the last three of hOffset + 1, counted from 1 on the
; screen), then the status bar.
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX, SI, DI.
updateStatus:
        mov ax, [topLine]
        mov di, statusText + lineCounterColumn + lineCounterDigits - 1
        mov cx, lineCounterDigits
        call putCounter
        mov ax, [hOffset]
        mov di, statusText + columnCounterColumn + columnCounterDigits - 1
        mov cl, columnCounterDigits     ; CH is 0 after the loop
        call putCounter
        jmp drawStatusBar

; putCounter: a counter as the status bar shows it, from 1: the last CX
; decimal digits of AX + 1, unsigned, right to left.
; IN: AX = topLine or hOffset (from 0), DI = place of the last digit, CX =
; digits. OUT: -. Clobbers: AX, BX, CX, DX, DI.
putCounter:
        inc ax                  ; shown from 1
        mov bx, 10
.next:
        xor dx, dx
        div bx
        add dl, '0'
        mov [di], dl
        dec di
        loop .next
        ret

; ---------------------------------------------------------------------------
; Drawing.

; lineStart: where a line begins.
; IN: AX = line index (0 to entryCount - 1). OUT: SI = its first byte's
; address (for the end entry, the text's end). Clobbers: AX.
lineStart:
        shl ax, 1
        add ax, [tableAddressWord]
        xchg ax, si
        mov si, [si]
        ret

; drawLine: the text from SI on row drawRow, up to the line's end or 80
; glyphs; markup goes to interpretTilde. The writer ends every line with CR
; LF, the last included, so the reads stop inside the text. The BIOS path
; puts the cursor on each column before its bytes are read; the direct path
; keeps the cell's place in DI. Both keep the colour and the BIOS's
; arguments in registers and load them again after each construct, which
; may change the colour or redraw a bar.
; IN: SI = first byte to read. OUT: -. Clobbers: AX, BX, CX, DX, SI, DI, BP.
drawLine:
        cmp byte [quitRequested], 0
        jne .done
        mov dh, [drawRow]
        mov dl, 0
        cmp byte [directVideo], 0
        jne drawLineDirect
.again:
        mov bl, [textAttr]
        mov bh, 0
        mov cx, 1
.column:
        mov ah, videoSetCursor
        int intVideo
.read:
        lodsb
        cmp al, '~'
        je .tilde
        cmp al, charCr
        jbe .control
.glyph:
        cmp byte [hideText], 0
        jne .advance
        mov ah, videoWriteCharAttr
        int intVideo
.advance:
        inc dx
        cmp dl, screenColumns
        jb .column
.done:
        ret
.control:
        je .done
        cmp al, charLf
        jne .glyph
        ret
.tilde:
        push dx
        call interpretTilde
        pop dx
        ; The loads keep the flags interpretTilde gives.
        mov bl, [textAttr]
        mov bh, 0
        mov cx, 1
        jc .glyph               ; resultGlyph
        ; resultBarRedrawn: the cursor back on the column.
        jnz .column
        jmp .read

; drawLineDirect: drawLine's direct path, from column DL of row DH.
; IN: SI, DX. OUT, Clobbers: as drawLine.
drawLineDirect:
        call directRegisters
.again:
        mov bh, [textAttr]
.read:
        lodsb
        cmp al, '~'
        je .tilde
        cmp al, charCr
        jbe .control
.glyph:
        cmp byte [hideText], 0
        jne .advance
        mov ah, bh
        xchg ax, bp
        call storeCell
.advance:
        inc di
        inc di
        dec bl
        jnz .read
        jmp restoreEs
.control:
        je restoreEs
        cmp al, charLf
        jne .glyph
        jmp restoreEs
.tilde:
        push ds
        pop es
        push bx
        push di
        push dx
        call interpretTilde
        pop dx
        pop di
        pop bx
        mov es, [videoSegment]
        mov bh, [textAttr]      ; flags kept
        jc .glyph               ; resultGlyph; a bar redrawn changes no cell here
        jmp .read
; restoreEs: ES back to the program's segment, as every routine expects it.
restoreEs:
        push ds
        pop es
        ret

; drawLineAt: a line drawn on row drawRow from hOffset bytes in. When a line
; end lies among the bytes stepped over, the row stays as it is.
; IN: AX = line index. OUT: -. Clobbers: AX, BX, CX, DX, SI, DI.
drawLineAt:
        call lineStart
        mov cx, [hOffset]
        jcxz .draw
.skip:
        lodsb
        cmp al, charCr
        je .blank
        cmp al, charLf
        je .blank
        loop .skip
.draw:
        jmp drawLine
.blank:
        ret

; drawPage: the 23 window rows from topLine; rows past the last line stay
; blank.
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX, SI, DI.
drawPage:
        mov byte [drawRow], windowTop
        mov ax, [topLine]
.next:
        mov cx, [entryCountWord]
        dec cx
        cmp ax, cx
        jae .done
        push ax
        call drawLineAt
        pop ax
        inc ax
        inc byte [drawRow]
        cmp byte [drawRow], windowBottom
        jbe .next
.done:
        ret

; lineUp: topLine - 1, the window scrolled down a row, the new top line
; drawn. Only called while topLine > 0.
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX, SI, DI.
lineUp:
        dec word [topLine]
        mov ax, videoScrollDown * 256 + 1
        call scrollWindow
        mov byte [drawRow], windowTop
        mov ax, [topLine]
        jmp drawLineAt

; lineDown: topLine + 1, the window scrolled up a row, the new bottom line
; drawn; nothing once the last page shows, or when the text fits the window.
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX, SI, DI.
lineDown:
        mov ax, [entryCountWord]
        cmp ax, windowRows
        jbe .done
        sub ax, lastPageFromEnd
        cmp [topLine], ax
        jge .done
        inc word [topLine]
        mov ax, videoScrollUp * 256 + 1
        call scrollWindow
        mov byte [drawRow], windowBottom
        mov ax, [topLine]
        add ax, windowRows - 1
        jmp drawLineAt
.done:
        ret

; redrawAll: the window cleared, the title bar, the page, then the status
; bar with its counters (skipped when the page is abandoned).
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX, SI, DI.
redrawAll:
        call clearWindow
        call drawPage
        jmp updateStatus

        [section screenData]
wrongModeText:
        wrongModeTextBytes
imagePastSegmentText:
        db "The document runs past its 64 KB segment: it cannot be shown", charCr, charLf, "$"
; Key help in columns 0-62, then the counters; the first 80 bytes are all
; that is ever shown.
statusText:
        initialStatusTextBytes

        [section workData]
; Output state.
directVideo:    resb 1          ; 0: BIOS path, 1: direct path (the S key)
videoSegment:   resw 1
statusPort:     resw 1
retraceLost:    resb 1          ; 1 once a wait for the retrace ran out of reads
; View.
topLine:        resw 1          ; signed
hOffset:        resw 1          ; signed, 0 to 0x7FFF
drawRow:        resb 1
hideText:       resb 1
quitRequested:  resb 1
        __?SECT?__
