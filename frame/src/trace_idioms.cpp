/*
 * Turns candidate addresses into trace findings: code entries to follow and byte ranges to mark as
 * tables. Each candidate must first decode as an instruction that fits the bytes already
 * classified. Findings are only appended, and the return value tells the caller whether, or how
 * many, entries were accepted.
 */
#include "frame/trace_idioms.h"

#include <algorithm>

#include "frame/context.h"

namespace frame {

namespace {

// Bytes known to be something else than the start of an instruction.
bool not_code(ByteRole role) {
    return role == ByteRole::UserData || role == ByteRole::Table || role == ByteRole::Inline ||
           role == ByteRole::CodeBody || role == ByteRole::RoutineBody;
}

} // namespace

bool plausible_code(const TraceView& view, uint32_t addr) {
    const RunContext& ctx = view.context();
    if (addr >= ctx.images.size() || !view.loaded(addr) || not_code(view.role(addr))) return false;
    FlowState state = ctx.proc.entry_state(addr);
    const Instruction in = ctx.proc.decode(ctx, addr, state);
    if (!in.defined) return false;
    // The operand bytes may overlap the inside of an instruction already traced, but not its
    // start, nor data.
    for (uint32_t k = 1; k < in.length; ++k) {
        const ByteRole role = view.role(addr + k);
        if (!view.loaded(addr + k) || (role != ByteRole::Unknown && role != ByteRole::CodeBody &&
                                       role != ByteRole::UserCode && role != ByteRole::RoutineBody))
            return false;
    }
    return true;
}

unsigned report_jump_table(const TraceView& view, uint32_t base, unsigned stride, unsigned max, TraceFindings& found) {
    const RunContext& ctx = view.context();
    uint32_t limit = ctx.images.size();
    std::vector<TraceEntry> entries;
    for (unsigned k = 0; k < max; ++k) {
        const uint32_t at = base + k * stride;
        // The first slot that fails ends the table; the entries before it are kept.
        if (at + stride > limit || !plausible_code(view, at)) break;
        FlowState state = ctx.proc.entry_state(at);
        const Instruction in = ctx.proc.decode(ctx, at, state);
        if (in.length != stride || in.falls_through || in.call || in.target_count != 1) break;
        const uint32_t target = in.targets[0];
        if (target >= base && target < at + stride) break; // into the table itself
        // A table cannot run into code it jumps to, so the lowest target above base caps it. With
        // base 0x100, stride 3 and a first target of 0x109, slots 0x100, 0x103 and 0x106 fit and
        // 0x109 stops the scan: three entries, 9 bytes.
        if (target > base) limit = std::min(limit, target);
        entries.push_back(TraceEntry{at, ctx.proc.entry_state(at)});
    }
    if (entries.empty()) return 0;
    report_table(found, base, static_cast<uint32_t>(entries.size()) * stride, TraceTable::Kind::Code);
    found.entries.insert(found.entries.end(), entries.begin(), entries.end());
    return static_cast<unsigned>(entries.size());
}

bool report_targets(const TraceView& view, const std::vector<uint32_t>& targets, TraceFindings& found) {
    if (targets.empty()) return false;
    // All or nothing: one implausible target rejects the list before anything is added to found.
    for (uint32_t t : targets)
        if (!plausible_code(view, t)) return false;
    const RunContext& ctx = view.context();
    // Several slots may share a target; sorting a copy lets unique drop the repeats, so each
    // address is entered once.
    std::vector<uint32_t> once = targets;
    std::sort(once.begin(), once.end());
    once.erase(std::unique(once.begin(), once.end()), once.end());
    for (uint32_t t : once) found.entries.push_back(TraceEntry{t, ctx.proc.entry_state(t)});
    return true;
}

void report_table(TraceFindings& found, uint32_t start, uint32_t length, TraceTable::Kind kind) {
    if (length == 0) return;
    TraceTable t;
    t.start = start;
    t.length = length;
    t.kind = kind;
    found.tables.push_back(t);
}

} // namespace frame
