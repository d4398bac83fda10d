; Billboard test program.
;
; Copies DIP switch 1 into DIP1, enables the frame's interrupts (0x03 on port
; 0x28) and reports ready (0x00 on port 0x2E), then acts on every new command
; byte: bits 5 to 7 name a digit (0 to 4; larger numbers are ignored) and
; bits 0 to 4 are its value, written to the digit's port 0x22 + n. The INT
; handler (mode 1) counts into INTCOUNT.

RAM:      equ 0xE000
INTCOUNT: equ RAM + 0
LASTCMD:  equ RAM + 1
DIP1:     equ RAM + 2

          org 0
          di
          ld sp, 0xF000
          im 1
          jp start

          ds 0x38 - $, 0
int:      push af
          ld a, (INTCOUNT)
          inc a
          ld (INTCOUNT), a
          pop af
          ei
          reti

start:    in a, (0x20)
          ld (DIP1), a
          ld a, 3
          out (0x28), a
          xor a
          out (0x2E), a
          ei

loop:     in a, (0x21)
          ld b, a
          ld a, (LASTCMD)
          cp b
          jr z, loop
          ld a, b
          ld (LASTCMD), a
          rlca
          rlca
          rlca
          and 7
          cp 5
          jr nc, loop
          add a, 0x22
          ld c, a
          ld a, b
          and 0x1F
          out (c), a
          jr loop
