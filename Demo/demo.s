# Velmorante demo game: the PowerPC program, linked at 0xFFF00000 (the top
# megabyte of the fixed CROM, where the processor starts at 0xFFF00100).
#
# What it shows:
#   - tile generator: layer 0 (in front of the 3D picture) carries the title
#     and the status lines, layer 2 (behind it) a pattern that scrolls
#     diagonally, one pixel a frame across and half a pixel down;
#   - Real3D: a lit, textured cube that flies in from the distance, spinning,
#     and comes to rest in the middle of the picture (frame 256);
#   - inputs: a coin adds a credit, Start spends one and begins a play, in
#     which the joystick moves the spinning cube; the status lines follow;
#   - sound: the sound program plays its tune at reset, and again on every
#     Start (command byte 0x01);
#   - NVRAM: the number of plays is kept in the backup RAM.
#
# The graphics devices take their words byte-reversed (stwbrx), so that the
# Real3D and the tile generator see the values written here.

	.equ	RAM_VBLANKS, 0x1000	# vertical blanks taken
	.equ	RAM_SEEN, 0x1004	# vertical blanks handled by the main loop
	.equ	RAM_T, 0x1008		# frames since the start
	.equ	RAM_MODE, 0x100C	# 0 attract, 1 play
	.equ	RAM_CREDITS, 0x1010
	.equ	RAM_PREV, 0x1014	# inputs of the previous frame (active high)
	.equ	RAM_ANGLE, 0x1018	# spin, 0-255
	.equ	RAM_DEPTH, 0x1020	# cube position (floats): forward,
	.equ	RAM_POSY, 0x1024	#   right,
	.equ	RAM_POSZ, 0x1028	#   down,
	.equ	RAM_FLY, 0x102C		#   frames of the fly-in left (float)
	.equ	RAM_MATRIX, 0x1040	# the cube's matrix, 12 floats
	.equ	RAM_NUMBER, 0x1080	# text of a number
	.equ	SHADOW, 0x20000		# copy of layer 0's name table (64 x 64 halfwords)

	.equ	BACKUP, 0xF00C0000	# backup RAM: +0 magic, +4 plays
	.equ	MAGIC, 0x44454D4F	# "DEMO"
	.equ	INPUTS, 0xF0040000
	.equ	CONTROL, 0xF0100000
	.equ	SOUND, 0xF0080000
	.equ	TILE_VRAM, 0xF1000000
	.equ	TILE_PALETTE, 0xF1100000
	.equ	TILE_REGS, 0xF1180000
	.equ	NAME_TABLE0, TILE_VRAM + 0xF8000
	.equ	NAME_TABLE2, TILE_VRAM + 0xFC000
	.equ	LINE_MASKS, TILE_VRAM + 0xF7000
	.equ	CULLING_HIGH, 0x8E000000
	.equ	POLYGON_RAM, 0x98000000
	.equ	TEXTURE_FIFO, 0x94000000
	.equ	TEXTURE_FLUSH, 0x88000000

	# Scene in culling RAM (word addresses 0x800000 on) and polygon RAM.
	.equ	VIEWPORT, CULLING_HIGH + 0x000 * 4
	.equ	MATRICES, CULLING_HIGH + 0x100 * 4
	.equ	NODE, CULLING_HIGH + 0x200 * 4
	.equ	MODEL_WORD, 0x100
	.equ	MODEL, POLYGON_RAM + MODEL_WORD * 4

	.equ	TITLE_ATTR, 0x4000	# name-table bit 14: the title's colours
	.equ	REST_ANGLE, 24		# the cube's spin at rest

	# The texture's colours (T1RGB5) and its FIFO packet: length word,
	# header, 512 + 128 words of levels 0 and 1, 43 of levels 2 to 5.
	.equ	TEXEL_A, 0x7FFF		# white
	.equ	TEXEL_B, 0x7D00		# red
	.equ	TEXEL_MEAN, 0x7E90
	.equ	TEXTURE_WORDS, 2 + 512 + 128 + 43
	.equ	TEXTURE_LENGTH, TEXTURE_WORDS * 8 - 4

	.macro	li32 reg, value
	lis	\reg, (\value)@h
	ori	\reg, \reg, (\value)@l
	.endm

	.macro	la32 reg, symbol
	lis	\reg, \symbol@ha
	addi	\reg, \reg, \symbol@l
	.endm

	.text
	.globl	_start
