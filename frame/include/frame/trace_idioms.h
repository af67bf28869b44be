// What the processors' recognisers of computed jumps share: whether code can
// start at an address, and the tables they report.
#pragma once
#include <cstdint>
#include <vector>

#include "frame/trace_hooks.h"

namespace frame {

// Could code start at addr: a loaded byte outside the user's data, and a defined
// instruction whose bytes are all loaded there.
bool plausible_code(const TraceView& view, uint32_t addr);

// A table of jump instructions at base, stride bytes apart (sdcc's switch tables,
// hand-written dispatch): the entries in a row that are unconditional direct jumps
// of exactly stride bytes, at most max of them, and none at or beyond the lowest
// target above base (the code behind the table). Reports the table and each entry;
// returns how many entries it found.
unsigned report_jump_table(const TraceView& view, uint32_t base, unsigned stride, unsigned max, TraceFindings& found);

// The targets of a table of code addresses. Reports each target once, and nothing
// at all unless every target is plausible code; returns whether it reported.
bool report_targets(const TraceView& view, const std::vector<uint32_t>& targets, TraceFindings& found);

// Adds a table of the kind given unless it is empty.
void report_table(TraceFindings& found, uint32_t start, uint32_t length, TraceTable::Kind kind);

} // namespace frame
