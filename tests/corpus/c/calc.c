/* A terminal calculator: a recursive descent parser over a typed line with
   + - * / % and parentheses, in 16-bit signed arithmetic. */
#include "board.h"

#if defined(__SDCC_mcs51)
/* expression, term and factor call each other, so each level needs its locals on the stack. In
   2*(3+4), the 2 held by the outer term must survive the inner one. */
#define REENTRANT __reentrant
#else
#define REENTRANT
#endif

/* The parser's shared state: the typed line, the index of the next unread character, and an error
   code that indexes error_text, 0 meaning none. */
static char text[32];
static unsigned char at;
static unsigned char error;

static int expression(void) REENTRANT;

/* Skips spaces but leaves the character it returns unread; 0 marks the end of the line. */
static char peek(void)
{
    while (text[at] == ' ')
        at++;
    return text[at];
}

static int number(void)
{
    int v = 0;
    while (text[at] >= '0' && text[at] <= '9')
        v = v * 10 + (text[at++] - '0');
    return v;
}

/* The minus sign applies to the next factor alone, so -2*3 is (-2)*3 and --5 is 5. */
static int factor(void) REENTRANT
{
    char c = peek();
    int v;
    if (c == '(') {
        at++;
        v = expression();
        if (peek() != ')')
            error = 1;
        else
            at++;
        return v;
    }
    if (c == '-') {
        at++;
        return -factor();
    }
    if (c >= '0' && c <= '9')
        return number();
    error = 2;
    return 0;
}

/* Folds from the left: 7/2*2 gives 6. A zero divisor sets the error, leaves v as it was and lets
   parsing go on. */
static int term(void) REENTRANT
{
    int v = factor();
    for (;;) {
        char c = peek();
        int r;
        if (c != '*' && c != '/' && c != '%')
            return v;
        at++;
        r = factor();
        if (c == '*')
            v *= r;
        else if (r == 0)
            error = 3;
        else if (c == '/')
            v /= r;
        else
            v %= r;
    }
}

static int expression(void) REENTRANT
{
    int v = term();
    for (;;) {
        char c = peek();
        if (c == '+') {
            at++;
            v += term();
        } else if (c == '-') {
            at++;
            v -= term();
        } else {
            return v;
        }
    }
}

static void print_int(int v)
{
    char digits[6];
    unsigned char n = 0;
    unsigned int u = v < 0 ? -v : v;
    if (v < 0)
        uart_putc('-');
    /* Digits come out lowest first and are sent in reverse. The test at the end makes 0 print one
       digit. */
    do {
        digits[n++] = '0' + u % 10;
        u /= 10;
    } while (u);
    while (n)
        uart_putc(digits[--n]);
}

static const char *const error_text[] = {"", "missing )", "number expected", "division by zero"};

QUIET_INTERRUPTS

void main(void)
{
    board_init();
    for (;;) {
        unsigned char n = 0;
        char c;
        uart_puts("? ");
        while ((c = uart_getc()) != '\r' && n < sizeof text - 1)
            text[n++] = c;
        text[n] = 0;
        at = 0;
        error = 0;
        {
            int v = expression();
            /* Leftover text, as in "2 3", is an error, but an earlier code is kept: "(1 2" still
               reports the missing parenthesis. */
            if (!error && peek() != 0)
                error = 2;
            uart_puts(" = ");
            if (error)
                uart_puts(error_text[error]);
            else
                print_int(v);
        }
        uart_crlf();
    }
}
