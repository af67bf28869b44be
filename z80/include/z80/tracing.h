// What the code-flow tracer needs to know of the Z80 beyond decode(): its vectors,
// the tables behind jp (hl) / jp (ix) / jp (iy), and the routines that take data
// from behind their call.
#pragma once
#include <cstdint>
#include <vector>

#include "frame/trace_hooks.h"

namespace z80 {

// reset and nmi; the restart addresses once a reached rst calls them, 0038h also
// once a reached im 1 enables it.
std::vector<frame::TraceVector> vectors();

// What the path to a jp (hl) / (ix) / (iy) (its last step) leaves in the register,
// or to a ret on top of the stack (push de / ret, ex (sp),hl / ret: the tracer
// asks at a return whose address the code pushed):
//  - a constant: one target;
//  - a table address plus 3 or 2 times an index: a table of jp (sdcc's switch) or jr;
//  - a word read from a table at an address plus twice an index: a table of
//    addresses (ld e,(hl) / inc hl / ld d,(hl), or the (ix+d) loads), or a field of
//    a table of records;
//  - a word read from behind a call: the words of the case table there.
// The number of entries comes from a cp n (or sdcc's ld a,n / sub a,r) on the way
// that bounds the index, and stops at the code behind the table.
void recognise_register_jump(const frame::TraceView& view, frame::TraceFindings& found);

// Does the routine at callee (after jp instructions that lead to it; view.path()
// ends with the call) take data from behind its call? Followed on its straight
// way, it may go back past bytes behind the call (ret, jp (hl), or a routine it
// enters by ret that returns there): it takes those. A routine that takes the
// return address first (pop hl, ex (sp),hl) and loops reading through hl takes a
// string up to a 00 byte or a byte with bit 7 set when it goes back through hl,
// or a case table when it reads records of several bytes up to one beginning with
// 00 and jumps through one of their words.
frame::InlineData inline_data_of(const frame::TraceView& view, uint32_t callee);

} // namespace z80