_start:
	.org	0x100
	b	main

	.org	0x500
# External interrupt: counts vertical blanks and acknowledges what is pending.
external:
	mfcr	r23
	lis	r20, CONTROL@h
	lbz	r21, 0x18(r20)
	andi.	r22, r21, 0x02
	beq	1f
	lwz	r22, RAM_VBLANKS(0)
	addi	r22, r22, 1
	stw	r22, RAM_VBLANKS(0)
1:	stb	r21, 0x18(r20)
	mtcrf	0xFF, r23
	rfi

	.org	0x1000
main:
	li32	r1, 0x7F0000
	mfmsr	r3
	ori	r3, r3, 0x2000		# floating point on
	mtmsr	r3
	isync
	li	r3, 0
	lis	r4, INPUTS@h
	stb	r3, 0(r4)		# output latch 0: port 1 shows coins and starts
	li	r3, 0x200
	li	r4, 0
	mtctr	r3
	li	r5, 0x1000
clear_ram:				# the variables
	stw	r4, 0(r5)
	addi	r5, r5, 4
	bdnz	clear_ram

	bl	nvram_setup
	bl	tiles_setup
	bl	texture_upload
	bl	scene_setup

	la32	r31, constants
	lfs	f1, C_FLY_FRAMES(r31)
	stfs	f1, RAM_FLY(0)
	lfs	f1, C_START_DEPTH(r31)
	stfs	f1, RAM_DEPTH(0)
	lfs	f1, C_REST_Z(r31)
	stfs	f1, RAM_POSZ(0)
	li	r3, 0
	stw	r3, RAM_POSY(0)

	lis	r9, CONTROL@h
	li	r5, 0x02
	stb	r5, 0x14(r9)		# vertical blank interrupt only
	mfmsr	r8
	ori	r8, r8, 0x8000		# external interrupts on
	mtmsr	r8

frame_loop:
	lwz	r3, RAM_VBLANKS(0)
	lwz	r4, RAM_SEEN(0)
	cmpw	r3, r4
	beq	frame_loop
	stw	r3, RAM_SEEN(0)
	bl	read_inputs
	bl	move_cube
	bl	write_matrix
	bl	scroll_background
	bl	draw_status
	lwz	r3, RAM_T(0)
	addi	r3, r3, 1
	stw	r3, RAM_T(0)
	b	frame_loop

# ---------------------------------------------------------------------------
# NVRAM: the backup RAM keeps a magic word and the number of plays.
nvram_setup:
	lis	r4, BACKUP@h
	lwz	r5, 0(r4)
	li32	r6, MAGIC
	cmpw	r5, r6
	beqlr
	stw	r6, 0(r4)
	li	r7, 0
	stw	r7, 4(r4)
	blr

# ---------------------------------------------------------------------------
# Inputs: a coin adds a credit (at most 9); Start with a credit begins a play
# and restarts the tune.
read_inputs:
	lis	r4, INPUTS@h
	lbz	r5, 0x04(r4)		# port 1: coins, starts (active low)
	lbz	r6, 0x08(r4)		# port 2: joystick
	not	r5, r5
	not	r6, r6
	andi.	r5, r5, 0xFF
	andi.	r6, r6, 0xFF
	slwi	r6, r6, 8
	or	r5, r5, r6		# inputs, active high
	lwz	r7, RAM_PREV(0)
	stw	r5, RAM_PREV(0)
	andc	r7, r5, r7		# newly pressed
	andi.	r8, r7, 0x01		# Coin1
	beq	1f
	lwz	r9, RAM_CREDITS(0)
	cmpwi	r9, 9
	bge	1f
	addi	r9, r9, 1
	stw	r9, RAM_CREDITS(0)
