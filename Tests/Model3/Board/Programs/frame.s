# Board test program: counts the interrupts of each frame.
#
# Set-up read from the backup RAM (which survives a reset):
#   0xF00C0000  interrupt enable mask
#   0xF00C0004  sound control byte
#   0xF00C0008  flags: bit 0 set = never acknowledge the vertical blank
# Results in RAM:
#   0x1000  main-loop iterations
#   0x1004  interrupts taken
#   0x1008  interrupts with the vertical-blank bit (0x02) pending
#   0x100C  interrupts with the sound-port bit (0x40) pending
#   0x1010  interrupts with an end-of-blank bit (0x0D) pending
#   0x1014  pending bits at the last interrupt
	.text
	.globl _start
_start:
	.org	0x100
	b	main

	.org	0x500
external:
	lis	r20, 0xF010
	lbz	r21, 0x18(r20)		# pending bits
	lwz	r24, 0x1004(0)
	addi	r24, r24, 1
	stw	r24, 0x1004(0)
	stw	r21, 0x1014(0)
	andi.	r23, r21, 0x02
	beq	1f
	lwz	r24, 0x1008(0)
	addi	r24, r24, 1
	stw	r24, 0x1008(0)
1:	andi.	r23, r21, 0x40
	beq	2f
	lwz	r24, 0x100C(0)
	addi	r24, r24, 1
	stw	r24, 0x100C(0)
2:	andi.	r23, r21, 0x0D
	beq	3f
	lwz	r24, 0x1010(0)
	addi	r24, r24, 1
	stw	r24, 0x1010(0)
3:	and	r21, r21, r28		# the bits this program acknowledges
	stb	r21, 0x18(r20)
	rfi

	.org	0x1000
main:
	lis	r4, 0xF00C
	lwz	r5, 0(r4)
	lwz	r6, 4(r4)
	lwz	r7, 8(r4)
	li	r28, 0xFF
	andi.	r8, r7, 1
	beq	4f
	li	r28, 0xFD
4:	lis	r9, 0xF010
	stb	r5, 0x14(r9)		# enable mask
	lis	r9, 0xF008
	stb	r6, 4(r9)		# sound control
	mfmsr	r8
	ori	r8, r8, 0x8000		# MSR[EE]
	mtmsr	r8
loop:
	lwz	r3, 0x1000(0)
	addi	r3, r3, 1
	stw	r3, 0x1000(0)
	b	loop
