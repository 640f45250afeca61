; SETMODE: leaves the screen as a program that changes it would, for the
; viewer to meet at its start or after a document's command:
;   SETMODE 40   mode 1, 40 x 25 colour text (INT 10h AH = 00h)
;   SETMODE 50   the 8 x 8 font loaded into the 80 x 25 colour mode, which an
;                EGA or VGA BIOS makes 43 or 50 rows (INT 10h AX = 1112h);
;                the BIOS data area's rows byte says how many
; Error level 2 for any other argument.
cpu 8086
        org 0x100

start:
        mov si, 0x81
.skip:
        lodsb
        cmp al, ' '
        je .skip
        mov ah, [si]
        cmp ax, '40'
        je .forty
        cmp ax, '50'
        je .fifty
        mov ax, 0x4C02
        int 0x21
.forty:
        mov ax, 0x0001
        int 0x10
        jmp .done
.fifty:
        mov ax, 0x1112
        mov bl, 0               ; font block 0
        int 0x10
.done:
        mov ax, 0x4C00
        int 0x21