1:	andi.	r8, r7, 0x10		# Start1
	beq	2f
	lwz	r9, RAM_CREDITS(0)
	cmpwi	r9, 0
	beq	2f
	addi	r9, r9, -1
	stw	r9, RAM_CREDITS(0)
	li	r9, 1
	stw	r9, RAM_MODE(0)
	lis	r4, BACKUP@h
	lwz	r9, 4(r4)
	addi	r9, r9, 1
	stw	r9, 4(r4)
	lis	r4, SOUND@h
	li	r9, 0x01
	stb	r9, 0(r4)		# the sound program replays its tune
2:	blr

# ---------------------------------------------------------------------------
# The cube's motion: 256 frames of fly-in, weaving and spinning down to its
# resting angle, then at rest. In a play it spins and the joystick moves it.
move_cube:
	mflr	r30
	la32	r31, constants
	# the fly-in: a quarter of a unit nearer every frame
	lfs	f1, RAM_FLY(0)
	lfs	f0, C_ZERO(r31)
	fcmpu	cr0, f1, f0
	ble	1f
	lfs	f2, C_ONE(r31)
	fsubs	f1, f1, f2
	stfs	f1, RAM_FLY(0)
	lfs	f3, RAM_DEPTH(0)
	lfs	f4, C_FLY_STEP(r31)
	fsubs	f3, f3, f4
	stfs	f3, RAM_DEPTH(0)
1:	lwz	r3, RAM_MODE(0)
	cmpwi	r3, 0
	bne	play_motion
	fcmpu	cr0, f1, f0
	ble	2f			# at rest
	# weave sideways, less and less: sin(2 t) x frames left / 64
	lwz	r3, RAM_T(0)
	slwi	r3, r3, 1
	andi.	r3, r3, 0xFF
	slwi	r3, r3, 2
	la32	r4, sine
	lfsx	f5, r4, r3
	fmuls	f5, f5, f1
	lfs	f6, C_WEAVE(r31)
	fmuls	f5, f5, f6
	stfs	f5, RAM_POSY(0)
	# spin down to the resting angle: REST + 2 x frames left
	fctiwz	f7, f1
	stfd	f7, RAM_NUMBER(0)
	lwz	r5, RAM_NUMBER+4(0)
	slwi	r5, r5, 1
	addi	r5, r5, REST_ANGLE
	andi.	r5, r5, 0xFF
	stw	r5, RAM_ANGLE(0)
	blr
2:	li	r5, REST_ANGLE
	stw	r5, RAM_ANGLE(0)
	stfs	f0, RAM_POSY(0)
	mtlr	r30
	blr

play_motion:
	lwz	r5, RAM_ANGLE(0)
	addi	r5, r5, 2
	andi.	r5, r5, 0xFF
	stw	r5, RAM_ANGLE(0)
	lwz	r6, RAM_PREV(0)
	lfs	f8, C_MOVE(r31)
	lfs	f1, RAM_POSY(0)
	li	r11, 0x4000		# JoyRight
	li32	r12, 0x8000		# JoyLeft
	lfs	f9, C_LIMIT_Y(r31)
	bl	move_axis
	stfs	f1, RAM_POSY(0)
	lfs	f1, RAM_POSZ(0)
	li	r11, 0x1000		# JoyDown
	li	r12, 0x2000		# JoyUp
	lfs	f9, C_LIMIT_Z(r31)
	bl	move_axis
	stfs	f1, RAM_POSZ(0)
	mtlr	r30
	blr

# f1 moves by f8 up while input bit r11 of r6 is on and down while bit r12
# is, and stays within -f9 to f9 (leaf).
move_axis:
	and.	r7, r6, r11
	beq	1f
	fadds	f1, f1, f8
1:	and.	r7, r6, r12
	beq	2f
	fsubs	f1, f1, f8
2:	fcmpu	cr0, f1, f9
	ble	3f
	fmr	f1, f9
