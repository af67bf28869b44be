#include "i8051/opcodes.h"

namespace i8051 {

// clang-format off
const char mnemonic_table[256][16] = {
    // 00
    "nop ", "ajmp ", "ljmp ", "rr a", "inc a", "inc ", "inc @r0", "inc @r1",
    "inc r0", "inc r1", "inc r2", "inc r3", "inc r4", "inc r5", "inc r6", "inc r7",
    // 10
    "jbc ", "acall ", "lcall ", "rrc a", "dec a", "dec ", "dec @r0", "dec @r1",
    "dec r0", "dec r1", "dec r2", "dec r3", "dec r4", "dec r5", "dec r6", "dec r7",
    // 20
    "jb ", "ajmp ", "ret ", "rl a", "add a,#", "add a,", "add a,@r0", "add a,@r1",
    "add a,r0", "add a,r1", "add a,r2", "add a,r3", "add a,r4", "add a,r5", "add a,r6", "add a,r7",
    // 30
    "jnb ", "acall ", "reti ", "rlc a", "addc a,#", "addc a,", "addc a,@r0", "addc a,@r1",
    "addc a,r0", "addc a,r1", "addc a,r2", "addc a,r3", "addc a,r4", "addc a,r5", "addc a,r6", "addc a,r7",
    // 40
    "jc ", "ajmp ", "orl ", "orl ", "orl a,#", "orl a,", "orl a,@r0", "orl a,@r1",
    "orl a,r0", "orl a,r1", "orl a,r2", "orl a,r3", "orl a,r4", "orl a,r5", "orl a,r6", "orl a,r7",
    // 50
    "jnc ", "acall ", "anl ", "anl ", "anl a,#", "anl a,", "anl a,@r0", "anl a,@r1",
    "anl a,r0", "anl a,r1", "anl a,r2", "anl a,r3", "anl a,r4", "anl a,r5", "anl a,r6", "anl a,r7",
    // 60
    "jz ", "ajmp ", "xrl ", "xrl ", "xrl a,#", "xrl a,", "xrl a,@r0", "xrl a,@r1",
    "xrl a,r0", "xrl a,r1", "xrl a,r2", "xrl a,r3", "xrl a,r4", "xrl a,r5", "xrl a,r6", "xrl a,r7",
    // 70
    "jnz ", "acall ", "orl c,", "jmp @a+dptr", "mov a,#", "mov ", "mov @r0,#", "mov @r1,#",
    "mov r0,#", "mov r1,#", "mov r2,#", "mov r3,#", "mov r4,#", "mov r5,#", "mov r6,#", "mov r7,#",
    // 80
    "sjmp ", "ajmp ", "anl c,", "movc a,@a+pc", "div ab", "mov ", "mov ", "mov ",
    "mov ", "mov ", "mov ", "mov ", "mov ", "mov ", "mov ", "mov ",
    // 90
    "mov dptr,#", "acall ", "mov ", "movc a,@a+dptr", "subb a,#", "subb a,", "subb a,@r0", "subb a,@r1",
    "subb a,r0", "subb a,r1", "subb a,r2", "subb a,r3", "subb a,r4", "subb a,r5", "subb a,r6", "subb a,r7",
    // A0
    "orl c,/", "ajmp ", "mov c,", "inc dptr", "mul ab", "db ", "mov @r0,", "mov @r1,",
    "mov r0,", "mov r1,", "mov r2,", "mov r3,", "mov r4,", "mov r5,", "mov r6,", "mov r7,",
    // B0
    "anl c,/", "acall ", "cpl ", "cpl c", "cjne a,#", "cjne a,", "cjne @r0,#", "cjne @r1,#",
    "cjne r0,#", "cjne r1,#", "cjne r2,#", "cjne r3,#", "cjne r4,#", "cjne r5,#", "cjne r6,#", "cjne r7,#",
    // C0
    "push ", "ajmp ", "clr ", "clr c", "swap a", "xch a,", "xch a,@r0", "xch a,@r1",
    "xch a,r0", "xch a,r1", "xch a,r2", "xch a,r3", "xch a,r4", "xch a,r5", "xch a,r6", "xch a,r7",
    // D0
    "pop ", "acall ", "setb ", "setb c", "da a", "djnz ", "xchd a,@r0", "xchd a,@r1",
    "djnz r0,", "djnz r1,", "djnz r2,", "djnz r3,", "djnz r4,", "djnz r5,", "djnz r6,", "djnz r7,",
    // E0
    "movx a,@dptr", "ajmp ", "movx a,@r0", "movx a,@r1", "clr a", "mov a,", "mov a,@r0", "mov a,@r1",
    "mov a,r0", "mov a,r1", "mov a,r2", "mov a,r3", "mov a,r4", "mov a,r5", "mov a,r6", "mov a,r7",
    // F0
    "movx @dptr,a", "acall ", "movx @r0,a", "movx @r1,a", "cpl a", "mov ", "mov @r0,a", "mov @r1,a",
    "mov r0,a", "mov r1,a", "mov r2,a", "mov r3,a", "mov r4,a", "mov r5,a", "mov r6,a", "mov r7,a",
};
// clang-format on

} // namespace i8051
