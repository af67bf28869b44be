; A small serial monitor for a Z80 board with a UART at ports 80h/81h.
; Commands are single letters; each has a handler in a jump table.
; Assemble with: pasmo --bin monitor.asm monitor.bin
; The space between the vectors is filled with 0ffh, as in an erased EPROM.

uart_data	equ	80h
uart_stat	equ	81h
rx_ready	equ	0
tx_ready	equ	1
ram		equ	8000h
stack_top	equ	0ff00h

	org	0
reset:	di
	ld	sp,stack_top
	jp	start

	ds	8-$,0ffh
rst_putc:
	jp	putc

	ds	10h-$,0ffh
rst_getc:
	jp	getc

	ds	38h-$,0ffh
irq:	ex	af,af'
	exx
	in	a,(uart_data)
	ld	hl,rx_buffer
	ld	(hl),a
	exx
	ex	af,af'
	ei
	reti

	ds	66h-$,0ffh
nmi:	retn

	ds	100h-$,0ffh
start:	im	1
	ld	hl,ram
	ld	de,ram+1
	ld	bc,0ffh
	ld	(hl),0
	ldir
	ld	ix,settings
	ld	iy,ram
	ld	a,(ix+0)
	ld	(iy+2),a
	ld	a,(ix+1)
	ld	(iy+3),a
	ei
	ld	hl,banner
	call	puts
prompt:	ld	hl,prompt_text
	call	puts
	call	getc
	cp	'a'
	jr	c,upper
	sub	20h
upper:	sub	'A'
	jr	c,bad
	cp	command_count
	jr	nc,bad
	add	a,a
	ld	e,a
	ld	d,0
	ld	hl,commands
	add	hl,de
	ld	a,(hl)
	inc	hl
	ld	h,(hl)
	ld	l,a
	ld	de,prompt
	push	de
	jp	(hl)
bad:	ld	hl,what_text
	call	puts
	jr	prompt

; Sends the text at hl; the last character has bit 7 set.
puts:	ld	a,(hl)
	and	7fh
	rst	8
	bit	7,(hl)
	inc	hl
	jr	z,puts
	ret

putc:	push	af
putc1:	in	a,(uart_stat)
	bit	tx_ready,a
	jr	z,putc1
	pop	af
	out	(uart_data),a
	ret

getc:	in	a,(uart_stat)
	bit	rx_ready,a
	jr	z,getc
	in	a,(uart_data)
	ret

; Dumps 16 bytes from the address in (iy+4).
dump:	ld	l,(iy+4)
	ld	h,(iy+5)
	ld	b,16
dump1:	ld	a,(hl)
	call	hex_byte
	inc	hl
	djnz	dump1
	ld	(iy+4),l
	ld	(iy+5),h
	ret

hex_byte:
	push	af
	rrca
	rrca
	rrca
	rrca
	call	hex_digit
	pop	af
hex_digit:
	and	0fh
	ld	de,hex_chars
	push	hl
	ld	h,0
	ld	l,a
	add	hl,de
	ld	a,(hl)
	pop	hl
	rst	8
	ret

; Fills the first 256 bytes of ram with the byte in (iy+2).
fill:	ld	a,(iy+2)
	ld	hl,ram
	ld	b,0
fill1:	ld	(hl),a
	inc	hl
	djnz	fill1
	ret

; Toggles the echo flag, bit 0 of the flags byte.
echo:	ld	a,(ix+2)
	xor	1
	ld	(ix+2),a
	set	1,(iy+6)
	ret

; Copies the settings back from ram.
load:	ld	hl,(ram+2)
	ld	(saved),hl
	ld	bc,(ram+4)
	ld	(saved+2),bc
	ld	sp,(stack_word)
	ret

halt_cmd:
	di
	halt

commands:
	dw	dump, echo, fill, halt_cmd, load
command_count	equ	($-commands)/2

banner:	db	"Z80 monitor 1.", '0'+80h
prompt_text:
	db	13, 10, '>'+80h
what_text:
	db	" what", "?"+80h
settings:
	db	12h, 34h, 0, 0ffh
stack_word:
	dw	stack_top
hex_chars:
	db	"0123456789ABCDEF"

saved	equ	ram+10h
rx_buffer	equ	ram+20h
