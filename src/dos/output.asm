; Writing the document's text to a file or printer (the T key), and running
; a document's command through the command processor ("~/X{...}").
cpu 8086

tailPrefixLength    equ 3       ; "/C" and a blank before the command
execBlockSize       equ 14      ; environment, then three far pointers

; writeDocument: the T key. The name is asked for on the cleared window; the
; text, markup and all, goes to the file or device of that name in one write.
; A name that cannot be created is opened instead, and then cut after the
; text. A name that can be neither, or a write that did not reach the file
; whole, is told on the status row until a key. Then everything is redrawn.
; IN: -. OUT: -. Clobbers: all but SP.
writeDocument:
        call clearWindow
        mov dx, writePromptRow * 256
        call setCursor
        mov dx, writePromptText
        call printString
        mov di, fileNameField
        mov cl, fileNameWidth
        call editField
        jc .redraw
        ; The name is the field up to its first NUL, blanks and all; the
        ; field's terminator ends even a full one.
        mov dx, fileNameField
        xor cx, cx
        xor di, di              ; 1 once the name was opened, not created
        mov ah, dosCreateFile
        int intDos
        jnc .write
        inc di
        mov ax, dosOpenFile * 256 + openReadWrite
        int intDos
        jnc .write
        ; An empty name asked for nothing: Enter there only gives up.
        cmp byte [fileNameField], 0
        je .redraw
        mov si, cannotOpenText
        jmp .report
.write:
        xchg ax, bx
        xor bp, bp              ; counts the failures
        mov cx, [textLengthWord]
        mov dx, text
        mov ah, dosWriteFile
        int intDos
        jc .short
        cmp ax, cx
        je .whole
.short:
        inc bp
.whole:
        ; A file opened rather than created still holds its old bytes past
        ; the text: a write of none cuts it there.
        or di, di
        jz .close
        xor cx, cx
        mov ah, dosWriteFile
        int intDos
.close:
        mov ah, dosCloseFile
        int intDos
        adc bp, 0
        jz .redraw
        mov si, writeFailedText
.report:
        call blankStatusRow
        call putText
        mov si, fileNameField
        call putText
        call setCursor
        call readKey
.redraw:
        jmp redrawAll

; blankStatusRow: row 24 blank in the bar's attribute, by one counted write.
; IN: -. OUT: DX = row 24, column 0. Clobbers: AX, BX, CX.
blankStatusRow:
        mov dx, statusRow * 256
        call setCursor
        mov al, ' '
        mov bl, attrBar
        mov cx, screenColumns
        jmp writeCharAttr

; putText: bytes as bar cells from a cell on, the cursor placed before each.
; IN: SI = text ending in NUL, DX = the first cell. OUT: DX = the cell after
; the last. Clobbers: AX, BX, CX, SI.
putText:
        lodsb
        or al, al
        jz .done
        mov bl, attrBar
        call putCell
        inc dl
        jmp putText
.done:
        ret

; runOrRefuseCommand: the command of the last "~/X{...}" runs, unless it is
; longer than DOS passes or holds a control character: then the status row
; says why, until a key.
; IN: -. OUT: -. Clobbers: all but SP.
runOrRefuseCommand:
        mov si, [commandStart]
        mov cx, [commandLength]
        mov di, tooLongText
        cmp cx, commandRoom
        ja refuseCommand
        mov di, controlText
        jcxz runCommand
.check:
        lodsb
        cmp al, ' '
        jb refuseCommand
        cmp al, charDel
        je refuseCommand
        loop .check
        jmp runCommand

; refuseCommand: "Command not run: ", the reason and ". Press a key" on the
; blanked status row; the keys typed before it are thrown away, then a key.
; IN: DI = the reason. OUT: -. Clobbers: AX, BX, CX, DX, SI.
refuseCommand:
        call blankStatusRow
        mov si, notRunText
        call putText
        mov si, di
        call putText
        mov si, pressAKeyText
        call putText
        call setCursor
        mov ax, dosFlushKeyboard * 256
        int intDos
        jmp readKey

