/* A small stack machine for user scripts: bytecode in ROM, one handler per
   opcode in a dispatch table of function pointers. */
#include "board.h"

/* Interprets a bytecode script held in a constant array. run() fetches an opcode, advances pc and
   calls the handler at that index, so the order here must match the handlers table. Handlers share
   the stack, sp and pc, and fetch their own operands from the script. */
enum op { OP_HALT, OP_PUSH, OP_ADD, OP_SUB, OP_DUP, OP_DROP, OP_SWAP, OP_JZ, OP_JMP, OP_OUT, OP_IN, OP_PRINT, OP_DEC };

static unsigned char stack[8];
static unsigned char sp;
static unsigned char pc;
static unsigned char running;

static const unsigned char script[] = {
    OP_PUSH, 10,       /* counter */
    OP_DUP, OP_OUT,    /* 2: show it */
    OP_DUP, OP_PRINT,
    OP_DEC,
    OP_DUP, OP_JZ, 12,
    OP_JMP, 2,
    OP_IN, OP_PUSH, 3, OP_ADD, OP_OUT, /* 12 */
    OP_HALT,
};

/* A push onto a full stack is dropped. */
static void push(unsigned char v)
{
    if (sp < sizeof stack)
        stack[sp++] = v;
}

static unsigned char pop(void)
{
    /* An empty stack yields 0 and leaves sp alone. */
    return sp ? stack[--sp] : 0;
}

static void op_halt(void) { running = 0; }
static void op_push(void) { push(script[pc++]); }
static void op_add(void) { push(pop() + pop()); }
static void op_sub(void)
{
    /* The top is the right operand: pushing 10, then 3, leaves 7, modulo 256. */
    unsigned char b = pop();
    push(pop() - b);
}
static void op_dup(void)
{
    unsigned char v = pop();
    push(v);
    push(v);
}
static void op_drop(void) { pop(); }
static void op_swap(void)
{
    unsigned char a = pop(), b = pop();
    push(a);
    push(b);
}
static void op_jz(void)
{
    /* The operand is consumed before the test, so an untaken jump continues after it. */
    unsigned char target = script[pc++];
    if (pop() == 0)
        pc = target;
}
/* The target is an absolute script offset and replaces pc, so the operand need not be skipped. */
static void op_jmp(void) { pc = script[pc]; }
static void op_out(void) { PORT_OUT = pop(); }
static void op_in(void) { push(PORT_IN); }
static void op_print(void)
{
    uart_hex8(pop());
    uart_crlf();
}
static void op_dec(void) { push(pop() - 1); }

typedef void (*op_handler)(void);

static const op_handler handlers[] = {
    op_halt, op_push, op_add, op_sub, op_dup, op_drop, op_swap, op_jz, op_jmp, op_out, op_in, op_print, op_dec,
};

static void run(void)
{
    sp = 0;
    pc = 0;
    running = 1;
    while (running && pc < sizeof script) {
        unsigned char op = script[pc++];
        /* An opcode without a handler stops the script. */
        if (op < sizeof handlers / sizeof handlers[0])
            handlers[op]();
        else
            running = 0;
    }
}

QUIET_INTERRUPTS

void main(void)
{
    board_init();
    for (;;) {
        run();
        uart_puts("script done\r\n");
        uart_getc();
    }
}
