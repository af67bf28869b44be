/* A serial monitor: reads a line, looks the first word up in a table of
   commands and calls its handler through a function pointer. */
#include "board.h"

/* A line editor feeding a command dispatcher. The main loop collects and echoes characters into
   line until a carriage return, then execute finds the command, stores its hexadecimal argument in
   arg and calls the handler. Handlers take no parameters, so arg must be set before the call. */
#define LINE_MAX 24

typedef void (*handler)(void);

struct command {
    const char *name;
    handler run;
    const char *help;
};

static char line[LINE_MAX];
static unsigned char pos;
static unsigned int arg;
static unsigned char led_state;

static void cmd_help(void);
static void cmd_peek(void);
static void cmd_poke(void);
static void cmd_dump(void);
static void cmd_led(void);
static void cmd_reset(void);
static void cmd_ver(void);

/* Supplies both the dispatch and the help text; a new row is enough for execute and cmd_help to
   pick it up. */
static const struct command commands[] = {
    {"help", cmd_help, "list commands"},
    {"peek", cmd_peek, "peek ADDR: show a code byte"},
    {"poke", cmd_poke, "poke VAL: set the output port"},
    {"dump", cmd_dump, "dump ADDR: 16 code bytes"},
    {"led", cmd_led, "led: toggle the led"},
    {"reset", cmd_reset, "reset: start again"},
    {"ver", cmd_ver, "ver: firmware version"},
};

#define COMMAND_COUNT (sizeof commands / sizeof commands[0])

/* a is the table name, b the typed line. The name must end where the typed word ends: "led 1"
   matches "led", while "le" and "leds" do not. */
static unsigned char same_word(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == 0 && (*b == 0 || *b == ' ');
}

/* Stops at the first character that is not a hex digit, and gives 0 if there are none. Each digit
   shifts the value by four bits, so "1F" goes from 1 to 0x1F; in 16 bits the last four digits
   remain. */
static unsigned int parse_hex(const char *s)
{
    unsigned int v = 0;
    while (*s == ' ')
        s++;
    for (;;) {
        char c = *s++;
        if (c >= '0' && c <= '9')
            v = (v << 4) | (c - '0');
        else if (c >= 'a' && c <= 'f')
            v = (v << 4) | (c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v = (v << 4) | (c - 'A' + 10);
        else
            return v;
    }
}

static void cmd_help(void)
{
    unsigned char i;
    for (i = 0; i < COMMAND_COUNT; i++) {
        uart_puts(commands[i].name);
        uart_puts(" - ");
        uart_puts(commands[i].help);
        uart_crlf();
    }
}

/* On the 8051 the ROM qualifier makes this read program memory instead of data memory. */
static void cmd_peek(void)
{
    ROM unsigned char *p = (ROM unsigned char *)arg;
    uart_hex16(arg);
    uart_puts(": ");
    uart_hex8(*p);
    uart_crlf();
}

static void cmd_poke(void)
{
    PORT_OUT = (unsigned char)arg;
}

static void cmd_dump(void)
{
    unsigned char i;
    ROM unsigned char *p = (ROM unsigned char *)arg;
    uart_hex16(arg);
    uart_putc(':');
    for (i = 0; i < 16; i++) {
        uart_putc(' ');
        uart_hex8(p[i]);
    }
    uart_crlf();
}

/* led_state is 0 or 0x80, and the whole port is written from it, so the lower seven bits go to 0. */
static void cmd_led(void)
{
    led_state ^= 0x80;
    PORT_OUT = led_state;
}

/* Calls address 0, where both processors start after a reset. The call itself does not put the
   peripheral registers back to their reset values. */
static void cmd_reset(void)
{
    ((handler)0)();
}

static void cmd_ver(void)
{
    uart_puts("monitor 1.3");
    uart_crlf();
}

static void execute(void)
{
    unsigned char i;
    const char *rest;
    for (i = 0; i < COMMAND_COUNT; i++) {
        if (same_word(commands[i].name, line)) {
            rest = line;
            while (*rest && *rest != ' ')
                rest++;
            /* rest is at the space or the terminator after the word, so a command typed without an
               argument gets 0. */
            arg = parse_hex(rest);
            commands[i].run();
            return;
        }
    }
    uart_puts("?\r\n");
}

QUIET_INTERRUPTS

void main(void)
{
    board_init();
    uart_puts("\r\nmonitor ready\r\n");
    for (;;) {
        char c;
        uart_putc('>');
        pos = 0;
        for (;;) {
            c = uart_getc();
            if (c == '\r')
                break;
            if (c == 8 && pos > 0) {
                pos--;
                /* Steps back, blanks the character on the terminal and steps back again. */
                uart_puts("\b \b");
            } else if (pos < LINE_MAX - 1 && c >= ' ') {
                line[pos++] = c;
                uart_putc(c);
            }
        }
        line[pos] = 0;
        uart_crlf();
        if (pos)
            execute();
    }
}
