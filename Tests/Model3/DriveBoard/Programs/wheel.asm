; Steering-wheel board test program.
;
; Samples the steering channel once before the handshake (into ADCFIRST),
; answers 0xCC, enables the frame's NMI and then, in a loop, samples the
; steering channel into ADCVAL and acts on every new command byte: 0xCB is
; answered with 0xCC again; any other byte becomes the motor data in
; constant-force mode and is echoed as the reply. The NMI handler counts
; into NMICOUNT.

RAM:      equ 0xE000
NMICOUNT: equ RAM + 0
LASTCMD:  equ RAM + 1
ADCFIRST: equ RAM + 2
ADCVAL:   equ RAM + 3
DIP1:     equ RAM + 4
DIP2:     equ RAM + 5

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

start:    in a, (0x20)
          ld (DIP1), a
          in a, (0x21)
          ld (DIP2), a
          call readadc
          ld (ADCFIRST), a
          ld a, 0xCC
          out (0x29), a
          ld a, 'W'
          out (0x11), a
          ld a, 0xFE
          out (0x2E), a

loop:     call readadc
          ld (ADCVAL), a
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
          ld a, 0xCC
          out (0x29), a
          jr loop

; The steering byte in A, read bit by bit from channel 0x25, bit 7 first.
readadc:  push bc
          out (0x25), a
          ld bc, 0x0800
adcbit:   in a, (0x25)
          and 1
          sla c
          or c
          ld c, a
          djnz adcbit
          ld a, c
          pop bc
          ret