3:	fneg	f10, f9
	fcmpu	cr0, f1, f10
	bge	4f
	fmr	f1, f10
4:	blr

# ---------------------------------------------------------------------------
# Matrix 1 of the viewport's table: the cube's place and spin in the frame
# of the camera matrix (x right, y up, z towards the eye): the spin about
# its vertical axis, tilted towards the eye, then the position.
#   rows: (c, 0, s), (st s, ct, -st c), (-ct s, st, ct c)
write_matrix:
	la32	r31, constants
	la32	r4, sine
	lwz	r5, RAM_ANGLE(0)
	slwi	r6, r5, 2
	lfsx	f1, r4, r6		# s
	addi	r6, r5, 64
	andi.	r6, r6, 0xFF
	slwi	r6, r6, 2
	lfsx	f2, r4, r6		# c
	lfs	f3, C_TILT_COS(r31)
	lfs	f4, C_TILT_SIN(r31)
	lfs	f0, C_ZERO(r31)
	li	r7, RAM_MATRIX
	lfs	f5, RAM_POSY(0)
	stfs	f5, 0(r7)		# right
	lfs	f5, RAM_POSZ(0)
	fneg	f5, f5
	stfs	f5, 4(r7)		# up
	lfs	f5, RAM_DEPTH(0)
	fneg	f5, f5
	stfs	f5, 8(r7)		# towards the eye
	stfs	f2, 12(r7)
	stfs	f0, 16(r7)
	stfs	f1, 20(r7)
	fmuls	f5, f4, f1
	stfs	f5, 24(r7)
	stfs	f3, 28(r7)
	fmuls	f5, f4, f2
	fneg	f5, f5
	stfs	f5, 32(r7)
	fmuls	f5, f3, f1
	fneg	f5, f5
	stfs	f5, 36(r7)
	stfs	f4, 40(r7)
	fmuls	f5, f3, f2
	stfs	f5, 44(r7)
	li32	r8, MATRICES + 12 * 4
	li	r9, 12
	mtctr	r9
1:	lwz	r10, 0(r7)
	stwbrx	r10, 0, r8
	addi	r7, r7, 4
	addi	r8, r8, 4
	bdnz	1b
	blr

# ---------------------------------------------------------------------------
# Layer 2 scrolls one pixel across and half a pixel down every frame.
scroll_background:
	lwz	r3, RAM_T(0)
	andi.	r4, r3, 0x1FF		# horizontal
	srwi	r5, r3, 1
	andi.	r5, r5, 0x1FF		# vertical
	slwi	r5, r5, 16
	or	r4, r4, r5
	oris	r4, r4, 0x8000		# enabled
	li32	r6, TILE_REGS + 0x68
	stwbrx	r4, 0, r6
	blr

# ---------------------------------------------------------------------------
# Status lines: what to do next, the credits and the plays.
draw_status:
	mflr	r29
	lwz	r3, RAM_MODE(0)
	cmpwi	r3, 0
	la32	r5, text_play
	bne	1f
	lwz	r3, RAM_CREDITS(0)
	cmpwi	r3, 0
	la32	r5, text_insert
	beq	1f
	la32	r5, text_start
1:	li	r3, 40
	li	r4, 19
	li	r6, 0
	bl	print
	li	r3, 43
	li	r4, 19
	la32	r5, text_counts
	li	r6, 0
	bl	print
	# "CREDITS n"
	lwz	r3, RAM_CREDITS(0)
	li	r4, 1
	bl	format_number
	li	r3, 43
	li	r4, 27
	li	r6, 0
	li	r5, RAM_NUMBER
	bl	print
	# "PLAYS nnnn"
	lis	r4, BACKUP@h
	lwz	r3, 4(r4)
	li	r4, 4
	bl	format_number
	li	r3, 43
	li	r4, 39
	li	r6, 0
	li	r5, RAM_NUMBER
	bl	print
	li	r3, 40
	bl	flush_row
	li	r3, 43
	bl	flush_row
	mtlr	r29
	blr

