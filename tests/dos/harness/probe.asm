; The harness's probe: a tiny image whose block makes each BIOS and DOS call
; the viewer makes, and stores what it gets back in a table at image address
; 0x1000, so that the tests can check the machine before the real block runs
; on it. The first key read picks what it does: 'a' every service in turn;
; the other letters one thing the machine must refuse, or a second way out.
cpu 8086
        org 0x00C0              ; the file: a 64-byte header, then the image at 0x0100

header: db "MZ"
        times 0x40 - ($ - $$) db 0

results equ 0x1000              ; the table of words the tests read
%define result(n) word [results + 2 * (n)]

start:  mov ah, 0x00
        int 0x16
        cmp al, 'a'
        je services
        mov si, scenarios
.pick:  cmp byte [si], 0
        je quit
        cmp al, [si]
        je .found
        add si, 3
        jmp .pick
.found: jmp word [si + 1]

scenarios:
        db 'i'
        dw badInterrupt
        db 'f'
        dw badFunction
        db 'o'
        dw portWrite
        db 'r'
        dw wordPortRead
        db 'l'
        dw forever
        db 'c'
        dw newerCode
        db 'h'
        dw halt
        db 'w'
        dw wildStore
        db 'x'
        dw outside
        db 'e'
        dw execFirst
        db 'p'
        dw otherPage
        db 'm'
        dw mono
        db 'z'
        dw int20
        db 0

quit:   mov ax, 0x4C00
        int 0x21

badInterrupt:
        int 0x13
        jmp quit
badFunction:
        mov ah, 0x2A            ; get date
        int 0x21
        jmp quit
portWrite:
        mov dx, 0x03D8
        out dx, al
        jmp quit
wordPortRead:
        mov dx, 0x03DA
        in ax, dx
        jmp quit
forever:
        jmp forever
newerCode:
        db 0x6A, 0x05           ; push 5: a 186 instruction
        jmp quit
halt:   hlt
wildStore:
        xor ax, ax
        mov es, ax
        mov byte [es:0x0417], 0 ; the BIOS keyboard flags
        jmp quit
outside:
        mov ax, 0x2000
        jmp ax                  ; zero bytes past the block
execFirst:
        mov dx, shell
        mov bx, params
        mov ax, 0x4B00
        int 0x21
        jmp quit
otherPage:
        mov ah, 0x02
        mov bh, 1
        mov dx, 0x0505
        int 0x10
        jmp quit
mono:   mov ax, 0xB000
        mov es, ax
        mov word [es:0x0002], 0x0741
        jmp quit
int20:  int 0x20

; Every service, each result stored.
services:
        mov bx, 0xFFFF
        mov ah, 0x0F            ; video mode: AL, AH = columns, BH = page
        int 0x10
        mov result(0), ax
        mov result(1), bx
        mov ah, 0x02
        mov bh, 0
        mov dx, 0x0507
        int 0x10
        mov ah, 0x03
        mov dx, 0
        int 0x10
        mov result(2), dx
        mov ax, 0x0601          ; scroll the window up a row, blanks in 1E
        mov bh, 0x1E
        mov cx, 0x0100
        mov dx, 0x174F
        int 0x10
        mov ax, 0x0700          ; blank the status row in 17
        mov bh, 0x17
        mov cx, 0x1800
        mov dx, 0x184F
        int 0x10
        mov ah, 0x02
        mov bh, 0
        mov dx, 0
        int 0x10
        mov ax, 0x0941          ; three A in 1E, the cursor stays
        mov bx, 0x001E
        mov cx, 3
        int 0x10
        mov ax, 0x0E42          ; B by teletype, over the first A
        mov bh, 0
        int 0x10

        ; Video memory: a word store, then two byte stores.
        mov ax, 0xB800
        mov es, ax
        mov word [es:0x00A0], 0x4F43    ; row 1, column 0: C in 4F
        mov byte [es:0x00A3], 0x2E      ; row 1, column 1: the attribute alone
        mov byte [es:0x00A4], 'D'       ; row 1, column 2: the character alone
        push ds
        pop es
        mov dx, 0x03DA
        in al, dx
        mov ah, al
        in al, dx
        mov result(3), ax

        mov ah, 0x01            ; no key waits yet
        int 0x16
        pushf
        pop word [results + 2 * 4]
        mov result(5), ax
        mov ah, 0x01            ; the second look in a row finds the next key
        int 0x16
        pushf
        pop word [results + 2 * 6]
        mov result(7), ax
        mov ah, 0x00            ; and it was still waiting
        int 0x16
        mov result(8), ax

        mov ax, 0x00FF
        int 0x1A
        mov result(9), cx
        mov result(10), dx
        mov result(11), ax

        mov ah, 0x09
        mov dx, hello
        int 0x21
        mov result(12), ax
        mov ax, 0x0C00
        int 0x21

        mov ah, 0x3C            ; create, write, cut, close
        mov cx, 0
        mov dx, outName
        int 0x21
        pushf
        pop word [results + 2 * 13]
        mov result(14), ax
        mov bx, ax
        mov ah, 0x40
        mov cx, 5
        mov dx, text
        int 0x21
        mov result(15), ax
        mov ah, 0x40
        mov cx, 0
        int 0x21
        mov result(16), ax
        mov ah, 0x3E
        int 0x21
        pushf
        pop word [results + 2 * 17]
        mov ax, 0x3D02          ; a name that is not there
        mov dx, noName
        int 0x21
        pushf
        pop word [results + 2 * 18]
        mov result(19), ax
        mov ah, 0x3C            ; a write that falls short
        mov cx, 0
        mov dx, fullName
        int 0x21
        mov bx, ax
        mov ah, 0x40
        mov cx, 5
        mov dx, text
        int 0x21
        mov result(20), ax
        mov ah, 0x3E
        int 0x21
        pushf
        pop word [results + 2 * 21]

        mov ah, 0x4A            ; keep 0x200 paragraphs, then run a command
        mov bx, 0x0200
        int 0x21
        mov [params + 4], cs
        mov [params + 8], cs
        mov [params + 12], cs
        mov [cs:savedSp], sp
        mov dx, shell
        mov bx, params
        mov ax, 0x4B00
        int 0x21
        mov [cs:afterDs], ds
        mov [cs:afterSp], sp
        mov ax, cs
        mov ss, ax
        mov sp, [cs:savedSp]
        mov ds, ax
        mov es, ax
        mov ax, [afterDs]
        mov result(22), ax
        mov ax, [afterSp]
        mov result(23), ax
        mov al, [0x3000]        ; past the 0x200 paragraphs kept
        mov ah, [0x1F00]        ; within them
        mov result(24), ax

        mov ax, 0x4C03
        int 0x21

hello:  db "hi", 0x0D, 0x0A, "$"
outName: db "OUT.TXT", 0
noName: db "NONE.TXT", 0
fullName: db "FULL.TXT", 0
text:   db "hello"
shell:  db "C:\CMD.COM", 0
tail:   db 9, "/C echo x", 0x0D
params: dw 0, tail, 0, 0x5C, 0, 0x6C, 0
savedSp: dw 0
afterDs: dw 0
afterSp: dw 0
        times 0x1F00 - 0xC0 - ($ - $$) db 0
        db 0x5A                 ; at 0x1F00, kept through the command
