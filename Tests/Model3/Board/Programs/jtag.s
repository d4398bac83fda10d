# Board test program: writes the JTAG lines from a table, over and over.
#
# Set-up read from the backup RAM (which survives a reset):
#   0xF00C0000  number of writes n
#   0xF00C0004  n words, each a byte for the JTAG register 0xF010000C
#               (bit 6 TCK, bit 5 TDI, bit 2 TMS)
# Results in RAM:
#   0x1000  writes made in all
	.text
	.globl _start
_start:
	.org	0x100
	b	main

	.org	0x1000
main:
	lis	r4, 0xF00C
	lwz	r5, 0(r4)		# n
	lis	r7, 0xF010
	li	r10, 0			# writes in all
again:
	addi	r6, r4, 4		# the table
	li	r8, 0
1:	cmpw	r8, r5
	bge	again
	lwz	r9, 0(r6)
	stb	r9, 0x0C(r7)
	addi	r6, r6, 4
	addi	r8, r8, 1
	addi	r10, r10, 1
	stw	r10, 0x1000(0)
	b	1b
