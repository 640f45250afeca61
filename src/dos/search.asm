; Label jumps, the text search and the continued search: one line-by-line
; scan with wrap-around over the raw text. The scans end a line at its CR,
; which every line has, the last included.
cpu 8086

shiftClasses        equ 32      ; the skip table's rows: a byte's low five bits

; scanLines: line s from startOffset bytes in, then lines s + 1 to the last,
; then from line 1 round to line s again (line 0 only as the starting line).
; IN: AX = s (signed), CX = startOffset, DI = the matcher (matchLabel or
; matchText). OUT: CF set: AX = the line that matched, DX = the label's
; column. CF clear: no match. Clobbers: BX, CX, SI, DI.
scanLines:
        mov [scanMatcher], di
        mov [scanStart], ax
        mov byte [scanWrapped], 0
        call lineCount
        cmp ax, bx
        jge .next
        call matchLineAt
        jc .found
.next:
        inc ax
        call lineCount
        cmp ax, bx
        jl .inRange
        ; Past the last line: round to line 1, once.
        cmp byte [scanWrapped], 0
        jne .none
        inc byte [scanWrapped]
        mov ax, 1
        cmp ax, bx
        jge .none
.inRange:
        cmp byte [scanWrapped], 0
        je .match
        cmp ax, [scanStart]
        jg .none
.match:
        xor cx, cx
        call matchLineAt
        jnc .next
.found:
        ret
.none:
        clc
        ret

; lineCount: IN: -. OUT: BX = entryCount - 1, the number of lines. Clobbers: -.
lineCount:
        mov bx, [entryCountWord]
        dec bx
        ret

; matchLineAt: the matcher over one line, from offset bytes in; nothing when
; a CR lies among the bytes stepped over.
; IN: AX = line, CX = offset. OUT: CF set: a match, DX = the label's column.
; Clobbers: BX, CX, SI, DI.
matchLineAt:
        push ax
        push ax
        inc ax
        call lineStart
        mov [scanLimit], si
        pop ax
        call lineStart
        mov bx, si
        jcxz .match
.skip:
        lodsb
        cmp al, charCr
        je .done                ; equal: CF clear
        loop .skip
.match:
        call [scanMatcher]
.done:
        pop ax
        ret

; lineEnd: where the scan of a line may stop without reading it byte by
; byte: the CR of the CR LF before the next line's start, when that CR lies
; at or after SI. Any other line (a CR of its own inside it makes no
; difference) is read byte by byte.
; IN: SI = where the scan starts. OUT: CF clear: DI = that CR, CX = the
; bytes from SI to it. CF set: no such CR. Clobbers: -.
lineEnd:
        mov di, [scanLimit]
        dec di
        dec di
        mov cx, di
        sub cx, si
        jb .done                ; borrow: CF set
        cmp byte [di], charCr
        je .done                ; equal: CF clear
        stc
.done:
        ret

; crBefore: whether a CR lies among the CX bytes from DI.
; IN: DI, CX. OUT: ZF set: one does. Clobbers: AL, CX, DI.
crBefore:
        mov al, charCr
        cmp al, 0               ; ZF clear for no bytes
        repne scasb
        ret

; matchLabel: the label [scanLabel] in the line: a tilde, "#", the name.
; "~~" is passed over whole; a tilde in a name's place begins a new label.
; Where the line ends in its CR LF, the first tilde is found by a string
; scan and the bytes before it looked through for a CR in one more.
; IN: SI = where to start, BX = the line's first byte. OUT: CF set: DX = the
; column of the label's tilde. Clobbers: AL, CX, SI, DI.
matchLabel:
        call lineEnd
        jc .next
        mov di, si
        mov al, '~'
        repne scasb
        jne .none
        dec di
        mov cx, di
        sub cx, si
        xchg di, si             ; SI = the tilde
        call crBefore
        je .none
.next:
        lodsb
        cmp al, charCr
        je .none
        cmp al, '~'
        jne .next
.tilde:
        mov dx, si
        dec dx
        lodsb
        cmp al, charCr
        je .none
        cmp al, '#'
        jne .next
        lodsb
        cmp al, charCr
        je .none
        cmp al, '~'
        je .tilde
        cmp al, [scanLabel]
        jne .next
        sub dx, bx
        stc
        ret
.none:
        clc
        ret

