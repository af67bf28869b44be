/* Serial port and hex output shared by the corpus programs. */
#include "board.h"

/* Polled serial driver for the corpus programs. After board_init, strings, line ends and hex
   values all go out through uart_putc, which waits for the transmitter, and uart_getc waits for a
   received byte. */
static ROM char hex_digits[] = "0123456789ABCDEF";

void board_init(void)
{
#if defined(__SDCC_mcs51)
    SCON = 0x50; /* mode 1, receiver on */
    TMOD = (TMOD & 0x0F) | 0x20;
    TH1 = 0xFD; /* 9600 baud at 11.0592 MHz */
    TR1 = 1;
    /* uart_putc waits for TI before it sends, so without this preset the first character would
       wait forever. */
    TI = 1;
#else
    UART_STATUS = 0x03;
#endif
}

void uart_putc(char c)
{
#if defined(__SDCC_mcs51)
    while (!TI)
        ;
    /* Cleared before the write to SBUF; cleared afterwards, it could wipe out the flag for this
       very byte. */
    TI = 0;
    SBUF = c;
#else
    while (!(UART_STATUS & 0x02))
        ;
    UART_DATA = c;
#endif
}

unsigned char uart_ready(void)
{
#if defined(__SDCC_mcs51)
    return RI;
#else
    return UART_STATUS & 0x01;
#endif
}

char uart_getc(void)
{
#if defined(__SDCC_mcs51)
    while (!RI)
        ;
    RI = 0;
    return SBUF;
#else
    while (!(UART_STATUS & 0x01))
        ;
    return UART_DATA;
#endif
}

void uart_puts(const char *s)
{
    while (*s)
        uart_putc(*s++);
}

void uart_crlf(void)
{
    uart_putc('\r');
    uart_putc('\n');
}

/* High nibble first: 0x3C is sent as "3", then "C". */
void uart_hex8(unsigned char v)
{
    uart_putc(hex_digits[v >> 4]);
    uart_putc(hex_digits[v & 0x0F]);
}

void uart_hex16(unsigned int v)
{
    uart_hex8(v >> 8);
    uart_hex8(v & 0xFF);
}
