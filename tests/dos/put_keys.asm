; PUTKEYS: puts the keys named on its command line into the BIOS keyboard
; buffer (INT 16h, AH = 05h), for the program the batch file runs next. Each
; key is four hex digits, scan code then character: 5100 is PgDn, 011B Esc.
; The buffer holds 15 keys: a 16th is refused, with a message and error
; level 1, before any key is put in; a malformed key gives error level 2.
cpu 8086
        org 0x100

maxKeys equ 15

start:
        mov si, 0x81
        mov di, keys
.next:
        lodsb
        cmp al, ' '
        je .next
        cmp al, 0x0D
        je .put
        dec si
        cmp di, keys + 2 * maxKeys
        je tooMany
        call hexByte
        mov ah, al              ; the scan code
        call hexByte            ; the character
        stosw
        jmp .next
.put:
        mov si, keys
.putNext:
        cmp si, di
        je .done
        lodsw
        xchg cx, ax             ; CH scan code, CL character
        mov ah, 0x05
        int 0x16
        or al, al
        jnz tooMany             ; the buffer is full
        jmp .putNext
.done:
        mov ax, 0x4C00
        int 0x21

tooMany:
        mov dx, tooManyText
        mov ah, 0x09
        int 0x21
        mov ax, 0x4C01
        int 0x21

; hexByte: two hex digits at SI as a byte in AL; SI past them.
hexByte:
        call hexDigit
        mov cl, 4
        shl al, cl
        mov bl, al
        call hexDigit
        or al, bl
        ret
hexDigit:
        lodsb
        sub al, '0'
        cmp al, 9
        jbe .done
        and al, 0xDF            ; 'a'-'f' as 'A'-'F'
        sub al, 'A' - '0' - 10
        cmp al, 10
        jb malformed
        cmp al, 15
        ja malformed
.done:
        ret
malformed:
        mov dx, malformedText
        mov ah, 0x09
        int 0x21
        mov ax, 0x4C02
        int 0x21

tooManyText:    db "PUTKEYS: the keyboard buffer holds 15 keys", 0x0D, 0x0A, "$"
malformedText:  db "PUTKEYS: a key is four hex digits, scan code then character", 0x0D, 0x0A, "$"
keys:
