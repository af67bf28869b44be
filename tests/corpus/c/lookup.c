/* A thermostat display: table lookups for a 7-segment font, a sine-shaped
   fan curve, a sensor linearisation with interpolation, and a binary search
   over a sorted table of set points. */
#include "board.h"

static const unsigned char segments[16] = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71,
};

static const unsigned char fan_curve[32] = {
    0, 12, 25, 37, 49, 60, 71, 81, 90, 98, 106, 112, 117, 122, 125, 127,
    127, 127, 125, 122, 117, 112, 106, 98, 90, 81, 71, 60, 49, 37, 25, 12,
};

/* Sensor reading (upper nibble) to tenths of a degree, interpolated. */
static const int sensor_points[17] = {
    -400, -250, -120, 0, 95, 190, 270, 350, 420, 490, 560, 620, 690, 760, 840, 930, 1050,
};

struct setpoint {
    unsigned int time; /* minutes since midnight */
    int temperature;
};

static const struct setpoint program[] = {
    {0, 160}, {360, 200}, {480, 180}, {720, 190}, {1020, 210}, {1320, 170},
};

static int linearise(unsigned char raw)
{
    unsigned char i = raw >> 4;
    int lo = sensor_points[i], hi = sensor_points[i + 1];
    return lo + (int)(((long)(hi - lo) * (raw & 0x0F)) >> 4);
}

static int target_at(unsigned int minute)
{
    unsigned char lo = 0, hi = sizeof program / sizeof program[0] - 1;
    while (lo < hi) {
        unsigned char mid = (lo + hi + 1) / 2;
        if (program[mid].time <= minute)
            lo = mid;
        else
            hi = mid - 1;
    }
    return program[lo].temperature;
}

static void show_digits(int tenths)
{
    unsigned char i;
    unsigned int v = tenths < 0 ? -tenths : tenths;
    for (i = 0; i < 4; i++) {
        PORT_OUT = segments[v % 10] | (i == 1 ? 0x80 : 0);
        v /= 10;
    }
}

QUIET_INTERRUPTS

void main(void)
{
    unsigned int minute = 0;
    unsigned char phase = 0;
    board_init();
    for (;;) {
        int now = linearise(PORT_IN);
        int want = target_at(minute);
        show_digits(now);
        if (now < want)
            PORT_OUT = 0x40;
        else
            PORT_OUT = fan_curve[phase++ & 31];
        uart_hex16(now);
        uart_putc(' ');
        uart_putc("0123456789ABCDEF"[segments[minute & 15] & 15]);
        uart_crlf();
        if (++minute == 1440)
            minute = 0;
    }
}
