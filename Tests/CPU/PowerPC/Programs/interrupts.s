# Interrupt workout: a decrementer tick and an external interrupt that is
# acknowledged by a write to the device at 0x7000. Results: r30 decrementer
# ticks, r31 external interrupts, r4 iterations of the main loop.
	.text
	.globl _start
_start:
	b	main

	.org	0x500
external:
	stw	r31, 0(r20)		# acknowledge: the device lowers the line
	addi	r31, r31, 1
	rfi

	.org	0x900
decrementer:
	addi	r30, r30, 1
	mtdec	r25			# next tick
	rfi

	.org	0x1000
main:
	li	r20, 0x7000
	li	r25, 99
	li	r30, 0
	li	r31, 0
	li	r4, 0
	mtdec	r25
	li	r3, 0
	ori	r3, r3, 0x8000		# MSR[EE]
	mtmsr	r3
loop:
	addi	r4, r4, 1
	b	loop