; runCommand: the viewer's memory given back down to the end of the line
; table, the screen cleared to white on blue, the command run by COMSPEC
; with "/C", then "Press any key" and one key.
; IN: -. OUT: -. Clobbers: all but SP.
runCommand:
        ; (0x1768 + textLength + 2 x entryCount + 15) / 16 paragraphs; the sum
        ; can reach 0x1000F, so its carry is shifted in as the 17th bit.
        mov bx, [entryCountWord]
        shl bx, 1
        add bx, [textLengthWord]
        add bx, text + 15
        rcr bx, 1
        mov cl, 3
        shr bx, cl
        mov ah, dosResizeMemory
        int intDos
        ; The tail, in the program prefix's own tail area (the viewer reads no
        ; command line): its count, "/C", a blank, the command, CR.
        mov di, pspCommandTail
        mov cx, [commandLength]
        mov al, cl
        add al, tailPrefixLength
        stosb
        mov ax, '/C'
        stosw
        mov al, ' '
        stosb
        mov si, [commandStart]
        rep movsb
        mov al, charCr
        stosb
        ; The parameter block: our environment copied, the tail, the two FCBs.
        mov di, execBlock
        xor ax, ax
        stosw
        mov al, pspCommandTail
        call .farPointer
        mov al, pspFcb1
        call .farPointer
        mov al, pspFcb2
        call .farPointer
        mov ax, videoScrollDown * 256
        mov bh, attrCommandScreen
        xor cx, cx
        mov dx, statusRow * 256 + screenColumns - 1
        int intVideo
        xor dx, dx
        call setCursor
        call findCommandProcessor
        mov ax, dosExecute * 256
        mov bx, execBlock
        mov [cs:savedStack], sp ; DS may be the environment's now
        int intDos
        ; Only CS and IP survive the child: the stack and the segments back.
        cli
        mov ax, cs
        mov ss, ax
        mov sp, [cs:savedStack]
        sti
        mov ds, ax
        mov es, ax
        cld
        mov dx, pressAnyKeyText
        call printString
        call readKey
        ; The command may have left another screen (MODE 40, a 50-row VGA
        ; screen): it is looked at as at start.
        jmp initScreen
; .farPointer: an offset in the program prefix and the viewer's segment.
; IN: AX = the offset, DI = the place. OUT: DI past it, AX = 0, so that the
; next offset can be put in AL alone. Clobbers: -.
.farPointer:
        stosw
        mov ax, cs
        stosw
        xor ax, ax
        ret

; findCommandProcessor: the value of the first "=" within the first 255
; bytes of the environment whose seven bytes before it are "COMSPEC", in
; capitals and not necessarily at an entry's start. Without one, an empty
; name: the block's last byte, a lone NUL.
; IN: -. OUT: DS:DX = the path, ending in NUL. Clobbers: AX, CX, SI, DI, ES.
findCommandProcessor:
        mov dx, emptyName
        mov es, [pspEnvironment]
        xor di, di
        mov cx, environmentScan
        mov al, '='
.next:
        repne scasb
        jne .done
        cmp di, comspecLength + 1
        jb .next                ; fewer than seven bytes before the "="
        push cx
        push di
        sub di, comspecLength + 1
        mov si, comspecText
        mov cx, comspecLength
        repe cmpsb
        pop di
        pop cx
        jne .next
        mov dx, di
        push es
        pop ds
.done:
        push cs
        pop es
        ret

; The texts, from the C++ headers; the status row's end in a NUL.
writePromptText:
        writePromptBytes
pressAnyKeyText:
        pressAnyKeyBytes
cannotOpenText:
        cannotOpenTextBytes
        db 0
writeFailedText:
        writeFailedTextBytes
        db 0
notRunText:
        commandNotRunTextBytes
        db 0
tooLongText:
        tooLongReasonBytes
        db 0
controlText:
        controlCharacterReasonBytes
        db 0
pressAKeyText:
        pressAKeyTextBytes
        db 0
comspecText:
        comspecNameBytes

        [section workData]
fileNameField:  resb fileNameWidth + 1
execBlock:      resb execBlockSize
savedStack:     resw 1
        __?SECT?__