# RAM_NUMBER := the r4 last decimal digits of r3, then a NUL (leaf).
format_number:
	li	r5, RAM_NUMBER
	add	r5, r5, r4
	li	r6, 0
	stb	r6, 0(r5)
	li	r7, 10
1:	divwu	r8, r3, r7
	mullw	r9, r8, r7
	subf	r9, r9, r3
	addi	r9, r9, '0'
	stbu	r9, -1(r5)
	mr	r3, r8
	addi	r4, r4, -1
	cmpwi	r4, 0
	bne	1b
	blr

# Writes the NUL-ended text at r5 into layer 0's shadow name table at row r3,
# column r4, with the name-table attribute bits r6 (leaf).
print:
	slwi	r7, r3, 6
	add	r7, r7, r4
	slwi	r7, r7, 1
	addis	r7, r7, SHADOW@h
1:	lbz	r8, 0(r5)
	cmpwi	r8, 0
	beqlr
	addi	r8, r8, -0x20
	or	r8, r8, r6
	sth	r8, 0(r7)
	addi	r5, r5, 1
	addi	r7, r7, 2
	b	1b

# Copies row r3 of the shadow name table to layer 0's name table (leaf).
flush_row:
	slwi	r7, r3, 7		# 128 bytes a row
	addis	r8, r7, SHADOW@h
	li32	r9, NAME_TABLE0
	add	r9, r9, r7
	li	r10, 32
	mtctr	r10
1:	lwz	r10, 0(r8)
	stwbrx	r10, 0, r9
	addi	r8, r8, 4
	addi	r9, r9, 4
	bdnz	1b
	blr

# ---------------------------------------------------------------------------
# Tile generator: the palette, the glyph and pattern tiles, both name tables,
# the line masks and the layer registers.
tiles_setup:
	mflr	r28
	# Palette: entry i takes colour (i & 15) of the plain set, or of the
	# title set when bit 14 is set.
	li32	r4, TILE_PALETTE
	la32	r5, colours
	li	r6, 0
	lis	r7, 1
	srwi	r7, r7, 1		# 0x8000 entries
	mtctr	r7
1:	andi.	r8, r6, 15
	srwi	r9, r6, 10
	andi.	r9, r9, 16
	or	r8, r8, r9
	slwi	r8, r8, 1
	lhzx	r10, r5, r8
	stwbrx	r10, 0, r4
	addi	r4, r4, 4
	addi	r6, r6, 1
	bdnz	1b
	# Glyph tiles 0-63 (characters 0x20-0x5F) at VRAM 64 x entry, 8 words
	# each; pattern tiles of entries 64 and 65 after them.
	la32	r5, font
	li32	r4, TILE_VRAM
	li	r6, 66
2:	li	r7, 8
	mtctr	r7
3:	lwz	r8, 0(r5)
	stwbrx	r8, 0, r4
	addi	r5, r5, 4
	addi	r4, r4, 4
	bdnz	3b
	addi	r4, r4, 32		# the odd tile of the pair stays unused
	addi	r6, r6, -1
	cmpwi	r6, 0
	bne	2b
	# Layer 0: blank, then the title lines.
	lis	r4, SHADOW@h
	li	r5, 0
	li	r6, 2048
	mtctr	r6
4:	stw	r5, 0(r4)
	addi	r4, r4, 4
	bdnz	4b
	li	r3, 3
	li	r4, 23
	la32	r5, text_title
	li	r6, TITLE_ATTR
	bl	print
	li	r3, 5
	li	r4, 20
	la32	r5, text_subtitle
	li	r6, 0
	bl	print
	li	r3, 46
	li	r4, 13
	la32	r5, text_keys
	li	r6, 0
	bl	print
	li	r26, 0
5:	mr	r3, r26
	bl	flush_row
	addi	r26, r26, 1
	cmpwi	r26, 64
	bne	5b
	# Layer 2: blocks of 4 x 4 striped tiles (64) and plain tiles (65).
	li32	r4, NAME_TABLE2
	li	r6, 0			# row
