// The 8051's vectors and the tables behind jmp @a+dptr.
#include "i8051/tracing.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "frame/context.h"
#include "frame/trace_idioms.h"
#include "i8051/opcodes.h"

namespace i8051 {

std::vector<frame::TraceVector> vectors() {
    constexpr uint8_t IE = 0xA8;
    // An interrupt vector is entered only once the program enables its interrupt:
    // a write to IE, or setb of its bit. (Programs that use none put other code
    // there, as sdcc does.) The external interrupts are not named int0 and int1:
    // those are the names of their pins, which the assembler knows.
    struct Named {
        uint32_t address;
        const char* name;
        int enable_bit; // bit address in IE; -1: reset
    };
    static const Named named[] = {
        {0x0000, "reset", -1},    {0x0003, "extint0", 0xA8}, {0x000B, "timer0", 0xA9}, {0x0013, "extint1", 0xAA},
        {0x001B, "timer1", 0xAB}, {0x0023, "serial", 0xAC},  {0x002B, "timer2", 0xAD},
    };
    const std::vector<std::vector<uint8_t>> ie_writes = {
        {0x75, IE}, {0x43, IE}, {0x42, IE}, {0xF5, IE}, {0xD0, IE}, {0x86, IE}, {0x87, IE}, {0x88, IE},
        {0x89, IE}, {0x8A, IE}, {0x8B, IE}, {0x8C, IE}, {0x8D, IE}, {0x8E, IE}, {0x8F, IE},
    };
    std::vector<frame::TraceVector> v;
    for (const Named& n : named) {
        frame::TraceVector vector;
        vector.address = n.address;
        vector.name = n.name;
        if (n.enable_bit >= 0) {
            vector.when = frame::TraceVector::When::Called;
            vector.enabled_by = ie_writes;
            vector.enabled_by.push_back({0xD2, static_cast<uint8_t>(n.enable_bit)}); // setb
        }
        v.push_back(vector);
    }
    v.back().only_for = "8052";
    return v;
}

namespace {

constexpr uint8_t ACC = 0xE0, DPL = 0x82, DPH = 0x83;

// A value along the path, as far as the recogniser follows it. Whatever the path
// does not show is taken for the unknown index of the table.
struct Val {
    enum Kind : uint8_t {
        Index, // mult times the index, plus v (8 bits)
        Const, // v
        Byte,  // the byte of a table at v + mult times the index
    };
    Kind kind = Index;
    uint8_t mult = 1;
    uint32_t v = 0;
};

Val constant(uint32_t v) { return Val{Val::Const, 1, v & 0xFF}; }

// An offset added before a value is stored belongs to the index (the stored value
// is the index from then on, in A too); one added after that belongs to the table
// (add a,#(T-3-$); movc a,@a+pc).
Val stored(Val v) {
    if (v.kind == Val::Index) v.v = 0;
    return v;
}

Val sum(const Val& x, const Val& y) {
    if (x.kind == Val::Const && y.kind == Val::Const) return constant(x.v + y.v);
    if (x.kind == Val::Index && y.kind == Val::Const) return Val{Val::Index, x.mult, (x.v + y.v) & 0xFF};
    if (x.kind == Val::Const && y.kind == Val::Index) return Val{Val::Index, y.mult, (x.v + y.v) & 0xFF};
    if (x.kind == Val::Index && y.kind == Val::Index)
        return Val{Val::Index, static_cast<uint8_t>(x.mult + y.mult), (x.v + y.v) & 0xFF};
    return Val{};
}

// What the mnemonic text says an opcode writes besides its direct operand.
struct Writes {
    bool a = false;
    int reg = -1;        // r0..r7
    bool direct = false; // the first operand byte names the destination
};

Writes writes_of(uint8_t op) {
    Writes w;
    const std::string_view text = mnemonic_table[op];
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return w;
    const std::string_view mnemonic = text.substr(0, blank), first = text.substr(blank + 1);
    if (mnemonic == "cjne" || mnemonic == "push") return w;
    w.a = first == "a" || first.substr(0, 2) == "a," || first == "ab";
    if (first.size() >= 2 && first[0] == 'r' && first[1] >= '0' && first[1] <= '7') w.reg = first[1] - '0';
    const uint8_t kind = operand_kind(op);
    w.direct = first.empty() && (kind == KIND_DIRECT || kind == KIND_DIR_IMM || kind == KIND_DIR_REL);
    return w;
}

class Machine {
public:
    explicit Machine(const frame::TraceView& view) : view_(view) {}

