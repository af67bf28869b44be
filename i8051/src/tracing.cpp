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

// A word of two such bytes ends a table of addresses (a null pointer, or filler).
bool filler(uint8_t b) { return b == 0x00 || b == 0xFF; }

constexpr uint8_t ACC = 0xE0, B = 0xF0, DPL = 0x82, DPH = 0x83;

// A 16-bit sum along the path: base plus mult times the unknown index.
struct Sum {
    uint32_t base = 0;
    uint8_t mult = 1;
};

// An 8-bit value along the path, as far as the recogniser follows it. Whatever the
// path does not show is taken for the unknown index of the table.
struct Val {
    enum Kind : uint8_t {
        Index, // mult times the index, plus v (8 bits)
        Const, // v
        Byte,  // the byte of a table at v + mult times the index
        Low,   // the low byte of sums[id] + v (mul ab, then add)
        High,  // the high byte of sums[id] + v (then addc)
    };
    Kind kind = Index;
    uint8_t mult = 1;
    uint32_t v = 0;
    uint32_t id = 0;
};

Val constant(uint32_t v) { return Val{Val::Const, 1, v & 0xFF}; }
Val index(uint8_t mult, uint32_t v) { return Val{Val::Index, mult, v & 0xFF}; }

// An offset added before a value is stored belongs to the index (the stored value
// is the index from then on, in A too); one added after that belongs to the table
// (add a,#(T-3-$); movc a,@a+pc).
Val stored(Val v) {
    if (v.kind == Val::Index) v.v = 0;
    return v;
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

// DPTR as a whole.
struct Pointer {
    enum Kind : uint8_t { Unknown, Const, Sum } kind = Unknown;
    uint32_t base = 0; // Const: the value
    uint8_t mult = 1;
};

class Machine {
public:
    explicit Machine(const frame::TraceView& view) : view_(view) {}

    // The step and the address of the step after it on the path (-1: none).
    void step(const frame::PathStep& s, int64_t next);

    Pointer dptr() const;

    Val a, dpl, dph;

private:
    Val read(uint8_t direct) const {
        if (direct == ACC) return a;
        if (direct == B) return b_;
        if (direct == DPL) return dpl;
        if (direct == DPH) return dph;
        if (direct < 8) return r_[direct];
        return Val{};
    }
    void write(uint8_t direct, const Val& v) {
        if (direct == ACC) a = v;
        else if (direct == B) b_ = v;
        else if (direct == DPL) dpl = v;
        else if (direct == DPH) dph = v;
        else if (direct < 8) r_[direct] = stored(v);
    }
    void set_dptr(const Pointer& p);
    uint32_t new_sum(uint32_t base, uint8_t mult) {
        sums_.push_back(Sum{base & 0xFFFF, mult});
        return static_cast<uint32_t>(sums_.size() - 1);
    }
    void add(const Val& operand);
    void add_carry(const Val& operand);
    void multiply();
    // movc: the byte at base plus A.
    Val lookup(uint32_t base) const {
        if (a.kind == Val::Const) return constant(view_.byte((base + a.v) & 0xFFFF));
        if (a.kind == Val::Index) return Val{Val::Byte, a.mult, (base + a.v) & 0xFFFF};
        return Val{};
    }
    void forget() {
        a = b_ = dpl = dph = Val{};
        r_.fill(Val{});
        stack_.clear();
        carry_ = Carry{};
    }

    const frame::TraceView& view_;
    Val b_;
    std::array<Val, 8> r_{};
    std::vector<Val> stack_;
    std::vector<Sum> sums_;
    // What the last add left for an addc: the sum it added to, and the low addend.
    struct Carry {
        bool valid = false;
        bool from_index = false; // an index plus a constant; else sums[id] plus a constant
        uint8_t mult = 1;
        uint32_t id = 0;
        uint32_t low = 0; // the low byte of the addend, and the index's offset
    } carry_;
};

Pointer Machine::dptr() const {
    if (dpl.kind == Val::Const && dph.kind == Val::Const) return Pointer{Pointer::Const, dph.v << 8 | dpl.v, 1};
    if (dph.kind != Val::High) return Pointer{};
    const Sum& s = sums_[dph.id];
    const uint32_t value = (s.base + dph.v) & 0xFFFF;
    if (dpl.kind == Val::Low && dpl.id == dph.id && ((dpl.v ^ dph.v) & 0xFF) == 0)
        return Pointer{Pointer::Sum, value, s.mult};
    if (dpl.kind == Val::Index && dpl.mult == s.mult && s.base == 0 && dpl.v == (dph.v & 0xFF))
        return Pointer{Pointer::Sum, value, s.mult};
    return Pointer{};
}

void Machine::set_dptr(const Pointer& p) {
    if (p.kind == Pointer::Const) {
        dph = constant(p.base >> 8);
        dpl = constant(p.base);
    } else if (p.kind == Pointer::Sum) {
        const uint32_t id = new_sum(p.base, p.mult);
        dpl = Val{Val::Low, 1, 0, id};
        dph = Val{Val::High, 1, 0, id};
    } else {
        dpl = dph = Val{};
    }
}

void Machine::add(const Val& operand) {
    const Val& x = a.kind == Val::Const ? operand : a;
    const Val& c = a.kind == Val::Const ? a : operand;
    carry_ = Carry{};
    if (x.kind == Val::Const && c.kind == Val::Const) {
        a = constant(x.v + c.v);
    } else if (x.kind == Val::Index && c.kind == Val::Const) {
        carry_ = Carry{true, true, x.mult, 0, (x.v + c.v) & 0xFF};
        a = index(x.mult, x.v + c.v);
    } else if (x.kind == Val::Index && c.kind == Val::Index) {
        a = index(static_cast<uint8_t>(x.mult + c.mult), x.v + c.v);
    } else if (x.kind == Val::Low && c.kind == Val::Const) {
        carry_ = Carry{true, false, 1, x.id, (x.v + c.v) & 0xFF};
        a = Val{Val::Low, 1, (x.v + c.v) & 0xFF, x.id};
    } else {
        a = Val{};
    }
}

// addc after an add: the high byte of the 16-bit sum.
void Machine::add_carry(const Val& operand) {
    const Carry c = carry_;
    carry_ = Carry{};
    const Val& x = a.kind == Val::Const ? operand : a;
    const Val& k = a.kind == Val::Const ? a : operand;
    if (!c.valid || k.kind != Val::Const) {
        a = Val{};
        return;
    }
    if (c.from_index && x.kind == Val::Const) { // index + T, high byte: 0 + high(T) + carry
        const uint32_t id = new_sum(0, c.mult);
        a = Val{Val::High, 1, ((x.v + k.v) << 8) + c.low, id};
    } else if (!c.from_index && x.kind == Val::High && x.id == c.id) {
        a = Val{Val::High, 1, x.v + (k.v << 8) + c.low, c.id};
    } else {
        a = Val{};
    }
}

void Machine::multiply() {
    if (a.kind == Val::Const && b_.kind == Val::Const) {
        const uint32_t p = a.v * b_.v;
        a = constant(p);
        b_ = constant(p >> 8);
    } else if (a.kind == Val::Index && b_.kind == Val::Const) {
        const uint32_t id = new_sum(a.v * b_.v, static_cast<uint8_t>(a.mult * b_.v));
        a = Val{Val::Low, 1, 0, id};
        b_ = Val{Val::High, 1, 0, id};
    } else {
        a = b_ = Val{};
    }
}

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
        forget(); // behind the call: the callee may have changed anything
        return;
    }
    const bool keeps_carry = op == 0x34 || op == 0x35 || (op >= 0x38 && op <= 0x3F);
    const Carry carry = carry_;
    carry_ = Carry{};
    const unsigned n = op & 7;
    switch (op) {
    case 0x74: a = constant(b1); break;   // mov a,#
    case 0xE4: a = constant(0); break;    // clr a
    case 0x24: add(constant(b1)); return; // add a,#
    case 0x25: add(read(b1)); return;     // add a,direct (acc: twice)
    case 0x04:                            // inc a
        if (a.kind == Val::Const) a = constant(a.v + 1);
        else if (a.kind == Val::Index) a = index(a.mult, a.v + 1);
        else a = Val{};
        break;
    case 0x83: a = lookup((at + 1) & 0xFFFF); break;                                             // movc a,@a+pc
    case 0xA4: multiply(); break;                                                                // mul ab
    case 0xE5: a = read(b1); break;                                                              // mov a,direct
    case 0xF5: write(b1, a); break;                                                              // mov direct,a
    case 0x75: write(b1, constant(b2)); break;                                                   // mov direct,#
    case 0x85: write(b2, read(b1)); break;                                                       // mov direct,direct
    case 0xC0: stack_.push_back(read(b1)); break;                                                // push
    case 0x90: set_dptr(Pointer{Pointer::Const, static_cast<uint32_t>(b1 << 8 | b2), 1}); break; // mov dptr,#
    case 0x93: {                                                                                 // movc a,@a+dptr
        const Pointer p = dptr();
        if (p.kind == Pointer::Const) a = lookup(p.base);
        else if (p.kind == Pointer::Sum && a.kind == Val::Const) a = Val{Val::Byte, p.mult, (p.base + a.v) & 0xFFFF};
        else a = Val{};
        break;
    }
    case 0xA3: { // inc dptr
        Pointer p = dptr();
        p.base = (p.base + 1) & 0xFFFF;
        set_dptr(p);
        break;
    }
    case 0xD0: { // pop
        Val v;
        if (!stack_.empty()) {
            v = stack_.back();
            stack_.pop_back();
        }
        write(b1, v);
        break;
    }
    case 0x23: // rl a
        if (a.kind == Val::Index) a = index(static_cast<uint8_t>(a.mult * 2), a.v * 2);
        else if (a.kind == Val::Const) a = constant(a.v << 1 | a.v >> 7);
        else a = Val{};
        break;
    default:
        if (keeps_carry) {
            carry_ = carry;
            add_carry(op == 0x34 ? constant(b1) : op == 0x35 ? read(b1) : r_[n]); // addc
        } else if (op >= 0xE8 && op <= 0xEF) {
            a = r_[n]; // mov a,rN
        } else if (op >= 0xF8) {
            r_[n] = a = stored(a); // mov rN,a
        } else if (op >= 0x78 && op <= 0x7F) {
            r_[n] = constant(b1); // mov rN,#
        } else if (op >= 0xA8 && op <= 0xAF) {
            r_[n] = stored(read(b1)); // mov rN,direct
        } else if (op >= 0x88 && op <= 0x8F) {
            write(b1, r_[n]); // mov direct,rN
        } else if (op >= 0x28 && op <= 0x2F) {
            add(r_[n]); // add a,rN
            return;
        } else if (op >= 0xC8 && op <= 0xCF) { // xch a,rN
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
            // Instructions that leave A, the registers and the carry of an add alone.
            if (!w.a && w.reg < 0 && !w.direct && kind != KIND_BIT && kind != KIND_BIT_REL) carry_ = carry;
        }
        break;
    }
    // mov direct / mov r / push / pop between add and addc keep the carry as well.
    if (op == 0xF5 || op == 0x75 || op == 0x85 || op == 0xC0 || op == 0xD0 || op == 0xE5 || op == 0x74 || op == 0xE4 ||
        (op >= 0xE8 && op <= 0xEF) || op >= 0xF8 || (op >= 0x88 && op <= 0x8F) || (op >= 0xA8 && op <= 0xAF) ||
        (op >= 0x78 && op <= 0x7F))
        carry_ = carry;
}

