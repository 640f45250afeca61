; SAVESCR: writes the text screen to the file named on its command line:
; the 80 x 25 cells of page 0 as video memory holds them (character, then
; attribute, 4,000 bytes), then the cursor's row and column (2 bytes).
; Error level 1 when the file cannot be written.
cpu 8086
        org 0x100

start:
        mov ah, 0x03            ; the cursor first, before anything moves it
        mov bh, 0
        int 0x10
        mov [cursor], dh
        mov [cursor + 1], dl
        mov ah, 0x0F
        int 0x10
        mov bx, 0xB800
        cmp al, 7
        jne .name
        mov bx, 0xB000
.name:
        mov [videoSegment], bx
        ; The name: the command tail from its first non-blank up to a blank or CR.
        mov si, 0x81
.skip:
        lodsb
        cmp al, ' '
        je .skip
        lea dx, [si - 1]
.scan:
        cmp al, ' '
        je .end
        cmp al, 0x0D
        je .end
        lodsb
        jmp .scan
.end:
        mov byte [si - 1], 0
        mov ah, 0x3C
        xor cx, cx
        int 0x21
        jc failed
        xchg bx, ax
        push ds
        mov ds, [videoSegment]
        xor dx, dx
        mov cx, 80 * 25 * 2
        mov ah, 0x40
        int 0x21
        pop ds
        jc failed
        mov dx, cursor
        mov cx, 2
        mov ah, 0x40
        int 0x21
        jc failed
        mov ah, 0x3E
        int 0x21
        mov ax, 0x4C00
        int 0x21
failed:
        mov ax, 0x4C01
        int 0x21

cursor:         db 0, 0
videoSegment:   dw 0
