/* The boards the corpus programs run on: a UART, an output port, a timer tick.
   8051: the on-chip serial port, P1 and P3; Z80: I/O ports 10h-22h. */
#ifndef BOARD_H
#define BOARD_H

#if defined(__SDCC_mcs51)
#include <8051.h>
#define PORT_OUT P1
#define PORT_IN P3
#define ROM __code
/* The LCD: data on the output port, register select P3.4, enable P3.5. */
#define LCD_STROBE(rs) do { P3_4 = (rs); P3_5 = 1; P3_5 = 0; } while (0)
#else
__sfr __at 0x10 UART_DATA;
__sfr __at 0x11 UART_STATUS; /* bit 0: byte received, bit 1: transmitter empty */
__sfr __at 0x20 PORT_OUT;
__sfr __at 0x21 PORT_IN;
__sfr __at 0x22 LCD_CONTROL; /* bit 0: register select, bit 1: enable */
#define ROM const
#define LCD_STROBE(rs) do { LCD_CONTROL = (rs) | 2; LCD_CONTROL = (rs); } while (0)
#endif

void board_init(void);
void uart_putc(char c);
char uart_getc(void);
unsigned char uart_ready(void);
void uart_puts(const char *s);
void uart_hex8(unsigned char v);
void uart_hex16(unsigned int v);
void uart_crlf(void);

#if defined(__SDCC_z80)
/* The Z80 vectors of crt0.s jump to these: every program defines both. */
void isr_tick(void) __interrupt;
void isr_nmi(void) __critical __interrupt;
#define QUIET_INTERRUPTS                                                                 \
    void isr_tick(void) __interrupt { }                                                  \
    void isr_nmi(void) __critical __interrupt { }
#else
#define QUIET_INTERRUPTS
#endif

#endif
