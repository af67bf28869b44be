// What the code-flow tracer needs to know of the 8051 beyond decode(): its vectors,
// and the idioms behind jmp @a+dptr.
#pragma once
#include <vector>

#include "frame/trace_hooks.h"

namespace i8051 {

// reset, the interrupt vectors, and timer2 on the 8052.
std::vector<frame::TraceVector> vectors();

// What the path to a jmp @a+dptr (its last step) leaves in A and DPTR, and the
// tables that follow from it:
//  - DPTR a constant T, A an index times 2 or 3: a table of ajmp/sjmp or ljmp at T;
//  - DPTR a constant, A a constant: one target;
//  - DPTR a constant T, A a byte of a table: a table of offsets from T;
//  - DPL and DPH bytes of two tables, A a constant: split low and high bytes, as
//    sdcc writes a switch with movc a,@a+pc (or a table of words, high byte first).
void recognise_table_jump(const frame::TraceView& view, frame::TraceFindings& found);

} // namespace i8051
