; The one-line input field editor behind every prompt: it edits a field in
; place on the screen, through the BIOS only, and tells whether the reader
; confirmed (Enter) or gave up (Esc). A field is its text, width bytes, and
; a terminator that stays 0; the text ends at its first NUL.
cpu 8086

; editField: the caller has put the cursor on the field's first cell.
; IN: DI = the field's text, CL = its width. OUT: CF clear: Enter. CF set:
; Esc, and the field is emptied. Clobbers: all but SP.
editField:
        mov [fieldText], di
        mov [fieldWidth], cl
        call readCursor
        mov [fieldFirst], dx
        mov byte [fieldIndex], 0
        call showField
.key:
        call readKey
        cmp al, charEsc
        je .esc
        cmp al, charCr
        je .done                ; equal: CF clear
        call editKey
        jmp .key
.esc:
        call clearField
        stc
.done:
        ret

; editKey: one key's edit of the field: a cursor key, Insert, a clearing
; key, Delete, Backspace, or a character typed. Scan codes are tested before
; characters are typed, so keypad keys with Num Lock on edit as the keys
; they share a code with.
; IN: AH = scan code, AL = character. OUT: -. Clobbers: all but SP.
editKey:
        call fieldRegisters
        cmp ah, scanDelete
        je .delete
        cmp ah, scanLeft
        je cursorLeft
        cmp ah, scanRight
        je cursorRight
        cmp ah, scanInsert
        je .insert
        cmp ah, scanHome
        je .clear
        cmp ah, scanEnd
        je .clear
        cmp al, charBackspace
        je backspace
        jmp typeCharacter
.insert:
        xor byte [insertMode], 1
        ret
.clear:
        call clearField
        jmp repaint
.delete:                        ; deleteAtIndex lies past a short jump's reach
        jmp deleteAtIndex

; cursorRight, cursorLeft, backspace, typeCharacter: editKey's edits.
; IN: AL = the character, and fieldRegisters' SI, BX, CX. OUT: -.
; Clobbers: all but SP.
cursorRight:
        cmp bx, cx
        je .done
        ; Past the text the field is padded with a blank.
        cmp byte [si + bx], 0
        jne .move
        mov byte [si + bx], ' '
.move:
        inc byte [fieldIndex]
        jmp placeCursor
.done:
        ret

cursorLeft:
        or bx, bx
        jz .done
        ; A trailing blank is dropped on the way back.
        cmp byte [si + bx], 0
        jne .move
        cmp byte [si + bx - 1], ' '
        jne .move
        mov byte [si + bx - 1], 0
.move:
        dec byte [fieldIndex]
        jmp placeCursor
.done:
        ret

backspace:
        or bx, bx
        jz .done
        dec byte [fieldIndex]
        call placeCursor
        jmp deleteAtIndex
.done:
        ret

; typeCharacter: only inside the field, and only characters lowestTyped up
; to pastHighestTyped; in insert mode the bytes from the cursor on move
; right first.
typeCharacter:
        cmp bx, cx
        jae .done
        cmp al, lowestTyped
        jb .done
%if pastHighestTyped != 0x80
%error "the test below takes the sign bit for the first character past those typed"
%endif
        test al, al
        js .done                ; 0x80 and up
        cmp byte [insertMode], 0
        je .store
        push ax
        call insertAtIndex
        pop ax
.store:
        mov [si + bx], al
        mov bl, attrFieldBlank
        call writeOne
        inc byte [fieldIndex]
        jmp placeCursor
.done:
        ret

; insertAtIndex: the bytes from the cursor on move one place right, the
; last one lost; the field is repainted.
; IN: fieldRegisters' SI, BX, CX. OUT: the same again. Clobbers: AX, DX, DI.
insertAtIndex:
        lea di, [si + bx]
        sub cx, bx
        dec cx
        add di, cx
        lea si, [di - 1]
        std
        rep movsb
        cld
        call repaint
        jmp fieldRegisters

; fieldRegisters: IN: -. OUT: SI = the field's text, BX = the cursor's index,
; CX = the width. Clobbers: -.
fieldRegisters:
        mov si, [fieldText]
        mov bl, [fieldIndex]
        mov bh, 0
        mov cl, [fieldWidth]
        mov ch, 0
        ret

; deleteAtIndex: the bytes after the cursor move one place left, the last
; place becomes NUL (nothing moves with the cursor past the end); then the
; field is repainted.
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX, SI, DI.
deleteAtIndex:
        call fieldRegisters
        cmp bx, cx
        jae repaint
        lea di, [si + bx]
        sub cx, bx
        dec cx
        lea si, [di + 1]
        rep movsb
        mov byte [di], 0
        ; fall through
; repaint: the field shown again from its first cell, the cursor put back.
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX, SI.
repaint:
        mov dx, [fieldFirst]
        call setCursor
        call showField
        ; fall through
; placeCursor: the cursor on the cell of the field's index.
; IN: -. OUT: -. Clobbers: AX, BH, DX.
placeCursor:
        mov dx, [fieldFirst]
        add dl, [fieldIndex]
        jmp setCursor

; showField: from the cursor, the field's width in blanks (one counted
; write), then its text up to the first NUL or CR, a cell at a time; the
; cursor back where it was.
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX, SI.
showField:
        call readCursor
        push dx
        mov al, ' '
        mov bl, attrFieldBlank
        mov cl, [fieldWidth]
        mov ch, 0
        call writeCharAttr
        pop dx
        push dx
        mov si, [fieldText]
.next:
        mov ax, si
        sub ax, [fieldText]
        cmp al, [fieldWidth]
        jae .done
        lodsb
        or al, al
        jz .done
        cmp al, charCr
        je .done
        mov bl, attrFieldText
        call putCell
        inc dl
        jmp .next
.done:
        pop dx
        jmp setCursor

; clearField: every text byte NUL. IN: -. OUT: -. Clobbers: AX, CX, DI.
clearField:
        mov di, [fieldText]
        mov cl, [fieldWidth]
        mov ch, 0
        xor al, al
        rep stosb
        ret

        [section workData]
fieldText:      resw 1          ; the field being edited, and its width
fieldWidth:     resb 1
fieldFirst:     resw 1          ; its first cell: column, row
fieldIndex:     resb 1          ; the cursor's place in the text, 0 to width
insertMode:     resb 1          ; overtype (0) or insert, for every field
        __?SECT?__
