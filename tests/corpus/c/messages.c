/* Messages of an alarm panel: error texts indexed by code, a menu in two
   languages, and zone names, all in tables of strings. */
#include "board.h"

/* Runs a serial menu that switches an output bit, lists the zones with their input state and
   replays logged error codes. Each pass of the main loop prints the menu in the current language
   and acts on one key. The language and the log live in static variables, so they last from one
   key to the next. */
static const char *const errors[] = {
    "OK",
    "Sensor open",
    "Sensor shorted",
    "Battery low",
    "Mains failure",
    "Tamper",
    "Siren fault",
    "Bus timeout",
};

static const char *const menu_text[2][5] = {
    {"Arm", "Disarm", "Zones", "Log", "Exit"},
    {"Scharf", "Unscharf", "Zonen", "Protokoll", "Ende"},
};

struct zone {
    /* Bit number in PORT_IN, not a mask: input 3 is tested with 1 << 3. */
    unsigned char input;
    unsigned char delay;
    char name[10];
};

static const struct zone zones[] = {
    {0, 30, "Front"},
    {1, 0, "Garage"},
    {2, 0, "Kitchen"},
    {3, 15, "Hall"},
    {4, 0, "Office"},
};

static unsigned char language;
static unsigned char log_codes[8];
static unsigned char log_count;

static void print_error(unsigned char code)
{
    uart_puts("E");
    uart_hex8(code);
    uart_puts(": ");
    /* The bound comes from the table, so a code past its end prints as unknown instead of indexing
       beyond it. */
    if (code < sizeof errors / sizeof errors[0])
        uart_puts(errors[code]);
    else
        uart_puts("unknown");
    uart_crlf();
}

static void print_menu(void)
{
    unsigned char i;
    for (i = 0; i < 5; i++) {
        uart_putc('1' + i);
        uart_putc(' ');
        uart_puts(menu_text[language][i]);
        uart_crlf();
    }
}

static void print_zones(void)
{
    unsigned char i;
    for (i = 0; i < sizeof zones / sizeof zones[0]; i++) {
        uart_puts(zones[i].name);
        uart_putc(PORT_IN & (1 << zones[i].input) ? '!' : '-');
        if (zones[i].delay) {
            uart_puts(" delay ");
            uart_hex8(zones[i].delay);
        }
        uart_crlf();
    }
}

static void log_event(unsigned char code)
{
    /* Once eight codes are stored, later ones are still printed but no longer kept, so the log
       holds the earliest events. */
    if (log_count < sizeof log_codes)
        log_codes[log_count++] = code;
    print_error(code);
}

QUIET_INTERRUPTS

void main(void)
{
    unsigned char i;
    board_init();
    uart_puts("Alarm panel V2\r\n");
    for (;;) {
        print_menu();
        switch (uart_getc()) {
        case '1':
            PORT_OUT |= 0x01;
            break;
        case '2':
            PORT_OUT &= ~0x01;
            break;
        case '3':
            print_zones();
            break;
        case '4':
            for (i = 0; i < log_count; i++)
                print_error(log_codes[i]);
            break;
        case 'l':
            /* Toggles between 0 and 1, the two rows of menu_text. */
            language ^= 1;
            break;
        default:
            log_event(PORT_IN & 0x07);
            break;
        }
    }
}
