; Auto-scroll: one line a step on the BIOS tick clock, Insert and Delete for
; the speed, Space to pause; any other key stops it and is left waiting for
; the main loop.
cpu 8086

; autoScroll: runs until it hands back to the main loop: a key stopped it,
; scrollMode asked for something else, or a drawn line abandoned the drawing.
; IN: AL = 0 forward, 1 backward. OUT: -. Clobbers: all but SP.
autoScroll:
        mov [scrollDirection], al
        mov word [tickMask], startMask
.step:
        call checkScrollKeys
        jc .stop
        ; The keys have been looked at: commands met from here on may act again.
        mov byte [guardCount], 0
        call waitForStep
        cmp byte [scrollDirection], 0
        jne .backward
        call lineDown
        cmp byte [scrollMode], scrollForward
        jbe .step               ; 0 or forward: go on
        jmp updateStatus
.backward:
        ; At the top the scroll hands back at once, the counter left as it was.
        cmp word [topLine], 0
        je .done
        call lineUp
        mov al, [scrollMode]
        or al, al
        jz .step
        cmp al, scrollBackward
        je .step
        jmp updateStatus
.stop:
        mov byte [scrollMode], 0
        jmp updateStatus
.done:
        ret

; checkScrollKeys: takes the speed keys and a pause; leaves any other key
; waiting. During a pause only a Space goes on.
; IN: -. OUT: CF set: a key stops the scroll. Clobbers: AX.
checkScrollKeys:
        call checkKey
        jz .step
        cmp ah, scanInsert
        je .faster
        cmp ah, scanDelete
        je .slower
        cmp al, ' '
        jne .stop
        call readKey
.paused:
        call checkKey
        jz .paused
        cmp al, ' '
        jne .stop
        call readKey
.step:
        clc
        ret
.stop:
        stc
        ret
.faster:
        call readKey
        cmp word [tickMask], fastestMask
        je checkScrollKeys
        sar word [tickMask], 1  ; -2n to -n: half the period
        jmp checkScrollKeys
.slower:
        call readKey
        cmp word [tickMask], slowestMask
        je checkScrollKeys
        shl word [tickMask], 1  ; -n to -2n: twice the period
        jmp checkScrollKeys

; waitForStep: until the next multiple of the period on the clock: the high
; word changes, or the low word's bits under the mask do.
; IN: -. OUT: -. Clobbers: AX, BX, CX, DX, SI.
waitForStep:
        call readTicks
        mov bx, cx
        and dx, [tickMask]
        mov si, dx
.poll:
        call readTicks
        cmp cx, bx
        jne .done
        and dx, [tickMask]
        cmp dx, si
        je .poll
.done:
        ret

; readTicks: IN: -. OUT: CX:DX = ticks since midnight. Clobbers: AX.
readTicks:
        mov ah, timerReadTicks
        int intTimer
        ret

        [section workData]
scrollDirection: resb 1         ; 0 forward, 1 backward
tickMask:       resw 1
        __?SECT?__
