// What the code-flow tracer needs to know of the 8048 and 8041 beyond decode():
// their vectors and the byte tables behind jmpp @a.
#pragma once
#include <vector>

#include "frame/trace_hooks.h"
#include "i8048/tables.h"

namespace i8048 {

// reset; the external (8041: input buffer) interrupt once a reached en i enables
// it, the timer interrupt once a reached en tcnti does.
std::vector<frame::TraceVector> vectors();

// What the path to a jmpp @a (its last step) leaves in A: an index plus the offset
// of a table in the page (add a,#table), whose bytes are the page offsets of the
// targets; or a constant, one byte of the page.
void recognise_page_jump(const frame::TraceView& view, const OpcodeTables& tables, frame::TraceFindings& found);

} // namespace i8048
