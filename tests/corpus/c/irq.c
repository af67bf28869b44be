/* Interrupt-driven I/O: a timer tick with software timers, a serial receive
   ring buffer filled by its interrupt, and an external input counter. */
#include "board.h"

/* Interrupt routines count ticks, run down software timers, count pulses and store received bytes
   in a ring; the main loop reads these to blink an output bit and answer the commands t and p. The
   shared variables are volatile because they change behind the main loop's back. */
#define RX_SIZE 16

static volatile unsigned char rx_buf[RX_SIZE];
/* The receive interrupt moves rx_head and rx_get moves rx_tail. Equal indexes mean empty, so the
   ring holds 15 unread bytes. */
static volatile unsigned char rx_head, rx_tail;
static volatile unsigned int ticks;
static volatile unsigned char timers[4];
static volatile unsigned char pulses;

static void tick_work(void)
{
    unsigned char i;
    ticks++;
    for (i = 0; i < 4; i++)
        if (timers[i])
            timers[i]--;
}

#if defined(__SDCC_mcs51)

void timer0_isr(void) __interrupt(1) __using(1)
{
    /* Mode 1 does not reload itself. Counting from 0xDC00 takes 9216 steps, which is 10 ms at
       11.0592 MHz. */
    TH0 = 0xDC;
    TL0 = 0x00;
    tick_work();
}

void serial_isr(void) __interrupt(4) __using(2)
{
    /* The transmitter raises this interrupt too; TI is left alone because uart_putc waits for it. */
    if (RI) {
        RI = 0;
        rx_buf[rx_head] = SBUF;
        /* The mask wraps 15 to 0 and needs RX_SIZE to be a power of two. */
        rx_head = (rx_head + 1) & (RX_SIZE - 1);
    }
}

void int0_isr(void) __interrupt(0)
{
    pulses++;
}

static void start_interrupts(void)
{
    /* Changes the timer 0 half alone, since timer 1 makes the baud rate. */
    TMOD = (TMOD & 0xF0) | 0x01;
    TR0 = 1;
    IT0 = 1;
    ET0 = 1;
    ES = 1;
    EX0 = 1;
    EA = 1;
}

#else

/* Mode 2 vectors: the serial chip supplies the low byte. */
static void serial_isr(void) __interrupt
{
    rx_buf[rx_head] = UART_DATA;
    rx_head = (rx_head + 1) & (RX_SIZE - 1);
}

static void input_isr(void) __interrupt
{
    pulses++;
}

typedef void (*vector)(void);
static const vector im2_table[] = {isr_tick, serial_isr, input_isr, isr_tick};

void isr_tick(void) __interrupt
{
    tick_work();
}

void isr_nmi(void) __critical __interrupt
{
    PORT_OUT = 0xFF;
}

static void start_interrupts(void)
{
    __asm
        di
        ld   a,#>_im2_table
        ld   i,a
        im   2
        ei
    __endasm;
}

#endif

static unsigned char rx_get(void)
{
    unsigned char c;
    /* Waits for the receive interrupt, so interrupts must be running. */
    while (rx_head == rx_tail)
        ;
    c = rx_buf[rx_tail];
    rx_tail = (rx_tail + 1) & (RX_SIZE - 1);
    return c;
}

static unsigned int uptime(void)
{
    unsigned int t;
#if defined(__SDCC_mcs51)
    /* An 8-bit processor reads ticks in two parts; a tick between them, at 0x00FF, could give
       0x01FF or 0x0000. */
    EA = 0;
    t = ticks;
    EA = 1;
#else
    __critical { t = ticks; }
#endif
    return t;
}

void main(void)
{
    board_init();
    start_interrupts();
    timers[0] = 50;
    for (;;) {
        if (timers[0] == 0) {
            timers[0] = 50;
            PORT_OUT ^= 0x01;
        }
        if (rx_head != rx_tail) {
            unsigned char c = rx_get();
            if (c == 't') {
                uart_hex16(uptime());
                uart_crlf();
            } else if (c == 'p') {
                uart_hex8(pulses);
                uart_crlf();
            }
        }
    }
}
