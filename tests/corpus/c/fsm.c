/* A door controller as a table-driven state machine: each row names a state,
   an event, the next state and an action routine. */
#include "board.h"

/* Polls the input port, turns each reading into one event and looks up the pair of state and event
   in a table. The matching row's action drives the motor bits and sets the timer, which later
   produces the timeout event by itself. The main loop holds the state and prints its name when it
   changes. */
enum state { CLOSED, OPENING, OPEN, CLOSING, STOPPED, FAULT, STATE_COUNT };
enum event { EV_BUTTON, EV_LIMIT_OPEN, EV_LIMIT_CLOSED, EV_OBSTACLE, EV_TIMEOUT, EV_RESET, EV_NONE };

typedef void (*action)(void);

struct transition {
    unsigned char state;
    unsigned char event;
    unsigned char next;
    action run;
};

/* Counts polls of read_event, not units of time; 0 means stopped. */
static unsigned char timer;
static unsigned char faults;

/* Both motor bits are cleared as the new one is set, so the two directions are never on together. */
static void motor_open(void) { PORT_OUT = (PORT_OUT & 0xFC) | 0x01; timer = 200; }
static void motor_close(void) { PORT_OUT = (PORT_OUT & 0xFC) | 0x02; timer = 200; }
static void motor_stop(void) { PORT_OUT &= 0xFC; timer = 0; }
/* motor_stop zeroes the timer, so the hold count has to be set after it. */
static void hold_open(void) { motor_stop(); timer = 100; }
static void alarm(void)
{
    motor_stop();
    faults++;
    PORT_OUT |= 0x80;
    uart_puts("door fault\r\n");
}
static void clear_alarm(void) { PORT_OUT &= 0x7F; }

/* Pairs without a row are ignored: a reset, for example, acts in FAULT alone. */
static const struct transition table[] = {
    {CLOSED, EV_BUTTON, OPENING, motor_open},
    {OPENING, EV_LIMIT_OPEN, OPEN, hold_open},
    {OPENING, EV_BUTTON, STOPPED, motor_stop},
    {OPENING, EV_TIMEOUT, FAULT, alarm},
    {OPEN, EV_TIMEOUT, CLOSING, motor_close},
    {OPEN, EV_BUTTON, CLOSING, motor_close},
    {CLOSING, EV_LIMIT_CLOSED, CLOSED, motor_stop},
    {CLOSING, EV_OBSTACLE, OPENING, motor_open},
    {CLOSING, EV_BUTTON, STOPPED, motor_stop},
    {CLOSING, EV_TIMEOUT, FAULT, alarm},
    {STOPPED, EV_BUTTON, OPENING, motor_open},
    {FAULT, EV_RESET, CLOSED, clear_alarm},
};

/* Indexed by enum state, so the order must follow it. */
static const char *const state_names[STATE_COUNT] = {"closed", "opening", "open", "closing", "stopped", "fault"};

/* One event per call, the lowest set bit first: with button and obstacle both active, the button
   wins. The timer counts down only on polls where none of these inputs is set, and gives its
   timeout once, on the step from 1 to 0. */
static unsigned char read_event(void)
{
    unsigned char in = PORT_IN;
    if (in & 0x01) return EV_BUTTON;
    if (in & 0x02) return EV_LIMIT_OPEN;
    if (in & 0x04) return EV_LIMIT_CLOSED;
    if (in & 0x08) return EV_OBSTACLE;
    if (in & 0x10) return EV_RESET;
    if (timer && --timer == 0) return EV_TIMEOUT;
    return EV_NONE;
}

static unsigned char step(unsigned char state, unsigned char event)
{
    unsigned char i;
    for (i = 0; i < sizeof table / sizeof table[0]; i++) {
        if (table[i].state == state && table[i].event == event) {
            /* The action runs before main prints the new state, so "door fault" comes ahead of
               "fault". */
            table[i].run();
            return table[i].next;
        }
    }
    return state;
}

QUIET_INTERRUPTS

void main(void)
{
    unsigned char state = CLOSED;
    board_init();
    for (;;) {
        unsigned char event = read_event();
        if (event != EV_NONE) {
            unsigned char next = step(state, event);
            if (next != state) {
                state = next;
                uart_puts(state_names[state]);
                uart_crlf();
            }
        }
    }
}
