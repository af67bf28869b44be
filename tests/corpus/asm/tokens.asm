; A token interpreter in ROM at 0: statements are tokens from 80h dispatched
; through a word table by push and ret; rst 08h checks that the text holds the
; character in the byte after it; messages follow their call, bit-7-terminated.

uart_data	equ	10h
uart_status	equ	11h
vars		equ	0e000h		; a-z, one word each
stack_top	equ	0f000h

tok_print	equ	80h
tok_let		equ	81h
tok_goto	equ	82h
tok_if		equ	83h
tok_end		equ	84h

		org	0
		di
		ld	sp,stack_top
		jp	start
		ds	08h-$
; rst 08h: the text at hl must hold the byte after the restart; step past both.
synchk:		ld	a,(hl)
		ex	(sp),hl
		cp	(hl)
		inc	hl
		ex	(sp),hl
		jp	nz,syntax_error
; rst 10h: the next character of the text, blanks skipped.
		ds	10h-$
chrget:		inc	hl
		ld	a,(hl)
		cp	' '
		jr	z,chrget
		ret
		ds	18h-$
; rst 18h: print a.
		jp	putc
		ds	38h-$
		ei
		reti

start:		call	print7
		db	'Token interpreter',13,10+80h
		ld	hl,program-1
		jr	next_statement

; Runs the statement whose token is the next character.
next_statement:	rst	10h
		sub	tok_print
		jr	c,syntax_error
		cp	tok_end-tok_print+1
		jr	nc,syntax_error
		add	a,a
		ld	e,a
		ld	d,0
		push	hl
		ld	hl,statements
		add	hl,de
		ld	e,(hl)
		inc	hl
		ld	d,(hl)
		pop	hl
		ld	bc,next_statement
		push	bc		; every statement returns to the next one
		push	de
		ret

statements:	dw	do_print
		dw	do_let
		dw	do_goto
		dw	do_if
		dw	do_end

syntax_error:	call	print7
		db	'Syntax erro','r'+80h
do_end:		halt
		jr	do_end

; PRINT "text" or PRINT var
do_print:	rst	10h
		cp	'"'
		jr	nz,print_var
pr_char:	inc	hl
		ld	a,(hl)
		cp	'"'
		jr	z,pr_done
		rst	18h
		jr	pr_char
pr_done:	rst	08h
		db	'"'
		dec	hl
		jr	newline
print_var:	call	variable
		ld	a,(de)
		call	hex_byte
newline:	ld	a,13
		rst	18h
		ld	a,10
		rst	18h
		ret

; LET var = number
do_let:		rst	10h
		call	variable
		inc	hl
		rst	08h
		db	'='
		dec	hl
		rst	10h
		ld	(de),a
		ret

; GOTO n: the n-th statement of the program.
do_goto:	rst	10h
		sub	'0'
		ld	b,a
		ld	hl,program-1
		ret	z
gt_skip:	inc	hl
		ld	a,(hl)
		cp	tok_print
		jr	c,gt_skip
		djnz	gt_skip
		dec	hl
		ret

; IF var THEN statement: runs it when the variable is not zero.
do_if:		rst	10h
		call	variable
		ld	a,(de)
		or	a
		ret	nz
if_skip:	inc	hl
		ld	a,(hl)
		cp	tok_print
		jr	c,if_skip
		dec	hl
		ret

; de = address of the variable named by a.
variable:	sub	'a'
		jr	c,syntax_error
		add	a,a
		ld	e,a
		ld	d,vars/256
		ret

hex_byte:	push	af
		rrca
		rrca
		rrca
		rrca
		call	hex_digit
		pop	af
hex_digit:	and	0fh
		add	a,'0'
		cp	'9'+1
		jr	c,putc
		add	a,7
putc:		push	af
pc_wait:	in	a,(uart_status)
		bit	1,a
		jr	z,pc_wait
		pop	af
		out	(uart_data),a
		ret

; Prints the text after the call up to the character with bit 7 set.
print7:		ex	(sp),hl
p7_next:	ld	a,(hl)
		inc	hl
		push	af
		and	7fh
		rst	18h
		pop	af
		rla
		jr	nc,p7_next
		ex	(sp),hl
		ret

; The program the interpreter runs at power-up.
program:	db	tok_print,'"Hello"'
		db	tok_let,'a=1'
		db	tok_print,'a'
		db	tok_if,'a',tok_print,'"once"'
		db	tok_let,'a=0'
		db	tok_goto,'2'
		db	tok_end
		end
