; The two questions asked on the status row: a line to go to (N) and a text
; to find (F).
cpu 8086

promptLength        equ screenColumns ; each prompt's bytes, its first a CR

; promptLineNumber: the N key. The number typed becomes the top line, if
; there is one and it is at most entryCount (a window just past the text).
; IN: -. OUT: -. Clobbers: all but SP.
promptLineNumber:
        mov si, lineNumberPrompt
        call writePrompt
        mov dx, statusRow * 256 + lineNumberFieldColumn
        call setCursor
        mov di, lineNumberField
        mov cl, lineNumberWidth
        call editField
        jc .redraw
        cmp byte [lineNumberField], 0
        je .redraw
        call readLineNumber
        jc .redraw
        cmp ax, [entryCountWord]
        ja .redraw
        or ax, ax
        jz .top
        dec ax
.top:
        mov [topLine], ax
.redraw:
        jmp redrawAll

; promptFind: the F key. The field shows the last text searched for.
; IN: -. OUT: -. Clobbers: all but SP.
promptFind:
        mov si, findPrompt
        call writePrompt
        mov dx, statusRow * 256 + findFieldColumn
        call setCursor
        mov di, searchText
        mov cl, findFieldWidth
        call editField
        jc promptLineNumber.redraw
        cmp byte [searchText], 0
        je promptLineNumber.redraw
        jmp findText

; writePrompt: from column 0 of row 24, by teletype: a CR, the text, then
; blanks up to 80 bytes in all, so that columns 0-78 are covered and
; column 79 keeps what it had. The cells keep the bar's attribute.
; IN: SI = the text, ending in NUL. OUT: -. Clobbers: AX, BH, CX, DX, SI.
writePrompt:
        mov dx, statusRow * 256
        call setCursor
        mov cx, promptLength
        mov al, charCr
.next:
        mov ah, videoTeletype
        call videoCall
        lodsb
        or al, al
        jnz .more
        dec si                  ; stays on the NUL: blanks from here on
        mov al, ' '
.more:
        loop .next
        ret

; readLineNumber: the number in the field's four places: blanks before it,
; then a run of digits that ends at a blank, a NUL or the field's end.
; IN: -. OUT: CF clear: AX = the number. CF set: no number. Clobbers: AX, BX,
; CX, DX, SI.
readLineNumber:
        mov si, lineNumberField
        mov cx, lineNumberWidth
.blank:
        lodsb
        cmp al, ' '
        jne .first
        loop .blank
.none:
        stc
        ret
.first:
        sub al, '0'
        cmp al, 9
        ja .none                ; a NUL, or no digit first
        xor bx, bx
.digit:
        cbw
        xchg ax, bx
        mov dx, 10
        mul dx
        add bx, ax
        dec cx
        jz .done
        lodsb
        sub al, '0'
        cmp al, 9
        jbe .digit
        add al, '0'
        jz .done                ; the run ended at a NUL
        cmp al, ' '
        jne .none
.done:
        xchg ax, bx
        clc
        ret

lineNumberPrompt:
        lineNumberPromptBytes
        db 0
findPrompt:
        findPromptBytes
        db 0

        [section workData]
lineNumberField: resb lineNumberWidth + 1
        __?SECT?__