6:	li	r7, 0			# column pair
7:	srwi	r8, r6, 2
	srwi	r9, r7, 1
	xor	r8, r8, r9
	andi.	r8, r8, 1
	addi	r8, r8, 64
	slwi	r9, r8, 16
	or	r8, r8, r9
	stwbrx	r8, 0, r4
	addi	r4, r4, 4
	addi	r7, r7, 1
	cmpwi	r7, 32
	bne	7b
	addi	r6, r6, 1
	cmpwi	r6, 64
	bne	6b
	# Line masks: layers 0 and 2 everywhere (layers 1 and 3 nowhere).
	li32	r4, LINE_MASKS
	li	r5, -1
	li	r6, 384
	mtctr	r6
8:	stwbrx	r5, 0, r4
	addi	r4, r4, 4
	bdnz	8b
	# Layer 0 in front of the 3D picture, layers 0 and 2 of 4-bit tiles.
	li32	r4, TILE_REGS
	li	r5, 0x5100
	li	r6, 0x20
	stwbrx	r5, r4, r6
	li	r5, 0
	li	r6, 0x40
	stwbrx	r5, r4, r6		# colour offsets 0
	li	r6, 0x44
	stwbrx	r5, r4, r6
	lis	r5, 0x8000
	li	r6, 0x60
	stwbrx	r5, r4, r6		# layer 0 on, not scrolled
	li	r6, 0x68
	stwbrx	r5, r4, r6		# layer 2 on
	li	r5, 0
	li	r6, 0x64
	stwbrx	r5, r4, r6		# layers 1 and 3 off
	li	r6, 0x6C
	stwbrx	r5, r4, r6
	mtlr	r28
	blr

# ---------------------------------------------------------------------------
# Texture: a 32 x 32 checkerboard of 8 x 8 squares at (0, 0) of the sheet,
# 16-bit texels (T1RGB5), with its mipmaps, through the texture FIFO. Each
# 8 x 8 tile of the data is one colour, so the order of texels inside a tile
# does not matter.
texture_upload:
	mflr	r28
	li32	r4, TEXTURE_FIFO
	li	r3, TEXTURE_LENGTH
	stwbrx	r3, 0, r4
	lis	r3, 0x0080		# 16-bit, level 0 and mipmaps, 32 x 32
	stwbrx	r3, 0, r4
	# level 0: 4 x 4 tiles; level 1: 2 x 2 tiles
	li	r12, 4
	bl	checker_tiles
	li	r12, 2
	bl	checker_tiles
	# levels 2 to 5: the mean colour (32 + 8 + 2 + 1 words)
	li32	r3, (TEXEL_MEAN << 16) | TEXEL_MEAN
	li	r5, 43
	mtctr	r5
1:	stwbrx	r3, 0, r4
	bdnz	1b
	li32	r4, TEXTURE_FLUSH
	li	r3, 0
	stw	r3, 0(r4)
	mtlr	r28
	blr

# r12 x r12 tiles of 32 words, the colours alternating (leaf; r4 = FIFO).
checker_tiles:
	li	r6, 0			# tile row
1:	li	r7, 0			# tile column
2:	xor	r8, r6, r7
	andi.	r8, r8, 1
	li32	r3, (TEXEL_A << 16) | TEXEL_A
	beq	3f
	li32	r3, (TEXEL_B << 16) | TEXEL_B
3:	li	r9, 32
	mtctr	r9
4:	stwbrx	r3, 0, r4
	bdnz	4b
	addi	r7, r7, 1
	cmpw	r7, r12
	bne	2b
	addi	r6, r6, 1
	cmpw	r6, r12
	bne	1b
	blr


