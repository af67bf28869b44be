/* A data logger's report: samples from the input port, statistics, and a
   formatted report through printf. */
#include <stdio.h>

#include "board.h"

/* Fills a ring of samples and prints statistics after every 16 new ones. */
#define SAMPLES 16

static unsigned int samples[SAMPLES];
static unsigned char head;

int putchar(int c)
{
    /* Sends CR before LF, so the format strings need only a newline. */
    if (c == '\n')
        uart_putc('\r');
    uart_putc(c);
    return c;
}

static void take_sample(void)
{
    /* The port value is scaled by 4 and the low two bits of the slot are added: 255 in slot 3
       gives 1023. */
    samples[head] = PORT_IN * 4 + (head & 3);
    head = (head + 1) % SAMPLES;
}

static void report(void)
{
    unsigned char i;
    /* Opposite extremes, so the first sample sets both. */
    unsigned int min = 0xFFFF, max = 0;
    unsigned long sum = 0;
    for (i = 0; i < SAMPLES; i++) {
        unsigned int v = samples[i];
        if (v < min)
            min = v;
        if (v > max)
            max = v;
        sum += v;
    }
    printf("samples %u\n", SAMPLES);
    printf("min %u max %u mean %lu\n", min, max, sum / SAMPLES);
    printf("range %04x, last %c\n", max - min, (char)('A' + (head & 15)));
    for (i = 0; i < SAMPLES; i += 4)
        printf("%2d: %5u %5u %5u %5u\n", i, samples[i], samples[i + 1], samples[i + 2], samples[i + 3]);
}

QUIET_INTERRUPTS

void main(void)
{
    unsigned char n = 0;
    board_init();
    printf("%s %d.%d\n", "logger", 1, 4);
    for (;;) {
        take_sample();
        /* Counts in step with head, so the whole buffer is fresh at each report. */
        if (++n == SAMPLES) {
            n = 0;
            report();
        }
    }
}
