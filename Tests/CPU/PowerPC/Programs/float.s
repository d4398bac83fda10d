# Floating-point workout over the 16 doubles at 0x8000: for each x, a Newton
# square root (three steps from x / 2 + 0.5) is stored at 0x9000, its single
# rounding at 0xA000, fctiwz of x * 10 at 0xB000 and max(x - 4, 0) by fsel
# at 0xC000; the sum of x * x by fmadd ends in f10. Ends in a branch to itself.
	.text
	.globl _start
_start:
	b	main

	.org	0x1000
main:
	li	r10, 0
	ori	r10, r10, 0x7FF8	# source - 8
	li	r11, 0
	ori	r11, r11, 0x8FF8	# roots - 8
	li	r12, 0
	ori	r12, r12, 0x9FFC	# singles - 4
	li	r13, 0
	ori	r13, r13, 0xB000	# integers
	li	r14, 0
	ori	r14, r14, 0xBFF8	# clamped - 8
	li	r15, 0
	ori	r15, r15, 0xD000	# constants
	lfd	f20, 0(r15)		# 0.5
	lfd	f21, 8(r15)		# 10.0
	lfd	f22, 16(r15)		# 4.0
	lfd	f23, 24(r15)		# 0.0
	fmr	f10, f23
	li	r0, 16
	mtctr	r0
	li	r16, 0
next:
	lfdu	f1, 8(r10)
	fmadd	f2, f1, f20, f20	# y = x * 0.5 + 0.5
	fdiv	f3, f1, f2		# three Newton steps: y = (y + x / y) * 0.5
	fadd	f3, f3, f2
	fmul	f2, f3, f20
	fdiv	f3, f1, f2
	fadd	f3, f3, f2
	fmul	f2, f3, f20
	fdiv	f3, f1, f2
	fadd	f3, f3, f2
	fmul	f2, f3, f20
	stfdu	f2, 8(r11)
	frsp	f4, f2
	stfsu	f4, 4(r12)
	fmul	f5, f1, f21
	fctiwz	f5, f5
	stfiwx	f5, r13, r16
	addi	r16, r16, 4
	fsub	f6, f1, f22
	fsel	f6, f6, f6, f23
	stfdu	f6, 8(r14)
	fmadd	f10, f1, f1, f10
	bdnz	next
	b	.
