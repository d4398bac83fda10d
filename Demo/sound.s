| Velmorante demo game: the sound program, linked at the sound board's
| program ROM (0x600000).
|
| Plays a short tune on slot 0 of the first SCSP (the front pair): a sine
| wave of 128 samples looped in sound RAM, its pitch set per note. Timer A
| (about 172 Hz: every 256 samples) times the notes. Command byte 0x01 from
| the main board (MIDI in, level 2) plays the tune again from its start.

        .equ    SAMPLES, 0x10000        | the wave in sound RAM 1
        .equ    SCSP1, 0x100000
        .equ    NOTE, 0x7000            | long: address of the next note
        .equ    TICKS, 0x7004           | word: timer ticks left of this note

        .text
        .globl  _start
_start:
        .long   0x000FFF00              | reset stack pointer
        .long   start                   | reset program counter
        .long   0, 0

start:
        move.l  #midi_handler, 0x68     | level 2 autovector
        move.l  #timer_handler, 0x70    | level 4 autovector

        lea     SAMPLES, %a0            | copy the wave to sound RAM
        lea     wave, %a1
        move.w  #127, %d1
1:      move.w  (%a1)+, (%a0)+
        dbra    %d1, 1b

        lea     SCSP1, %a0
        move.w  #0x0000, 0x02(%a0)      | SA bits 0-15 (SA = 0x10000)
        move.w  #0, 0x04(%a0)           | LSA
        move.w  #128, 0x06(%a0)         | LEA
        move.w  #0x001F, 0x08(%a0)      | AR 31: full level at once, no decay
        move.w  #0x3C1C, 0x0A(%a0)      | KRS 15, DL 0, RR 28
        move.w  #0, 0x0C(%a0)           | TL 0
        move.w  #0, 0x0E(%a0)
        move.w  #0, 0x12(%a0)           | no LFO
        move.w  #0, 0x14(%a0)
        move.w  #0xE000, 0x16(%a0)      | DISDL 7, centre
        move.w  #0x1021, (%a0)          | key off: the slot to release

        bsr     restart

        | interrupts: MIDI in at level 2, timer A at level 4
        move.w  #0x0000, SCSP1+0x424    | SCILV0
        move.w  #0x0008, SCSP1+0x426    | SCILV1: MIDI bit 3 -> level bit 1
        move.w  #0x0040, SCSP1+0x428    | SCILV2: timer A bit 6 -> level bit 2
        move.w  #0x0000, SCSP1+0x418    | timer A: count 0, prescale 0
        move.w  #0x0048, SCSP1+0x41E    | SCIEB: MIDI in and timer A
        move.w  #0x2000, %sr            | supervisor, interrupt mask 0

idle:   bra.s   idle

| The tune from its first note, which starts now.
restart:
        move.l  #tune, NOTE             | and on into next_note

| Starts the note at NOTE (pitch word, length in ticks), or keys off at the
| end of the tune.
next_note:
        movem.l %d0/%a0-%a1, -(%sp)
        lea     SCSP1, %a0
        move.l  NOTE, %a1
        move.w  (%a1)+, %d0
        bmi.s   2f                      | end of the tune
        move.w  %d0, 0x10(%a0)          | OCT, FNS
        move.w  (%a1)+, TICKS
        move.l  %a1, NOTE
        move.w  #0x1021, (%a0)          | key off, then on: a fresh attack
        move.w  #0x1821, (%a0)          | KYONEX, KYONB, loop, 16-bit, SA bits 16-19 = 1
        bra.s   3f
2:      move.w  #0x1021, (%a0)          | key off
        clr.w   TICKS
3:      movem.l (%sp)+, %d0/%a0-%a1
        rts

midi_handler:
        move.w  %d0, -(%sp)
        move.b  SCSP1+0x405, %d0        | MIBUF: pops the byte
        cmp.b   #0x01, %d0
        bne.s   1f
        bsr     restart
1:      move.w  #0x0008, SCSP1+0x422    | SCIRE: MIDI in
        move.w  (%sp)+, %d0
        rte

timer_handler:
        tst.w   TICKS
        beq.s   1f                      | the tune has ended
        subq.w  #1, TICKS
        bne.s   1f
        bsr     next_note
1:      move.w  #0x0000, SCSP1+0x418    | reload timer A
        move.w  #0x0040, SCSP1+0x422    | SCIRE: timer A
        rte

| The notes: pitch (OCT in bits 11-14, FNS in bits 0-9; with the 128-sample
| wave, OCT 0 and FNS 0 give 44100 / 128 = 344.5 Hz, and FNS f multiplies
| that by 1 + f / 1024) and length in timer ticks. A4 440.1 Hz, C#5 554.5 Hz,
| E5 659.1 Hz, A5 880.2 Hz.
        .equ    A4, 0x011C
        .equ    CS5, 0x0270
        .equ    E5, 0x03A7
        .equ    A5, 0x091C
tune:
        .word   A4, 43, CS5, 43, E5, 43, A5, 86
        .word   E5, 43, CS5, 43, A4, 129
        .word   0xFFFF

| One period of a sine wave, 128 signed 16-bit samples.
wave:
        .word   0, 1005, 2007, 3005, 3995, 4976, 5945, 6900
        .word   7837, 8756, 9654, 10529, 11378, 12200, 12992, 13754
        .word   14482, 15175, 15831, 16450, 17028, 17566, 18062, 18514
        .word   18921, 19283, 19598, 19866, 20086, 20258, 20381, 20455
        .word   20480, 20455, 20381, 20258, 20086, 19866, 19598, 19283
        .word   18921, 18514, 18062, 17566, 17028, 16450, 15831, 15175
        .word   14482, 13754, 12992, 12200, 11378, 10529, 9654, 8756
        .word   7837, 6900, 5945, 4976, 3995, 3005, 2007, 1005
        .word   0, -1005, -2007, -3005, -3995, -4976, -5945, -6900
        .word   -7837, -8756, -9654, -10529, -11378, -12200, -12992, -13754
        .word   -14482, -15175, -15831, -16450, -17028, -17566, -18062, -18514
        .word   -18921, -19283, -19598, -19866, -20086, -20258, -20381, -20455
        .word   -20480, -20455, -20381, -20258, -20086, -19866, -19598, -19283
        .word   -18921, -18514, -18062, -17566, -17028, -16450, -15831, -15175
        .word   -14482, -13754, -12992, -12200, -11378, -10529, -9654, -8756
        .word   -7837, -6900, -5945, -4976, -3995, -3005, -2007, -1005