; matchText: searchText (searchLength bytes) in the line, every a-z byte of
; the line taken as A-Z. A failed partial match goes on from the byte after
; its first byte; a CR inside one ends the line without a match. A text of
; two bytes or more, in a line that ends in its CR LF, is looked for as
; Horspool's search does: the window's last byte says how far it may move
; on (skipTable, by the byte's low five bits, which a-z and A-Z share), and
; only a window whose last byte matches is compared. The first match found
; is the leftmost: it counts when no CR lies before it.
; IN: SI = where to start. OUT: CF set: a match. Clobbers: AX, BX, CX, DX,
; SI, DI.
matchText:
        mov dx, [searchLength]
        cmp dx, 2
        jb .next
        call lineEnd
        jc .next
        push si                 ; the line's first byte to look at
        dec dx
        add si, dx              ; the first window's last byte
        jc .noWindow            ; past the segment's end: no window fits
        mov bx, skipTable
        jmp .test
.step:
        mov al, [si]
        and al, shiftClasses - 1
        xlatb
        or al, al
        jz .candidate
.move:
        mov ah, 0
        add si, ax
.test:
        cmp si, di
        jb .step
.noWindow:
        pop si
        clc
        ret
.candidate:
        mov al, [si]
        call upper
        cmp al, [lastSearchByte]
        mov al, [lastShift]
        jne .move
        ; The window's other bytes, from its first.
        push si
        push di
        sub si, dx
        mov di, searchText
        mov cx, dx
.window:
        lodsb
        call upper
        scasb
        loope .window
        pop di
        pop si
        mov al, [lastShift]
        jne .move
        ; The window from SI - DX: no CR may lie before it in the line.
        mov cx, si
        sub cx, dx
        pop di
        sub cx, di
        call crBefore
        je .none
        stc
        ret
.next:
        lodsb
        cmp al, charCr
        je .none
        call upper
        cmp al, [searchText]
        jne .next
        push si
        mov di, searchText + 1
        mov cx, [searchLength]
        dec cx
        jle .match
.compare:
        lodsb
        cmp al, charCr
        je .noneInside
        call upper
        scasb
        jne .differs
        loop .compare
.match:
        pop si
        stc
        ret
.differs:
        pop si
        jmp .next
.noneInside:
        pop si
.none:
        clc
        ret

; upper: IN: AL. OUT: AL, with a-z made A-Z. Clobbers: -.
upper:
        cmp al, 'a'
        jb .done
        cmp al, 'z'
        ja .done
        sub al, 'a' - 'A'
.done:
        ret

; jumpToLabel: the next label of that name from the view's place; the view
; goes there with its line at the top and its tilde in the first column
; (hOffset is at most 0x7FFF: a label further right is shown from there).
; Then everything is redrawn, found or not.
; IN: AL = the label. OUT: -. Clobbers: all but SP.
jumpToLabel:
        mov [scanLabel], al
        mov di, matchLabel
        mov ax, [topLine]
        mov cx, [hOffset]
        inc cx
        call scanLines
        jnc .redraw
        cmp dx, maxHOffset
        jbe .column
        mov dx, maxHOffset
.column:
        mov [hOffset], dx
        mov [topLine], ax
.redraw:
        jmp redrawAll

; findText: searchText, measured and made capitals, from the view's place:
; the top line from hOffset + 1 bytes in. Then everything is redrawn.
; IN: -. OUT: -. Clobbers: all but SP.
findText:
        mov si, searchText
.measure:
        lodsb
        call upper
        mov [si - 1], al
        or al, al
        jnz .measure
        mov ax, si
        sub ax, searchText + 1
        jz findFrom.redraw
        mov [searchLength], ax
        mov ax, [topLine]
        mov cx, [hOffset]
        inc cx
        jmp findFrom

; findNext: the C key: the same text again, from the line after the top.
; IN: -. OUT: -. Clobbers: all but SP.
findNext:
        mov ax, [topLine]
        inc ax
        xor cx, cx
        ; fall through
; findFrom: IN: AX = line, CX = offset to scan from.
findFrom:
        push ax
        push cx
        call buildSkipTable
        pop cx
        pop ax
        mov di, matchText
        call scanLines
        jnc .redraw
        mov word [hOffset], 0
        mov [topLine], ax
.redraw:
        jmp redrawAll

; buildSkipTable: matchText's moves for searchText as it is now (a field
; emptied by Esc or a text that markup set, since the last measuring): for
; each class of byte, how far a window whose last byte is in it may move
; on; 0 for the class of the text's last byte, whose own move is lastShift.
; IN: -. OUT: skipTable, lastShift, lastSearchByte. Clobbers: AX, BX, CX,
; DX, SI, DI.
buildSkipTable:
        mov dx, [searchLength]
        mov al, dl
        mov di, skipTable
        mov cx, shiftClasses
        rep stosb
        mov si, searchText
        mov bx, skipTable
        mov cx, dx
        jcxz .done
.next:
        dec dx                  ; the bytes after this one
        lodsb
        and al, shiftClasses - 1
        xlatb                   ; the class's move so far, for lastShift
        mov ah, al
        mov al, [si - 1]
        and al, shiftClasses - 1
        mov di, ax
        and di, shiftClasses - 1
        mov [bx + di], dl
        loop .next
        ; The last byte: its class's move before it was set to 0.
        mov [lastShift], ah
        mov al, [si - 1]
        mov [lastSearchByte], al
.done:
        ret

        [section workData]
skipTable:      resb shiftClasses
lastShift:      resb 1
lastSearchByte: resb 1
scanLimit:      resw 1                  ; the next line's first byte
searchText:     resb findFieldWidth + 1    ; the field's text and its terminator
searchLength:   resw 1
scanMatcher:    resw 1
scanStart:      resw 1
scanLabel:      resb 1
scanWrapped:    resb 1
        __?SECT?__
