/* A keypad front panel: scan codes become key numbers, keys drive a menu, and
   the menu state picks what the display shows. Large switch statements. */
#include "board.h"

/* Takes keys from two sources, the scanned matrix and the serial line, and turns both into the
   same key numbers. on_key applies a key to the menu position and the entered value, and show then
   redraws the line from that state. The digit keys must stay consecutive, because on_key and
   remote_key do arithmetic on them. */
enum key { K_NONE, K_0, K_1, K_2, K_3, K_4, K_5, K_6, K_7, K_8, K_9, K_UP, K_DOWN, K_ENTER, K_ESC, K_F1, K_F2 };

static unsigned char menu;
static unsigned char value;
static unsigned char digits;

/* Sparse scan codes of the matrix. */
static unsigned char decode_scan(unsigned char scan)
{
    /* Each known code has one bit set in each nibble. Several keys held together set more bits, as
       in 0x13, and give K_NONE. */
    switch (scan) {
    case 0x11: return K_1;
    case 0x12: return K_2;
    case 0x14: return K_3;
    case 0x21: return K_4;
    case 0x22: return K_5;
    case 0x24: return K_6;
    case 0x41: return K_7;
    case 0x42: return K_8;
    case 0x44: return K_9;
    case 0x82: return K_0;
    case 0x18: return K_UP;
    case 0x28: return K_DOWN;
    case 0x48: return K_ENTER;
    case 0x81: return K_ESC;
    case 0x84: return K_F1;
    case 0x88: return K_F2;
    default: return K_NONE;
    }
}

/* Dense key numbers: a jump table. */
static void on_key(unsigned char key)
{
    switch (key) {
    case K_0:
    case K_1:
    case K_2:
    case K_3:
    case K_4:
    case K_5:
    case K_6:
    case K_7:
    case K_8:
    case K_9:
        /* Takes at most three digits, each shifting the earlier ones up: 1, 2, 5 makes 1, 12, 125. */
        if (digits < 3) {
            value = value * 10 + (key - K_0);
            digits++;
        }
        break;
    case K_UP:
        /* Wraps at both ends, so menu stays within 0 to 7, the cases that show handles. */
        menu = menu == 7 ? 0 : menu + 1;
        break;
    case K_DOWN:
        menu = menu == 0 ? 7 : menu - 1;
        break;
    case K_ENTER:
        PORT_OUT = value;
        digits = 0;
        break;
    case K_ESC:
        value = 0;
        digits = 0;
        break;
    case K_F1:
        menu = 0;
        break;
    case K_F2:
        menu = 4;
        value = 100;
        break;
    default:
        break;
    }
}

static void show(void)
{
    /* Returns to the start of the line without a new one. The names are padded to seven characters
       so that each covers the one before. */
    uart_putc('\r');
    switch (menu) {
    case 0: uart_puts("VOLUME "); break;
    case 1: uart_puts("BASS   "); break;
    case 2: uart_puts("TREBLE "); break;
    case 3: uart_puts("BALANCE"); break;
    case 4: uart_puts("SOURCE "); break;
    case 5: uart_puts("TIMER  "); break;
    case 6: uart_puts("CLOCK  "); break;
    case 7: uart_puts("SETUP  "); break;
    }
    uart_putc(' ');
    /* Shown in hexadecimal: an entry of 125 appears as 7D. */
    uart_hex8(value);
}

/* A command letter from the serial line, mapped to a key. */
static unsigned char remote_key(char c)
{
    switch (c) {
    case 'u': return K_UP;
    case 'd': return K_DOWN;
    case '\r': return K_ENTER;
    case 27: return K_ESC;
    case 'a': return K_F1;
    case 'b': return K_F2;
    default:
        /* '7' gives K_0 + 7, which is K_7. */
        if (c >= '0' && c <= '9')
            return K_0 + (c - '0');
        return K_NONE;
    }
}

QUIET_INTERRUPTS

void main(void)
{
    unsigned char last = 0;
    board_init();
    for (;;) {
        unsigned char scan = PORT_IN;
        unsigned char key = decode_scan(scan);
        /* Acts on changes only, so a held key counts once. Releasing it gives K_NONE, which lets
           the same key act again. */
        if (key != last) {
            last = key;
            if (key != K_NONE) {
                on_key(key);
                show();
            }
        }
        /* Checked first because uart_getc would block and stop the keypad scan. */
        if (uart_ready()) {
            on_key(remote_key(uart_getc()));
            show();
        }
    }
}