# ---------------------------------------------------------------------------
# The scene: viewport, matrix table, the cube's node and its model.
scene_setup:
	mflr	r27
	la32	r5, viewport_data
	li32	r4, VIEWPORT
	li	r6, 64
	bl	copy_reversed
	la32	r5, camera_matrix
	li32	r4, MATRICES
	li	r6, 24			# matrix 0, and matrix 1 until the first frame
	bl	copy_reversed
	la32	r5, node_data
	li32	r4, NODE
	li	r6, 10
	bl	copy_reversed
	la32	r5, cube_model
	li32	r4, MODEL
	li	r6, (cube_model_end - cube_model) / 4
	bl	copy_reversed
	mtlr	r27
	blr

# Copies r6 words from r5 to the device at r4, each byte-reversed (leaf).
copy_reversed:
	mtctr	r6
1:	lwz	r7, 0(r5)
	stwbrx	r7, 0, r4
	addi	r5, r5, 4
	addi	r4, r4, 4
	bdnz	1b
	blr

# ---------------------------------------------------------------------------
# Data.
	.balign	4
constants:
	.equ	C_ZERO, 0
	.float	0.0
	.equ	C_ONE, 4
	.float	1.0
	.equ	C_FLY_FRAMES, 8
	.float	256.0
	.equ	C_FLY_STEP, 12
	.float	0.25
	.equ	C_START_DEPTH, 16
	.float	71.0			# 256 steps of 0.25 to rest at 7
	.equ	C_REST_Z, 20
	.float	0.2
	.equ	C_WEAVE, 24
	.float	0.015625
	.equ	C_TILT_COS, 28
	.float	0.9063078		# 25 degrees
	.equ	C_TILT_SIN, 32
	.float	0.4226183
	.equ	C_MOVE, 36
	.float	0.08
	.equ	C_LIMIT_Y, 40
	.float	3.0
	.equ	C_LIMIT_Z, 44
	.float	1.8

# The palette's 16 colours of each set (bit 15: transparent, red bits 10-14,
# green 5-9, blue 0-4): 0 transparent, 1 the text (white; green for the
# title), 2 and 3 the background's dark and light slate.
colours:
	.short	0x8000, 0x7FFF, 0x14A5, 0x2529, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
	.short	0x8000, 0x2BEA, 0x14A5, 0x2529, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

text_title:	.asciz	"VELMORANTE  DEMO"
text_subtitle:	.asciz	"TILES - REAL3D - SCSP"
text_keys:	.asciz	"5 COIN   1 START   ARROWS MOVE"
text_insert:	.asciz	"       INSERT COIN      "
text_start:	.asciz	"       PRESS START      "
text_play:	.asciz	"  PLAYER 1 - JOYSTICK   "
text_counts:	.asciz	"CREDITS     PLAYS"
	.balign	4

	.macro	glyphrow b
	.long	((((\b) >> 7) & 1) << 28) | ((((\b) >> 6) & 1) << 24) | ((((\b) >> 5) & 1) << 20) | ((((\b) >> 4) & 1) << 16) | ((((\b) >> 3) & 1) << 12) | ((((\b) >> 2) & 1) << 8) | ((((\b) >> 1) & 1) << 4) | ((\b) & 1)
	.endm
	.macro	glyph r0, r1, r2, r3, r4, r5, r6, r7
	glyphrow \r0
	glyphrow \r1
	glyphrow \r2
	glyphrow \r3
	glyphrow \r4
	glyphrow \r5
	glyphrow \r6
	glyphrow \r7
	.endm

# 4-bit tiles: the glyphs in colour 1, then the background's two patterns.
font:
	.include "font.inc"
	.long	0x22223333, 0x22233332, 0x22333322, 0x23333222
	.long	0x33332222, 0x33322223, 0x33222233, 0x32222333
	.long	0x22222222, 0x22222222, 0x22222222, 0x22222222
	.long	0x22222222, 0x22222222, 0x22222222, 0x22222222

