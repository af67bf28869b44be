; A Z80 board monitor in ROM at 0: restart vectors for the console, text
; inline after calls, a command table of bit-7-terminated names, and commands
; reached through a word table and jp (hl).

uart_data	equ	10h
uart_status	equ	11h
ram_top		equ	0ffffh
line_buf	equ	0f000h
ticks		equ	0f020h
sys_return	equ	0f022h
sys_target	equ	0f024h
user_program	equ	8000h

		org	0
reset:		di
		ld	sp,ram_top
		jp	cold

		ds	08h-$
; rst 08h: print the character in a.
		jp	putc
		ds	10h-$
; rst 10h: the byte after the restart is a system call number.
		jp	syscall
		ds	18h-$
; rst 18h: wait for a key, returned in a.
		jp	getc
		ds	38h-$
; Mode 1 interrupt: count ticks.
		push	hl
		ld	hl,(ticks)
		inc	hl
		ld	(ticks),hl
		pop	hl
		ei
		reti

		ds	66h-$
nmi:		retn

cold:		im	1
		ei
		call	print
		db	13,10,'Z80 monitor 2.1',13,10,0
main_loop:	call	print
		db	'> ',0
		call	read_line
		call	find_command
		jr	c,unknown
		add	a,a
		ld	e,a
		ld	d,0
		ld	hl,command_vectors
		add	hl,de
		ld	e,(hl)
		inc	hl
		ld	d,(hl)
		ex	de,hl
		ld	de,main_loop
		push	de
		jp	(hl)

unknown:	call	print
		db	'what?',13,10,0
		jr	main_loop

; Prints the text after the call up to a zero byte and returns after it.
print:		ex	(sp),hl
print_next:	ld	a,(hl)
		inc	hl
		or	a
		jr	z,print_done
		rst	08h
		jr	print_next
print_done:	ex	(sp),hl
		ret

putc:		push	af
putc_wait:	in	a,(uart_status)
		bit	1,a
		jr	z,putc_wait
		pop	af
		out	(uart_data),a
		ret

getc:		in	a,(uart_status)
		rrca
		jr	nc,getc
		in	a,(uart_data)
		ret

; Reads a line into line_buf, ends it with a zero.
read_line:	ld	hl,line_buf
		ld	b,30
rl_next:	rst	18h
		cp	13
		jr	z,rl_done
		rst	08h
		ld	(hl),a
		inc	hl
		djnz	rl_next
rl_done:	ld	(hl),0
		call	print
		db	13,10,0
		ret

; Looks line_buf up in the name table: a = command number, carry when none.
find_command:	ld	de,command_names
		ld	c,0
fc_entry:	ld	a,(de)
		or	a
		scf
		ret	z
		ld	hl,line_buf
fc_char:	ld	a,(de)
		and	7fh
		cp	(hl)
		jr	nz,fc_skip
		ld	a,(de)
		inc	de
		inc	hl
		rla
		jr	nc,fc_char
		ld	a,c
		or	a
		ret
fc_skip:	ld	a,(de)
		inc	de
		rla
		jr	nc,fc_skip
		inc	c
		jr	fc_entry

command_names:	db	'hel','p'+80h
		db	'dum','p'+80h
		db	'g','o'+80h
		db	'fil','l'+80h
		db	'tim','e'+80h
		db	0
command_vectors:
		dw	cmd_help
		dw	cmd_dump
		dw	cmd_go
		dw	cmd_fill
		dw	cmd_time

cmd_help:	ld	hl,command_names
ch_next:	ld	a,(hl)
		or	a
		ret	z
ch_char:	ld	a,(hl)
		inc	hl
		ld	b,a
		and	7fh
		rst	08h
		bit	7,b
		jr	z,ch_char
		ld	a,' '
		rst	08h
		jr	ch_next

cmd_dump:	ld	hl,0
		ld	b,16
cd_next:	ld	a,(hl)
		inc	hl
		rst	10h
		db	1			; hex byte
		djnz	cd_next
		rst	10h
		db	2			; new line
		ret

cmd_go:		ld	hl,user_program
		jp	(hl)

cmd_fill:	ld	hl,line_buf
		ld	de,line_buf+1
		ld	bc,31
		ld	(hl),' '
		ldir
		ret

cmd_time:	ld	hl,(ticks)
		ld	a,h
		rst	10h
		db	1
		ld	a,l
		rst	10h
		db	1
		rst	10h
		db	2
		ret

; System calls: the number follows the rst 10h, and the call returns past it.
syscall:	ex	(sp),hl		; hl at the number, the caller's hl on the stack
		push	de
		push	af
		ld	a,(hl)
		inc	hl
		ld	(sys_return),hl
		add	a,a
		ld	e,a
		ld	d,0
		ld	hl,syscall_table
		add	hl,de
		ld	e,(hl)
		inc	hl
		ld	d,(hl)
		ld	(sys_target),de
		pop	af
		pop	de
		pop	hl		; the caller's hl
		push	hl
		ld	hl,(sys_return)
		ex	(sp),hl		; return past the number on the stack, hl restored
		push	hl
		ld	hl,(sys_target)
		ex	(sp),hl		; the routine on the stack, hl restored
		ret			; into the routine

syscall_table:	dw	sys_nothing
		dw	sys_hex
		dw	sys_newline

sys_nothing:	ret

sys_hex:	push	af
		rrca
		rrca
		rrca
		rrca
		call	sys_nibble
		pop	af
sys_nibble:	and	0fh
		add	a,90h
		daa
		adc	a,40h
		daa
		rst	08h
		ret

sys_newline:	ld	a,13
		rst	08h
		ld	a,10
		rst	08h
		ret

		end
