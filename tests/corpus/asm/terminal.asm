; A video terminal's firmware in ROM at 0: a jump block of entry points for
; programs that call the firmware, and control characters dispatched through
; "call switch" with the table of cases inline after the call.

uart_data	equ	10h
uart_status	equ	11h
video		equ	0c000h		; 80 x 24 characters
cursor		equ	0f800h
escape		equ	0f802h
stack_top	equ	0ff00h

		org	0
		jp	cold
		jp	conout		; 3: entry points for programs
		jp	conin		; 6
		jp	const		; 9
		jp	clear		; 12
		ds	38h-$
		ei
		reti

cold:		ld	sp,stack_top
		call	clear
		ld	hl,greeting
		call	puts
		im	1
		ei
main:		call	conin
		call	conout
		jr	main

const:		in	a,(uart_status)
		and	1
		ret

conin:		call	const
		jr	z,conin
		in	a,(uart_data)
		ret

puts:		ld	a,(hl)
		or	a
		ret	z
		call	conout
		inc	hl
		jr	puts

; Writes the character in a, obeying the control characters.
conout:		push	hl
		push	de
		push	bc
		ld	c,a
		ld	a,(escape)
		or	a
		jr	nz,esc_char
		ld	a,c
		cp	' '
		jr	nc,printable
		call	switch
		db	7
		dw	bell
		db	8
		dw	backspace
		db	10
		dw	line_feed
		db	13
		dw	carriage_return
		db	12
		dw	clear_screen
		db	27
		dw	start_escape
		db	0
		dw	done		; the case of every other character
printable:	call	put_char
done:		pop	bc
		pop	de
		pop	hl
		ret

; The byte after an escape: one more inline table.
esc_char:	xor	a
		ld	(escape),a
		ld	a,c
		call	switch
		db	'H'
		dw	home
		db	'J'
		dw	clear_screen
		db	'K'
		dw	clear_line
		db	0
		dw	done

; Jumps to the routine of the case that matches a. The cases follow the call:
; a byte and a word each, a zero byte and the word of the default case last.
switch:		ex	(sp),hl
sw_case:	ld	b,(hl)
		inc	hl
		ld	e,(hl)
		inc	hl
		ld	d,(hl)
		inc	hl
		inc	b
		dec	b
		jr	z,sw_found
		cp	b
		jr	nz,sw_case
sw_found:	pop	hl		; the return address is not needed
		ex	de,hl
		jp	(hl)

bell:		ld	a,7
		out	(uart_data),a
		jr	done

start_escape:	ld	a,1
		ld	(escape),a
		jr	done

backspace:	ld	hl,(cursor)
		ld	a,h
		or	l
		jr	z,done
		dec	hl
		ld	(cursor),hl
		jr	done

carriage_return:
		ld	hl,(cursor)
		ld	de,80
		ld	b,0
cr_row:		or	a
		sbc	hl,de
		jr	c,cr_found
		inc	b
		jr	cr_row
cr_found:	ld	h,0
		ld	l,b
		call	times80
		ld	(cursor),hl
		jr	done

line_feed:	ld	hl,(cursor)
		ld	de,80
		add	hl,de
		ld	de,80*24
		or	a
		sbc	hl,de
		jr	nc,lf_scroll
		add	hl,de
		ld	(cursor),hl
		jr	done
lf_scroll:	call	scroll
		jr	done

home:		ld	hl,0
		ld	(cursor),hl
		jp	done

clear_screen:	call	clear
		jp	done

clear_line:	ld	hl,(cursor)
		ld	de,video
		add	hl,de
		ld	b,80
cl_next:	ld	(hl),' '
		inc	hl
		djnz	cl_next
		jp	done

put_char:	ld	hl,(cursor)
		ld	de,video
		add	hl,de
		ld	(hl),c
		ld	hl,(cursor)
		inc	hl
		ld	(cursor),hl
		ret

times80:	add	hl,hl
		add	hl,hl
		add	hl,hl
		add	hl,hl
		ld	d,h
		ld	e,l
		add	hl,hl
		add	hl,hl
		add	hl,de
		ret

scroll:		ld	hl,video+80
		ld	de,video
		ld	bc,80*23
		ldir
		ld	h,d
		ld	l,e
		ld	b,80
sc_clear:	ld	(hl),' '
		inc	hl
		djnz	sc_clear
		ret

clear:		ld	hl,video
		ld	de,video+1
		ld	bc,80*24-1
		ld	(hl),' '
		ldir
		ld	hl,0
		ld	(cursor),hl
		xor	a
		ld	(escape),a
		ret

greeting:	db	'VT-80 ready',13,10,0
		end
