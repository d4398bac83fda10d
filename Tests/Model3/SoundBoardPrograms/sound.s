| Sound board test program, linked at the program ROM (0x600000).
|
| Plays a looping saw wave on slot 0 of the first SCSP (front pair) and a
| square wave on slot 0 of the second (rear pair). Each MIDI byte raises a
| level 2 interrupt; its handler appends the byte to a buffer in RAM 1 and
| sets the front slot's pitch from it. Timer A raises level 4 about every
| 256 samples; its handler counts and reloads the timer. The main loop
| counts its turns.

        .equ    MIDI_COUNT, 0x7000      | long: bytes received
        .equ    TIMER_COUNT, 0x7004     | long: timer A interrupts
        .equ    LOOP_COUNT, 0x7008      | long: main loop turns
        .equ    MIDI_BUFFER, 0x7100     | the bytes received, in order
        .equ    SAMPLES, 0x10000        | sample table offset in each RAM
        .equ    RAM2, 0x200000
        .equ    SCSP1, 0x100000
        .equ    SCSP2, 0x300000

        .text
        .globl  _start
_start:
        .long   0x000FFF00              | reset stack pointer
        .long   start                   | reset program counter
        .long   0, 0

start:
        move.l  #midi_handler, 0x68     | level 2 autovector
        move.l  #timer_handler, 0x70    | level 4 autovector
        clr.l   MIDI_COUNT
        clr.l   TIMER_COUNT
        clr.l   LOOP_COUNT

        | 64-sample saw in RAM 1, 64-sample square in RAM 2
        lea     SAMPLES, %a0
        lea     RAM2+SAMPLES, %a1
        move.w  #-32768, %d0
        moveq   #63, %d1
fill:
        move.w  %d0, (%a0)+
        move.w  #0x3000, %d2
        cmp.w   #32, %d1
        bge.s   1f
        move.w  #-0x3000, %d2
1:      move.w  %d2, (%a1)+
        add.w   #1024, %d0
        dbra    %d1, fill

        lea     SCSP1, %a0
        bsr     setup_slot
        lea     SCSP2, %a0
        bsr     setup_slot
        move.w  #0x0800, SCSP2+0x10     | rear: one octave up

        | interrupts: MIDI-in at level 2, timer A at level 4
        move.w  #0x0000, SCSP1+0x424    | SCILV0
        move.w  #0x0008, SCSP1+0x426    | SCILV1: MIDI bit 3 -> level bit 1
        move.w  #0x0040, SCSP1+0x428    | SCILV2: timer A bit 6 -> level bit 2
        move.w  #0x0000, SCSP1+0x418    | timer A: count 0, prescale 0
        move.w  #0x0048, SCSP1+0x41E    | SCIEB: MIDI-in and timer A
        move.w  #0x2000, %sr            | supervisor, interrupt mask 0

loop:
        addq.l  #1, LOOP_COUNT
        bra.s   loop

| Slot 0 of the chip whose registers a0 points at: 16-bit samples at
| SAMPLES, loop 0-64, instant attack, steady level, full direct send.
setup_slot:
        move.w  #0x0000, 0x02(%a0)      | SA bits 0-15
        move.w  #0, 0x04(%a0)           | LSA
        move.w  #64, 0x06(%a0)          | LEA
        move.w  #0x001F, 0x08(%a0)      | AR 31
        move.w  #0x3C1F, 0x0A(%a0)      | KRS 15, DL 0, RR 31
        move.w  #0, 0x0C(%a0)           | TL 0
        move.w  #0, 0x0E(%a0)
        move.w  #0, 0x10(%a0)           | OCT 0, FNS 0
        move.w  #0, 0x12(%a0)
        move.w  #0, 0x14(%a0)
        move.w  #0xE000, 0x16(%a0)      | DISDL 7, DIPAN 0
        move.w  #0x1021, (%a0)          | KYONEX, key off: every slot to release
        move.w  #0x1821, (%a0)          | KYONEX, KYONB, LPCTL 1, SA bits 16-19 = 1
        rts

midi_handler:
        movem.l %d0-%d1/%a0, -(%sp)
        moveq   #0, %d0
        move.b  SCSP1+0x405, %d0        | MIBUF: pops the byte
        lea     MIDI_BUFFER, %a0
        move.l  MIDI_COUNT, %d1
        move.b  %d0, (%a0,%d1.l)
        addq.l  #1, MIDI_COUNT
        lsl.w   #2, %d0
        move.w  %d0, SCSP1+0x10         | front pitch: FNS from the byte
        move.w  #0x0008, SCSP1+0x422    | SCIRE: MIDI-in
        movem.l (%sp)+, %d0-%d1/%a0
        rte

timer_handler:
        addq.l  #1, TIMER_COUNT
        move.w  #0x0000, SCSP1+0x418    | reload timer A
        move.w  #0x0040, SCSP1+0x422    | SCIRE: timer A
        rte
