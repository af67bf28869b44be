; MON85: a tiny serial echo monitor for an 8085 board with an 8251 USART
; (data port 10h, control/status port 11h) and RAM from 1000h to 1fffh.
; Hand-assembled into monitor.hex; 'rix monitor d' turns the image back into source.

usart_d equ     10h
usart_c equ     11h

        org     0
reset:  di
        mvi     a,0fh           ; sim: mask RST 5.5, 6.5 and 7.5
        sim
        lxi     sp,2000h        ; stack at the top of RAM
        jmp     start

        org     40h             ; 0ffh filler up to here
start:  mvi     a,4eh           ; mode: async, x16 clock, 8 bits, 1 stop
        out     usart_c
        mvi     a,37h           ; command: rx and tx on, reset errors, rts, dtr
        out     usart_c
        lxi     h,banner
        call    puts
loop:   call    getc
        cpi     0dh
        jz      newline
        cpi     'a'
        jc      echo
        cpi     'z'+1
        jnc     echo
        ani     5fh             ; lower case to upper case
echo:   call    putc
        jmp     loop
newline:
        lxi     h,crlf
        call    puts
        jmp     loop

putc:   push    psw             ; send A
putc1:  in      usart_c
        ani     01h             ; transmitter ready?
        jz      putc1
        pop     psw
        out     usart_d
        ret

getc:   in      usart_c         ; wait for a character, return it in A
        ani     02h             ; receiver ready?
        jz      getc
        in      usart_d
        ani     7fh
        ret

puts:   mov     a,m             ; send the zero-terminated text at HL
        ora     a
        rz
        call    putc
        inx     h
        jmp     puts

banner: db      'MON85 1.0',0dh,0ah,0
crlf:   db      0dh,0ah,0
        end
