; Label jumps, the text search and the continued search: one line-by-line
; scan with wrap-around over the raw text. The scans end a line at its CR,
; which every line has, the last included.
cpu 8086

maxOffset           equ 0x7FFF  ; the largest hOffset, a signed 16-bit count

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

; matchLabel: the label [scanLabel] in the line: a tilde, "#", the name.
; "~~" is passed over whole; a tilde in a name's place begins a new label.
; IN: SI = where to start, BX = the line's first byte. OUT: CF set: DX = the
; column of the label's tilde. Clobbers: AL, SI.
matchLabel:
.next:
        lodsb
        cmp al, charCr
        je .none
        cmp al, charTilde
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
        cmp al, charTilde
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
; its first byte; a CR inside one ends the line without a match.
; IN: SI = where to start. OUT: CF set: a match. Clobbers: AL, CX, SI, DI.
matchText:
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
        cmp dx, maxOffset
        jbe .column
        mov dx, maxOffset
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
        mov di, matchText
        call scanLines
        jnc .redraw
        mov word [hOffset], 0
        mov [topLine], ax
.redraw:
        jmp redrawAll

        [section workData]
searchText:     resb searchWidth + 1    ; the field's text and its terminator
searchLength:   resw 1
scanMatcher:    resw 1
scanStart:      resw 1
scanLabel:      resb 1
scanWrapped:    resb 1
        __?SECT?__
