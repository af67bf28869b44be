;; Start-up of the Z80 corpus programs: vectors, stack, initialised data, main.
	.module crt0
	.globl	_main
	.globl	_isr_tick
	.globl	_isr_nmi
	.globl	l__INITIALIZER
	.globl	s__INITIALIZER
	.globl	s__INITIALIZED

	.area	_HEADER (ABS)
	.org	0x0000
	di
	jp	start

	.org	0x0038			; IM 1 interrupt
	jp	_isr_tick

	.org	0x0066			; NMI
	jp	_isr_nmi

start:
	ld	sp,#0x0000
	call	gsinit
	im	1
	ei
	call	_main
stop:
	halt
	jr	stop

	;; The order of the areas in memory.
	.area	_HOME
	.area	_CODE
	.area	_INITIALIZER
	.area	_GSINIT
	.area	_GSFINAL
	.area	_DATA
	.area	_INITIALIZED
	.area	_BSEG
	.area	_BSS
	.area	_HEAP

	.area	_GSINIT
gsinit:
	ld	bc,#l__INITIALIZER
	ld	a,b
	or	a,c
	jr	z,gsinit_done
	ld	de,#s__INITIALIZED
	ld	hl,#s__INITIALIZER
	ldir
gsinit_done:

	.area	_GSFINAL
	ret
