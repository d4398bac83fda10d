# Front-end test game: keeps its own records in the backup RAM, which the
# front end saves as NVRAM at exit and loads at the next start.
#
# Backup RAM (0xF00C0000):
#   0x00  0x564C4D52 once the records were set up
#   0x04  starts: incremented once per run, at reset
#   0x08  vertical blanks seen, over all runs
	.text
	.globl _start
_start:
	.org	0x100
	b	main

	.org	0x500
external:
	lis	r20, 0xF010
	lbz	r21, 0x18(r20)		# pending bits
	andi.	r22, r21, 0x02
	beq	1f
	lis	r4, 0xF00C
	lwz	r5, 8(r4)
	addi	r5, r5, 1
	stw	r5, 8(r4)
1:	stb	r21, 0x18(r20)		# acknowledge what was pending
	rfi

	.org	0x1000
main:
	lis	r4, 0xF00C
	lwz	r5, 0(r4)
	lis	r6, 0x564C
	ori	r6, r6, 0x4D52
	cmpw	r5, r6
	beq	2f
	stw	r6, 0(r4)
	li	r7, 0
	stw	r7, 4(r4)
	stw	r7, 8(r4)
2:	lwz	r7, 4(r4)
	addi	r7, r7, 1
	stw	r7, 4(r4)
	lis	r9, 0xF010
	li	r5, 0x02
	stb	r5, 0x14(r9)		# vertical blank only
	mfmsr	r8
	ori	r8, r8, 0x8000		# MSR[EE]
	mtmsr	r8
loop:
	lwz	r3, 0x1000(0)
	addi	r3, r3, 1
	stw	r3, 0x1000(0)
	b	loop