# Viewport: the whole 496 x 384 picture, 60 degrees tall, sun from the upper
# left behind the eye, some ambient light, no fog.
viewport_data:
	.long	0			# priority 0
	.long	0x01000000		# no next viewport
	.long	0x00800200		# the cube's node
	.long	0
	.float	-0.5773503, -0.5773503, -0.5773503	# towards the sun
	.float	0.8			# sun intensity
	.float	0.6713, 0.8660254	# projection scales (tan 30 degrees tall)
	.float	0.5, 0.5		# projection centres
	.long	0, 0
	.float	0.5			# sine of the upper half-angle
	.long	0, 0, 0
	.float	0.5			# sine of the lower half-angle
	.long	0
	.long	(1536 << 16) | 1984	# 496 x 384 in 14.2
	.long	0
	.long	0x00800100		# matrix table
	.long	0, 0, 0
	.long	0			# left 0, top 0
	.long	0
	.long	0, 0, 0
	.float	0.0			# spotlight extent
	.long	0
	.float	1.0			# spotlight start reciprocal
	.long	0
	.float	0.0			# fog density
	.long	0x4000			# ambient 0x40
	.long	0
	.fill	26, 4, 0

# Matrix 0, the camera: from x right, y up, z towards the eye to the
# Real3D's x forward, y right, z down. Matrix 1 until the first frame.
camera_matrix:
	.float	0, 0, 0, 0, 0, -1, 1, 0, 0, 0, -1, 0
	.float	0, -0.2, -71, 1, 0, 0, 0, 1, 0, 0, 0, 1

node_data:
	.long	0x03			# visible, transform by matrix
	.float	0.0			# no model scale
	.long	0
	.long	1			# matrix 1
	.float	0, 0, 0
	.long	0x01000000 | MODEL_WORD	# the model
	.long	0x01000000		# no sibling
	.long	0x7FFF			# no size test

# The cube: six textured quads of side 2 (vertex unit 1/2048), flat shaded,
# double-sided, white; texture coordinates in eighths of a texel.
	.equ	S, 2048
	.equ	T, 256
	.macro	face nx, ny, nz, last
	.long	0x40
	.long	((((\nx) * 0x400000) & 0xFFFFFF) << 8) | 0x12 | ((\last) * 4)
	.long	((((\ny) * 0x400000) & 0xFFFFFF) << 8)
	.long	((((\nz) * 0x400000) & 0xFFFFFF) << 8)
	.long	0xFFFFFF00, 0, 0x00800400
	.endm
	.macro	vtx x, y, z, u, v
	.long	(((\x) & 0xFFFFFF) << 8), (((\y) & 0xFFFFFF) << 8), (((\z) & 0xFFFFFF) << 8), ((\u) << 16) | (\v)
	.endm
cube_model:
	face	-1, 0, 0, 0		# front
	vtx	-S, -S, -S, 0, 0
	vtx	-S, S, -S, T, 0
	vtx	-S, S, S, T, T
	vtx	-S, -S, S, 0, T
	face	1, 0, 0, 0		# back
	vtx	S, S, -S, 0, 0
	vtx	S, -S, -S, T, 0
	vtx	S, -S, S, T, T
	vtx	S, S, S, 0, T
	face	0, 1, 0, 0		# right
	vtx	-S, S, -S, 0, 0
	vtx	S, S, -S, T, 0
	vtx	S, S, S, T, T
	vtx	-S, S, S, 0, T
	face	0, -1, 0, 0		# left
	vtx	S, -S, -S, 0, 0
	vtx	-S, -S, -S, T, 0
	vtx	-S, -S, S, T, T
	vtx	S, -S, S, 0, T
	face	0, 0, -1, 0		# top
	vtx	S, -S, -S, 0, 0
	vtx	S, S, -S, T, 0
	vtx	-S, S, -S, T, T
	vtx	-S, -S, -S, 0, T
	face	0, 0, 1, 1		# bottom
	vtx	-S, -S, S, 0, 0
	vtx	-S, S, S, T, 0
	vtx	S, S, S, T, T
	vtx	S, -S, S, 0, T
cube_model_end:

	.balign	4
sine:					# sin(2 pi i / 256)
	.include "sine.inc"

	.org	0xFFFFC
	.long	0			# the image fills the CROM's top megabyte
