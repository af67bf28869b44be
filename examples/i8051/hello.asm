; hello.asm - a small 8051 monitor: greets on the serial port at 9600 baud
; (11.0592 MHz), then reads one command key at a time:
;   0 toggles the LED on P1.0, 1 prints the command count in hex,
;   2 shows the seven-segment patterns on P2, 3 restarts.
; Timer 0 blinks P1.7. Assemble with: as31 -Fhex hello.asm

	.equ	count, 30h	; commands handled
	.equ	ticks, 31h	; timer 0 interrupts until the next blink
	.equ	busy, 00h	; bit 20h.0: a command is running

	.org	0
reset:	ljmp	start

	.org	0bh
t0vec:	ljmp	timer0

	.org	30h
start:	mov	sp, #5fh
	mov	tmod, #21h	; timer 1 auto-reload baud clock, timer 0 16-bit
	mov	th1, #0fdh
	mov	scon, #50h
	setb	tr1
	mov	ticks, #20
	acall	reload
	setb	et0
	setb	tr0
	setb	ea
	mov	count, #0
	clr	busy

prompt:	mov	dptr, #banner
	acall	puts
wait:	jnb	ri, wait
	mov	a, sbuf
	clr	ri
	clr	c
	subb	a, #'0'
	cjne	a, #4, range
range:	jnc	prompt		; not a command key
	setb	busy
	inc	count
	acall	dispatch
	clr	busy
	sjmp	prompt

; Calls the handler of command A (0..3) through the address table.
dispatch:
	rl	a
	mov	r6, a
	mov	dptr, #jtab
	inc	a
	movc	a, @a+dptr
	push	acc
	mov	a, r6
	movc	a, @a+dptr
	push	acc
	ret

cmd_led:
	cpl	p1.0
	ret

cmd_count:
	mov	a, count
	acall	puthex
	mov	a, #13
	acall	putc
	mov	a, #10
	ajmp	putc

cmd_segs:
	mov	r7, #8
	mov	dptr, #segs
seg1:	clr	a
	movc	a, @a+dptr
	mov	p2, a
	inc	dptr
	djnz	r7, seg1
	ret

cmd_reset:
	ljmp	reset

; Writes the zero-terminated text at DPTR.
puts:	clr	a
	movc	a, @a+dptr
	jz	puts9
	acall	putc
	inc	dptr
	sjmp	puts
puts9:	ret

; Writes A in two hex digits.
puthex:	push	acc
	swap	a
	acall	nibble
	pop	acc
nibble:	anl	a, #0fh
	mov	dptr, #hexdig
	movc	a, @a+dptr
putc:	mov	sbuf, a
putc1:	jnb	ti, putc1
	clr	ti
	ret

timer0:	push	psw
	push	acc
	push	dpl
	push	dph
	acall	reload
	djnz	ticks, t0done
	mov	ticks, #20
	cpl	p1.7
t0done:	pop	dph
	pop	dpl
	pop	acc
	pop	psw
	reti

; Loads timer 0 with the first reload word (high byte first).
reload:	mov	dptr, #reloads
	clr	a
	movc	a, @a+dptr
	mov	th0, a
	mov	a, #1
	movc	a, @a+dptr
	mov	tl0, a
	ret

jtab:	.dw	cmd_led, cmd_count, cmd_segs, cmd_reset
reloads:
	.dw	4c00h, 0b800h
banner:	.db	"Hello, 8051!", 13, 10, "> ", 0
hexdig:	.db	"0123456789ABCDEF"
segs:	.db	3fh, 06h, 5bh, 4fh, 66h, 6dh, 7dh, 07h
	.end
