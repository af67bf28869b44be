; keypad controller: names and data regions for mub
L 10 start
L 17 loop
L 23 init
L 2C getkey
L 31 show
L 37 extint
L 38 timer
L 800 beep
; the message shown by show, and a table of key codes
T C0-CC
L C0 message
W D0-D3
L D0 keycodes
; values
S C ticks
S F keymask
S D CR
S C0 msgptr
; register names are accepted and do not change the listing
R 7 tickcount
