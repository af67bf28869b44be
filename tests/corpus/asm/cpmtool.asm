; A CP/M transient program (loaded at 100h): reads its command tail, looks the
; first word up in a table of bit-7-terminated keywords and runs the handler
; from a block of jp instructions, reached through jp (hl).

bdos		equ	5
tail		equ	80h
con_out		equ	2
print_str	equ	9
con_in		equ	1

		org	100h
start:		ld	(old_sp),sp
		ld	sp,stack_top
		ld	de,banner
		call	print
		call	first_word
		ex	de,hl		; de = the word
		ld	hl,keywords
		call	lookup
		jr	c,no_match
		ld	e,a		; a jp is three bytes
		add	a,a
		add	a,e
		ld	e,a
		ld	d,0
		ld	hl,handlers
		add	hl,de
		call	call_hl
		jr	quit
no_match:	ld	de,usage
		call	print
quit:		ld	sp,(old_sp)
		ret

call_hl:	jp	(hl)

handlers:	jp	do_list
		jp	do_type
		jp	do_dump
		jp	do_echo
		jp	do_help

print:		ld	c,print_str
		jp	bdos

putc:		push	hl
		push	de
		push	bc
		ld	e,a
		ld	c,con_out
		call	bdos
		pop	bc
		pop	de
		pop	hl
		ret

; Points hl at the first word of the command tail (upper case), skips blanks.
first_word:	ld	hl,tail
		ld	b,(hl)
		inc	hl
fw_skip:	ld	a,b
		or	a
		ret	z
		ld	a,(hl)
		cp	' '
		ret	nz
		inc	hl
		dec	b
		jr	fw_skip

; Looks the word at de up in the keyword table at hl: a = its index, carry
; when no keyword matches.
lookup:		ex	de,hl		; de = the table, hl = the word
		ld	(word_ptr),hl
		ld	c,0
lk_entry:	ld	a,(de)
		or	a
		scf
		ret	z
		ld	hl,(word_ptr)
lk_char:	ld	a,(de)
		and	7fh
		cp	(hl)
		jr	nz,lk_skip
		ld	a,(de)
		inc	de
		inc	hl
		bit	7,a
		jr	z,lk_char
		ld	a,c
		or	a
		ret
lk_skip:	ld	a,(de)
		inc	de
		bit	7,a
		jr	z,lk_skip
		inc	c
		jr	lk_entry

keywords:	db	'LIS','T'+80h
		db	'TYP','E'+80h
		db	'DUM','P'+80h
		db	'ECH','O'+80h
		db	'HEL','P'+80h
		db	0

do_list:	ld	hl,keywords
dl_next:	ld	a,(hl)
		or	a
		ret	z
		ld	b,a
		and	7fh
		call	putc
		inc	hl
		bit	7,b
		jr	z,dl_next
		ld	a,13
		call	putc
		ld	a,10
		call	putc
		jr	dl_next

do_type:	ld	de,typing
		call	print
dt_loop:	ld	c,con_in
		call	bdos
		cp	1ah
		ret	z
		jr	dt_loop

do_dump:	ld	hl,tail
		ld	b,16
dd_next:	ld	a,(hl)
		call	hex_byte
		ld	a,' '
		call	putc
		inc	hl
		djnz	dd_next
		ret

hex_byte:	push	af
		rrca
		rrca
		rrca
		rrca
		call	hex_digit
		pop	af
hex_digit:	and	0fh
		cp	10
		jr	c,hd_num
		add	a,'A'-'0'-10
hd_num:		add	a,'0'
		jp	putc

do_echo:	call	first_word
de_next:	ld	a,b
		or	a
		ret	z
		ld	a,(hl)
		call	putc
		inc	hl
		dec	b
		jr	de_next

do_help:	ld	de,usage
		jp	print

banner:		db	'CPMTOOL 1.0',13,10,'$'
usage:		db	'usage: CPMTOOL LIST|TYPE|DUMP|ECHO|HELP',13,10,'$'
typing:		db	'type, ^Z ends',13,10,'$'
word_ptr:	dw	0
old_sp:		dw	0
		ds	32
stack_top:
		end