// The targets of words at first, stride bytes apart: as many as lead to plausible
// code before the first target above the table (at most 128).
std::vector<uint32_t> word_targets(const frame::TraceView& view, uint32_t first, unsigned stride, bool low_first) {
    std::vector<uint32_t> targets;
    uint32_t limit = first + 128 * stride;
    for (uint32_t at = first; at + 2 <= limit; at += stride) {
        if (!view.loaded(at) || !view.loaded(at + 1) || (filler(view.byte(at)) && filler(view.byte(at + 1)))) break;
        const uint32_t t = view.word(at, low_first);
        if ((t >= first && t < at + 2) || !frame::plausible_code(view, t)) break;
        if (t > first) limit = std::min(limit, t);
        targets.push_back(t);
    }
    return targets;
}

// A table of words at first: an A range where vak reads such words (high byte
// first, no gaps), else two bytes of data for each entry.
void report_words(const frame::TraceView& view, uint32_t first, unsigned stride, bool low_first,
                  frame::TraceFindings& found) {
    const std::vector<uint32_t> targets = word_targets(view, first, stride, low_first);
    if (!frame::report_targets(view, targets, found)) return;
    const auto count = static_cast<uint32_t>(targets.size());
    if (stride == 2 && !low_first) {
        frame::report_table(found, first, 2 * count, frame::TraceTable::Kind::Address);
        return;
    }
    for (uint32_t k = 0; k < count; ++k)
        frame::report_table(found, first + k * stride, 2, frame::TraceTable::Kind::Byte);
}

