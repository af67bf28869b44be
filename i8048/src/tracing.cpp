// The 8048's vectors and the byte tables behind jmpp @a.
#include "i8048/tracing.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "frame/context.h"
#include "frame/trace_idioms.h"

namespace i8048 {

std::vector<frame::TraceVector> vectors() {
    std::vector<frame::TraceVector> v(3);
    v[0].address = 0x000;
    v[0].name = "reset";
    v[1].address = 0x003;
    v[1].name = "extint";
    v[1].when = frame::TraceVector::When::Called;
    v[1].enabled_by = {{0x05}}; // en i
    v[2].address = 0x007;
    v[2].name = "timer";
    v[2].when = frame::TraceVector::When::Called;
    v[2].enabled_by = {{0x25}}; // en tcnti
    return v;
}

namespace {

// A along the path: an index (whatever the path does not show) plus an offset, or
// a constant.
struct Acc {
    bool known = false;
    uint32_t v = 0; // the constant, or the offset added to the index
};

// What the mnemonic text says an opcode writes: A, a register r0..r7.
struct Writes {
    bool a = false;
    int reg = -1;
};

Writes writes_of(const OpcodeTables& tables, uint8_t op) {
    Writes w;
    const std::string_view text = tables.mnemonic_table[op];
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return w;
    const std::string_view mnemonic = text.substr(0, blank), operands = text.substr(blank + 1);
    const std::string_view first = operands.substr(0, operands.find(','));
    const std::string_view second = first.size() < operands.size() ? operands.substr(first.size() + 1) : "";
    auto reg = [](std::string_view o) {
        return o.size() == 2 && o[0] == 'r' && o[1] >= '0' && o[1] <= '7' ? o[1] - '0' : -1;
    };
    w.a = first == "a";
    w.reg = reg(first);
    if (mnemonic == "xch" && reg(second) >= 0) w.reg = reg(second);
    return w;
}

// The page an instruction at addr reads its table from: that of the byte behind it.
uint32_t page_of(uint32_t addr) { return (addr + 1) & 0xF00; }

} // namespace

void recognise_page_jump(const frame::TraceView& view, const OpcodeTables& tables, frame::TraceFindings& found) {
    const auto path = view.path();
    if (path.empty()) return;
    Acc a;
    std::array<Acc, 8> r{};
    for (size_t k = 0; k + 1 < path.size(); ++k) {
        const uint32_t at = path[k].address;
        const uint8_t op = view.byte(at), n = view.byte(at + 1);
        if (path[k].insn.call) {
            // Into the callee nothing changes; behind the call anything may have.
            if (path[k].insn.target_count && path[k + 1].address == path[k].insn.targets[0]) continue;
            a = Acc{};
            r.fill(Acc{});
        } else if (op == 0x23) { // mov a,#
            a = Acc{true, n};
        } else if (op == 0x27) { // clr a
            a = Acc{true, 0};
        } else if (op == 0x03) { // add a,#
            a.v = (a.v + n) & 0xFF;
        } else if (op == 0x17 || op == 0x07) { // inc a, dec a
            a.v = (a.v + (op == 0x17 ? 1 : 0xFF)) & 0xFF;
        } else if (op >= 0xF8) { // mov a,rN: from here on, offsets belong to the table
            a = r[op & 7].known ? r[op & 7] : Acc{};
        } else if (op >= 0xA8 && op <= 0xAF) { // mov rN,a: the stored value is the index
            if (!a.known) a.v = 0;
            r[op & 7] = a;
        } else if (op >= 0xB8 && op <= 0xBF) { // mov rN,#
            r[op & 7] = Acc{true, n};
        } else if (op == 0xA3 || op == 0xE3) { // movp a,@a / movp3 a,@a
            a = Acc{};
        } else {
            const Writes w = writes_of(tables, op);
            if (w.a) a = Acc{};
            if (w.reg >= 0) r[w.reg] = Acc{};
        }
    }
    const uint32_t jump = path.back().address;
    const uint32_t page = page_of(jump);
    if (a.known) {
        frame::report_targets(view, {page | view.byte(page | a.v)}, found);
        return;
    }
    // A table of page offsets at page | a.v: as many as lead to plausible code,
    // up to the end of the page and the first target above the table.
    const uint32_t table = page | a.v;
    uint32_t limit = page + 0x100;
    std::vector<uint32_t> targets;
    for (uint32_t at = table; at < limit; ++at) {
        if (!view.loaded(at) || at == jump) break;
        const uint32_t t = page | view.byte(at);
        if ((t >= table && t <= at) || !frame::plausible_code(view, t)) break;
        if (t > table) limit = std::min(limit, t);
        targets.push_back(t);
    }
    if (frame::report_targets(view, targets, found))
        frame::report_table(found, table, static_cast<uint32_t>(targets.size()), frame::TraceTable::Kind::Byte);
}

} // namespace i8048
