; Joystick board test program.
;
; Samples the X channel once before the handshake (into ADCFIRST), answers
; 0xCB, enables the frame's NMI, releases the Y axis and then, in a loop,
; samples both channels into ADCX and ADCY and acts on every new command
; byte: 0xCB is answered with 0xCB again; any other byte becomes the X byte
; in mode 0xEE and is echoed as the reply. The NMI handler counts into
; NMICOUNT.

RAM:      equ 0xE000
NMICOUNT: equ RAM + 0
LASTCMD:  equ RAM + 1
ADCFIRST: equ RAM + 2
ADCX:     equ RAM + 3
ADCY:     equ RAM + 4

          org 0
          di
          ld sp, 0xF000
          jp start

          ds 0x66 - $, 0
nmi:      push af
          ld a, (NMICOUNT)
          inc a
          ld (NMICOUNT), a
          pop af
          retn

start:    ld c, 0x25
          call readadc
          ld (ADCFIRST), a
          ld a, 0xCB
          out (0x29), a
          ld a, 'W'
          out (0x11), a
          ld a, 0x7F
          out (0x2D), a
          ld a, 0xEE
          out (0x2E), a

loop:     ld c, 0x25
          call readadc
          ld (ADCX), a
          ld c, 0x24
          call readadc
          ld (ADCY), a
          in a, (0x28)
          ld b, a
          ld a, (LASTCMD)
          cp b
          jr z, loop
          ld a, b
          ld (LASTCMD), a
          cp 0xCB
          jr z, handshake
          out (0x2A), a
          out (0x29), a
          jr loop
handshake:
          out (0x29), a
          jr loop

; The byte of converter channel C in A, bit 7 first.
readadc:  push bc
          push de
          out (c), a
          ld b, 8
          ld e, 0
adcbit:   in a, (c)
          and 1
          sla e
          or e
          ld e, a
          djnz adcbit
          ld a, e
          pop de
          pop bc
          ret