// The targets of split low and high byte tables, count entries each.
std::vector<uint32_t> split_targets(const frame::TraceView& view, uint32_t low, uint32_t high, unsigned count,
                                    uint32_t add) {
    std::vector<uint32_t> targets;
    for (unsigned k = 0; k < count; ++k)
        targets.push_back(((view.byte((low + k) & 0xFFFF) | view.byte((high + k) & 0xFFFF) << 8) + add) & 0xFFFF);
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
    const Pointer p = m.dptr();
    if (p.kind == Pointer::Const) {
        if (a.kind == Val::Const) {
            frame::report_targets(view, {(p.base + a.v) & 0xFFFF}, found);
        } else if (a.kind == Val::Index && (a.mult == 2 || a.mult == 3)) {
            frame::report_jump_table(view, (p.base + a.v) & 0xFFFF, a.mult, (256 - a.v + a.mult - 1) / a.mult, found);
        } else if (a.kind == Val::Byte && a.mult == 1) {
            offset_table(view, p.base, a.v, found);
        }
        return;
    }
    if (a.kind != Val::Const) return;
    if (p.kind == Pointer::Sum) { // DPTR computed as a table address plus the index times 2 or 3
        if (p.mult == 2 || p.mult == 3) frame::report_jump_table(view, (p.base + a.v) & 0xFFFF, p.mult, 128, found);
        return;
    }
    if (m.dpl.kind != Val::Byte || m.dph.kind != Val::Byte || m.dpl.mult != m.dph.mult) return;
    const uint32_t low = m.dpl.v, high = m.dph.v, stride = m.dpl.mult;
    if (stride == 1) {
        // Two tables of bytes, one behind the other: the distance is their length.
        const uint32_t count = high > low ? high - low : low - high;
        if (count == 0 || count > 256) return;
        if (frame::report_targets(view, split_targets(view, low, high, count, a.v), found)) {
            frame::report_table(found, low, count, frame::TraceTable::Kind::Byte);
            frame::report_table(found, high, count, frame::TraceTable::Kind::Byte);
        }
    } else if (a.v == 0 && high == ((low + 1) & 0xFFFF)) {
        report_words(view, low, stride, true, found); // words low byte first (sdcc's code pointers)
    } else if (a.v == 0 && low == ((high + 1) & 0xFFFF)) {
        report_words(view, high, stride, false, found);
    }
}

} // namespace i8051
