# Board test program: loads and stores through the memory map, each result
# stored at 0x2000 + 4 x n; 0x2FFC = 1 when done.
	.text
	.globl _start
_start:
	.org	0x100
	b	main

	.org	0x1000
main:
	li	r31, 0x2000

	# 0, 1: RAM by bytes and half-words
	lis	r3, 0x1122
	ori	r3, r3, 0x3344
	stw	r3, 0x100(0)
	lbz	r4, 0x100(0)
	stw	r4, 0(r31)
	lhz	r4, 0x102(0)
	stw	r4, 4(r31)

	# 2: first word of the fixed CROM
	lis	r5, 0xFF80
	lwz	r4, 0(r5)
	stw	r4, 8(r31)

	# 3: bank 1 of the banked CROM after a bank write of 0xFE
	lis	r5, 0xF010
	li	r6, 0xFE
	stb	r6, 8(r5)
	lis	r5, 0xFF00
	lwz	r4, 0(r5)
	stw	r4, 12(r31)

	# 4: the sound port's status register
	lis	r5, 0xF008
	lbz	r4, 4(r5)
	stw	r4, 16(r31)

	# 5: backup RAM written by words, read by a half-word
	lis	r5, 0xF00C
	lis	r3, 0xCAFE
	ori	r3, r3, 0xF00D
	stw	r3, 0x10(r5)
	lhz	r4, 0x12(r5)
	stw	r4, 20(r31)

	# 6: RTC register 0 by a word
	lis	r5, 0xF014
	lwz	r4, 0(r5)
	stw	r4, 24(r31)

	# 7: second RAM
	lis	r5, 0xF018
	lis	r3, 0x5A5A
	ori	r3, r3, 0xA5A5
	stw	r3, 0(r5)
	lwz	r4, 0(r5)
	stw	r4, 28(r31)

	# 8: PCI configuration: device 16, register 0 (the address is written
	# little-endian)
	lis	r5, 0xF080
	lis	r3, 0x0080
	ori	r3, r3, 0x0080
	stw	r3, 0xCF8(r5)
	lis	r5, 0xF0C0
	lwz	r4, 0xCFC(r5)
	stw	r4, 32(r31)

	# 9, 10, 11: tile generator VRAM by a word, then a byte and a half-word
	lis	r5, 0xF100
	lis	r3, 0xAABB
	ori	r3, r3, 0xCCDD
	stw	r3, 0(r5)
	lbz	r4, 0(r5)
	stw	r4, 36(r31)
	lhz	r4, 2(r5)
	stw	r4, 40(r31)
	lwz	r4, 0(r5)
	stw	r4, 44(r31)

	# 12, 13: interrupt enable mask by a byte and by a word
	lis	r5, 0xF010
	li	r6, 0x42
	stb	r6, 0x14(r5)
	lbz	r4, 0x14(r5)
	stw	r4, 48(r31)
	lwz	r4, 0x14(r5)
	stw	r4, 52(r31)

	# 14: an address nothing decodes
	lis	r5, 0x5000
	lwz	r4, 0(r5)
	stw	r4, 56(r31)

	# 15, 16: a double stored to RAM and read back as two words
	mfmsr	r8
	ori	r8, r8, 0x2000		# MSR[FP]
	mtmsr	r8
	lis	r3, 0x0123
	ori	r3, r3, 0x4567
	stw	r3, 0x200(0)
	lis	r3, 0x89AB
	ori	r3, r3, 0xCDEF
	stw	r3, 0x204(0)
	lfd	f1, 0x200(0)
	stfd	f1, 0x300(0)
	lwz	r4, 0x300(0)
	stw	r4, 60(r31)
	lwz	r4, 0x304(0)
	stw	r4, 64(r31)

	li	r3, 1
	stw	r3, 0xFFC(r31)
done:
	b	done
