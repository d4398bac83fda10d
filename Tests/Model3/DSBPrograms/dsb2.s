| Test program of the second Digital Sound Board (68000), linked at 0.
|
| Each command byte raises a level 1 interrupt; the handler reads it from
| the latch, passes it on to the MPEG command port and appends it to LOG.
| Level 2 (the board's timer) is counted at TIMER_COUNT, the main loop's
| turns at LOOP_COUNT.

        .equ    CMD_COUNT, 0xF00000     | long: command bytes received
        .equ    TIMER_COUNT, 0xF00004   | long: timer interrupts
        .equ    LOOP_COUNT, 0xF00008    | long: main loop turns
        .equ    STATUS, 0xF0000C        | byte: status read at 0xC00003
        .equ    LOG, 0xF00100
        .equ    LATCH, 0xC00001
        .equ    COMMAND_PORT, 0xE00003

        .text
        .globl  _start
_start:
        .long   0x00F1FFF0              | reset stack pointer, top of RAM
        .long   start                   | reset program counter
        .org    0x64
        .long   command_handler         | level 1 autovector
        .long   timer_handler           | level 2 autovector

        .org    0x100
start:
        clr.l   CMD_COUNT
        clr.l   TIMER_COUNT
        clr.l   LOOP_COUNT
        move.b  0xC00003, STATUS
        move.w  #0x2000, %sr
loop:
        addq.l  #1, LOOP_COUNT
        bra.s   loop

command_handler:
        movem.l %d0/%a0, -(%sp)
        move.b  LATCH, %d0
        move.b  %d0, COMMAND_PORT
        lea     LOG, %a0
        add.l   CMD_COUNT, %a0
        move.b  %d0, (%a0)
        addq.l  #1, CMD_COUNT
        movem.l (%sp)+, %d0/%a0
        rte

timer_handler:
        addq.l  #1, TIMER_COUNT
        rte