    // The step and the address of the step after it on the path (-1: none).
    void step(const frame::PathStep& s, int64_t next);

    Val a, dpl, dph;

private:
    Val read(uint8_t direct) const {
        if (direct == ACC) return a;
        if (direct == DPL) return dpl;
        if (direct == DPH) return dph;
        if (direct < 8) return r_[direct];
        return Val{};
    }
    void write(uint8_t direct, const Val& v) {
        if (direct == ACC) a = v;
        else if (direct == DPL) dpl = v;
        else if (direct == DPH) dph = v;
        else if (direct < 8) r_[direct] = stored(v);
    }
    // movc: the byte at base plus A.
    Val lookup(uint32_t base) const {
        if (a.kind == Val::Const) return constant(view_.byte((base + a.v) & 0xFFFF));
        if (a.kind == Val::Index) return Val{Val::Byte, a.mult, (base + a.v) & 0xFFFF};
        return Val{};
    }

    const frame::TraceView& view_;
    std::array<Val, 8> r_{};
    std::vector<Val> stack_;
};

void Machine::step(const frame::PathStep& s, int64_t next) {
    const uint32_t at = s.address;
    const uint8_t op = view_.byte(at), b1 = view_.byte((at + 1) & 0xFFFF), b2 = view_.byte((at + 2) & 0xFFFF);
    if (s.insn.call) {
        if (s.insn.target_count && next == s.insn.targets[0]) { // into the callee: the return address, low byte first
            const uint32_t back = (at + s.insn.length) & 0xFFFF;
            stack_.push_back(constant(back));
            stack_.push_back(constant(back >> 8));
            return;
        }
        // Behind the call: the callee may have changed anything.
        a = dpl = dph = Val{};
        r_.fill(Val{});
        stack_.clear();
        return;
    }
    const unsigned n = op & 7;
    switch (op) {
    case 0x74: a = constant(b1); return;              // mov a,#
    case 0xE4: a = constant(0); return;               // clr a
    case 0x24: a = sum(a, constant(b1)); return;      // add a,#
    case 0x04: a = sum(a, constant(1)); return;       // inc a
    case 0x14: a = sum(a, constant(0xFF)); return;    // dec a
    case 0x25: a = sum(a, read(b1)); return;          // add a,direct (acc: twice)
    case 0x83: a = lookup((at + 1) & 0xFFFF); return; // movc a,@a+pc
    case 0xE5: a = read(b1); return;                  // mov a,direct
    case 0xF5: write(b1, a); return;                  // mov direct,a
    case 0x75: write(b1, constant(b2)); return;       // mov direct,#
    case 0x85: write(b2, read(b1)); return;           // mov direct,direct
    case 0xC0: stack_.push_back(read(b1)); return;    // push
    case 0x90:                                        // mov dptr,#
        dph = constant(b1);
        dpl = constant(b2);
        return;
    case 0x93: // movc a,@a+dptr
        a = (dpl.kind == Val::Const && dph.kind == Val::Const) ? lookup(dph.v << 8 | dpl.v) : Val{};
        return;
    case 0xA3: // inc dptr
        if (dpl.kind == Val::Const && dph.kind == Val::Const) {
            const uint32_t d = ((dph.v << 8 | dpl.v) + 1) & 0xFFFF;
            dph = constant(d >> 8);
            dpl = constant(d);
        } else {
            dpl = dph = Val{};
        }
        return;
    case 0xD0: { // pop
        Val v;
        if (!stack_.empty()) {
            v = stack_.back();
            stack_.pop_back();
        }
        write(b1, v);
        return;
    }
    case 0x23: // rl a
        if (a.kind == Val::Index) a = Val{Val::Index, static_cast<uint8_t>(a.mult * 2), (a.v * 2) & 0xFF};
        else if (a.kind == Val::Const) a = constant(a.v << 1 | a.v >> 7);
        else a = Val{};
        return;
    default: break;
    }
    if (op >= 0xE8 && op <= 0xEF) a = r_[n];                     // mov a,rN
    else if (op >= 0xF8) r_[n] = a = stored(a);                  // mov rN,a
    else if (op >= 0x78 && op <= 0x7F) r_[n] = constant(b1);     // mov rN,#
    else if (op >= 0xA8 && op <= 0xAF) r_[n] = stored(read(b1)); // mov rN,direct
    else if (op >= 0x88 && op <= 0x8F) write(b1, r_[n]);         // mov direct,rN
    else if (op >= 0x28 && op <= 0x2F) a = sum(a, r_[n]);        // add a,rN
    else if (op >= 0xC8 && op <= 0xCF) {                         // xch a,rN
        std::swap(a, r_[n]);
        r_[n] = stored(r_[n]);
    } else {
        const Writes w = writes_of(op);
        if (w.a) a = Val{};
        if (w.reg >= 0) r_[w.reg] = Val{};
        if (w.direct) write(b1, Val{});
        if (op == 0xC5) write(b1, Val{}); // xch a,direct
        // A bit of the accumulator (clr acc.7, ...).
        const uint8_t kind = operand_kind(op);
        if ((kind == KIND_BIT || kind == KIND_BIT_REL) && (b1 & 0xF8) == ACC && !w.a) a = Val{};
    }
}

// The targets of split low and high byte tables, count entries each.
std::vector<uint32_t> split_targets(const frame::TraceView& view, uint32_t low, uint32_t high, unsigned count,
                                    unsigned mult, uint32_t add) {
    std::vector<uint32_t> targets;
    for (unsigned k = 0; k < count; ++k)
        targets.push_back(((view.byte((low + k * mult) & 0xFFFF) | view.byte((high + k * mult) & 0xFFFF) << 8) + add) &
                          0xFFFF);
    return targets;
}

// Offsets from base in a table of bytes at table: as many as lead to plausible
// code before the first target above the table.
void offset_table(const frame::TraceView& view, uint32_t base, uint32_t table, frame::TraceFindings& found) {
    std::vector<uint32_t> targets;
    uint32_t limit = table + 256;
    for (uint32_t at = table; at < limit; ++at) {
        const uint32_t t = (base + view.byte(at)) & 0xFFFF;
        if ((t >= table && t <= at) || !frame::plausible_code(view, t)) break;
        if (t > table) limit = std::min(limit, t);
        targets.push_back(t);
    }
    if (frame::report_targets(view, targets, found))
        frame::report_table(found, table, static_cast<uint32_t>(targets.size()), frame::TraceTable::Kind::Byte);
}

} // namespace

void recognise_table_jump(const frame::TraceView& view, frame::TraceFindings& found) {
    const auto path = view.path();
    if (path.empty()) return;
    Machine m(view);
    for (size_t k = 0; k + 1 < path.size(); ++k) m.step(path[k], path[k + 1].address);
    const Val& a = m.a;
    if (m.dpl.kind == Val::Const && m.dph.kind == Val::Const) {
        const uint32_t base = m.dph.v << 8 | m.dpl.v;
        if (a.kind == Val::Const) {
            frame::report_targets(view, {(base + a.v) & 0xFFFF}, found);
        } else if (a.kind == Val::Index && (a.mult == 2 || a.mult == 3)) {
            frame::report_jump_table(view, (base + a.v) & 0xFFFF, a.mult, (256 - a.v + a.mult - 1) / a.mult, found);
        } else if (a.kind == Val::Byte && a.mult == 1) {
            offset_table(view, base, a.v, found);
        }
        return;
    }
    if (m.dpl.kind != Val::Byte || m.dph.kind != Val::Byte || m.dpl.mult != m.dph.mult || a.kind != Val::Const) return;
    const uint32_t low = m.dpl.v, high = m.dph.v;
    if (m.dpl.mult == 1) {
        // Two tables of bytes, one behind the other: the distance is their length.
        const uint32_t count = high > low ? high - low : low - high;
        if (count == 0 || count > 256) return;
        if (frame::report_targets(view, split_targets(view, low, high, count, 1, a.v), found)) {
            frame::report_table(found, low, count, frame::TraceTable::Kind::Byte);
            frame::report_table(found, high, count, frame::TraceTable::Kind::Byte);
        }
    } else if (m.dpl.mult == 2 && low == high + 1 && a.v == 0) {
        // Words, high byte first: as many as lead to plausible code before the first
        // target above the table.
        std::vector<uint32_t> targets;
        uint32_t limit = high + 256;
        for (uint32_t at = high; at + 1 < limit; at += 2) {
            const uint32_t t = view.word(at, false);
            if ((t >= high && t < at + 2) || !frame::plausible_code(view, t)) break;
            if (t > high) limit = std::min(limit, t);
            targets.push_back(t);
        }
        if (frame::report_targets(view, targets, found))
            frame::report_table(found, high, static_cast<uint32_t>(targets.size()) * 2,
                                frame::TraceTable::Kind::Address);
    }
}

} // namespace i8051
