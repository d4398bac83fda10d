; Test program of the first Digital Sound Board (Z80, interrupt mode 1).
;
; Command bytes arrive by interrupt through port 0xF0. They come in pairs,
; a port number and a value, and the handler writes the value to that port;
; a port number of 0 instead stores the stream position (ports 0xE2-0xE4)
; and the status (port 0xF1) at POSITION. Every byte is also appended to
; LOG. The main loop counts its turns at COUNT.

COUNT:          equ 0x8000      ; word
PAIR:           equ 0x8002      ; 1 while a value byte is expected
PORT:           equ 0x8003
RECEIVED:       equ 0x8004      ; bytes received
POSITION:       equ 0x8010      ; three bytes, then the status
LOG:            equ 0x8100

                org 0
                di
                ld sp, 0xfff0
                jp start

                defs 0x38 - $
                push af
                push bc
                push hl
                in a, (0xf0)
                ld c, a
                ld hl, LOG
                ld a, (RECEIVED)
                ld l, a
                ld (hl), c
                inc a
                ld (RECEIVED), a
                ld a, (PAIR)
                or a
                jr nz, value
                ld a, c
                or a
                jr z, report
                ld (PORT), a
                ld a, 1
                ld (PAIR), a
                jr done
value:          xor a
                ld (PAIR), a
                ld a, (PORT)
                ld b, c
                ld c, a
                out (c), b
                jr done
report:         in a, (0xe2)
                ld (POSITION), a
                in a, (0xe3)
                ld (POSITION + 1), a
                in a, (0xe4)
                ld (POSITION + 2), a
                in a, (0xf1)
                ld (POSITION + 3), a
done:           pop hl
                pop bc
                pop af
                ei
                reti

start:          xor a
                ld (PAIR), a
                ld (RECEIVED), a
                ld hl, 0
                ld (COUNT), hl
                im 1
                ei
loop:           ld hl, (COUNT)
                inc hl
                ld (COUNT), hl
                jr loop
