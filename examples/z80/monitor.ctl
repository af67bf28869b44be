; Control file for monitor.bin: names, and where the data lies.
;
; vectors
L 0 reset
L 8 rst_putc
L 10 rst_getc
L 38 irq
L 66 nmi
; code
L 100 start
L 12a prompt
L 15a puts
L 164 putc
L 16f getc
L 178 dump
L 18e hex_byte
L 197 hex_digit
L 1a5 fill
L 1b2 echo
L 1bf load
L 1d2 halt_cmd
; the command table: one address per letter, low byte first
L 1d4 commands
A 1d4-1dd
; messages end with bit 7 set on their last character
L 1de banner
T 1de-1f5
L 1ed prompt_text
L 1f0 what_text
L 1f6 settings
B 1f6+4
L 1fa stack_word
W 1fa
L 1fc hex_chars
T 1fc-20b
; outside the ROM
L 8000 ram
L 8010 saved
L 8020 rx_buffer
L ff00 stack_top
; the UART and characters
S 80 uart_data
S 81 uart_stat
S d cr
S a lf
