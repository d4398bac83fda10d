# Integer workout: copies a table, checksums it, runs a recursive function,
# moves a string and makes system calls. Results: r3 checksum, r4 fib(15),
# r5 a word of the moved string, r29 system calls taken. Ends in a branch
# to itself.
	.text
	.globl _start
_start:
	b	main

	.org	0xC00
syscall:
	addi	r29, r29, 1
	rfi

	.org	0x1000
main:
	lis	r1, 0x000F		# stack at 0xF0000
	li	r29, 0
	# copy 64 words from 0x8000 to 0x9000
	li	r10, 0x7FFC
	li	r11, 0
	ori	r11, r11, 0x8FFC
	li	r0, 64
	mtctr	r0
copy:
	lwzu	r12, 4(r10)
	stwu	r12, 4(r11)
	bdnz	copy
	sc
	# checksum the copy: sum = rotl(sum, 5) ^ word, then sum = sum * 31 + (word >> 3)
	li	r3, 0
	li	r10, 0
	ori	r10, r10, 0x8FFC
	li	r0, 64
	mtctr	r0
sum:
	lwzu	r12, 4(r10)
	rotlwi	r3, r3, 5
	xor	r3, r3, r12
	mulli	r3, r3, 31
	srwi	r13, r12, 3
	add	r3, r3, r13
	bdnz	sum
	mr	r21, r3
	sc
	# fib(15) recursively
	li	r3, 15
	bl	fib
	mr	r4, r3
	mr	r3, r21
	# move 13 bytes with the string instructions, 0x8000 -> 0xA000
	li	r6, 0
	ori	r6, r6, 0x8000
	lswi	r24, r6, 13
	li	r7, 0
	ori	r7, r7, 0xA000
	stswi	r24, r7, 13
	lwz	r5, 12(r7)		# byte 12 and three bytes never written
	sc
	b	.

# fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2)
fib:
	cmpwi	r3, 2
	bltlr
	mflr	r0
	stwu	r1, -16(r1)
	stw	r0, 20(r1)
	stw	r31, 12(r1)
	stw	r30, 8(r1)
	mr	r31, r3
	addi	r3, r3, -1
	bl	fib
	mr	r30, r3
	addi	r3, r31, -2
	bl	fib
	add	r3, r3, r30
	lwz	r30, 8(r1)
	lwz	r31, 12(r1)
	lwz	r0, 20(r1)
	addi	r1, r1, 16
	mtlr	r0
	blr
