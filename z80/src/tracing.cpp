// The Z80's vectors, the tables behind jp (hl) / (ix) / (iy), and the routines
// that take data from behind their call.
#include "z80/tracing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <map>
#include <span>

#include "frame/context.h"
#include "frame/trace_idioms.h"
#include "z80/pelk.h"

namespace z80 {

std::vector<frame::TraceVector> vectors() {
    std::vector<frame::TraceVector> v;
    auto add = [&](uint32_t address, const char* name, frame::TraceVector::When when) {
        frame::TraceVector vector;
        vector.address = address;
        vector.name = name;
        vector.when = when;
        v.push_back(vector);
    };
    add(0x0000, "reset", frame::TraceVector::When::Always);
    for (uint32_t a = 0x08; a <= 0x38; a += 8) {
        char name[8];
        std::snprintf(name, sizeof name, "rst%02x", static_cast<unsigned>(a));
        add(a, name, frame::TraceVector::When::Called);
    }
    v.back().enabled_by = {{0xED, 0x56}}; // im 1
    add(0x0066, "nmi", frame::TraceVector::When::Uncovered);
    return v;
}

namespace {

// A word of two such bytes ends a table of addresses (a null pointer, or filler).
bool filler(uint8_t b) { return b == 0x00 || b == 0xFF; }

// Register numbers as the opcodes give them; 6 is (hl).
enum Reg { B = 0, C, D, E, H, L, M, A };

// A 16-bit value along the path.
struct V16 {
    enum Kind : uint8_t {
        Unknown,
        Const, // base
        Addr,  // base + mult times the index
        Word,  // the word of a table at base + mult times the index (low byte first)
        // The return address of the call that entered the routine, plus what was
        // added (base).
        Return,
    };
    Kind kind = Unknown;
    uint8_t mult = 0;
    uint32_t base = 0;
};

// An 8-bit value along the path. Whatever the path does not show is taken for the
// unknown index of the table.
struct V8 {
    enum Kind : uint8_t {
        Index, // mult times the index, plus v
        Const, // v
        Byte,  // the byte of a table at v + mult times the index
        Half,  // the high or low byte of the 16-bit value halves[v]
    };
    Kind kind = Index;
    uint8_t mult = 1;
    bool high = false;
    uint32_t v = 0;
};

V8 const8(uint32_t v) { return V8{V8::Const, 1, false, v & 0xFF}; }
V16 const16(uint32_t v) { return V16{V16::Const, 0, v & 0xFFFF}; }

// An offset added before a value is copied belongs to the index (sdcc's case
// offset, add a,#0xf6 / ld c,a); the copy is the index from then on.
V8 copied(V8 v) {
    if (v.kind == V8::Index) v.v = 0;
    return v;
}

V8 add8(V8 x, V8 y) {
    // A byte the path does not give (read from a table, half of a word) is the index
    // too: add a,a of the byte behind a call doubles it.
    for (V8* v : {&x, &y})
        if (v->kind != V8::Const && v->kind != V8::Index) *v = V8{};
    if (x.kind == V8::Const && y.kind == V8::Const) return const8(x.v + y.v);
    if (x.kind == V8::Index && y.kind == V8::Const) return V8{V8::Index, x.mult, false, (x.v + y.v) & 0xFF};
    if (x.kind == V8::Const && y.kind == V8::Index) return V8{V8::Index, y.mult, false, (x.v + y.v) & 0xFF};
    if (x.kind == V8::Index && y.kind == V8::Index)
        return V8{V8::Index, static_cast<uint8_t>(x.mult + y.mult), false, (x.v + y.v) & 0xFF};
    return V8{};
}

V16 add16(const V16& x, const V16& y) {
    if (x.kind == V16::Const && y.kind == V16::Const) return const16(x.base + y.base);
    if (x.kind == V16::Return && y.kind == V16::Const) return V16{V16::Return, 0, (x.base + y.base) & 0xFFFF};
    if (x.kind == V16::Addr && y.kind == V16::Const) return V16{V16::Addr, x.mult, (x.base + y.base) & 0xFFFF};
    if (x.kind == V16::Const && y.kind == V16::Addr) return V16{V16::Addr, y.mult, (x.base + y.base) & 0xFFFF};
    if (x.kind == V16::Addr && y.kind == V16::Addr)
        return V16{V16::Addr, static_cast<uint8_t>(x.mult + y.mult), (x.base + y.base) & 0xFFFF};
    return V16{};
}

bool carry_condition(unsigned cc) { return cc == 2 || cc == 3; } // nc, c

// Words the machine keeps (its stack, the pairs its registers hold halves of), in
// place: a step adds one of each at most, and no walk takes as many steps (see
// the static_asserts by the walks), so none allocates.
constexpr size_t kMachineWords = 128;
class Words {
public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    void push_back(const V16& v) {
        if (size_ < kMachineWords) slots_[size_++].v = v; // (it never fills: the test is for safety)
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    const V16& back() const { return slots_[size_ - 1].v; }
    const V16& operator[](size_t k) const { return slots_[k].v; }
    bool any_return() const {
        for (size_t k = 0; k < size_; ++k)
            if (slots_[k].v.kind == V16::Return) return true;
        return false;
    }

private:
    union Slot {
        Slot() {}
        V16 v;
    };
    std::array<Slot, kMachineWords> slots_;
    size_t size_ = 0;
};

class Machine {
public:
    // inside: the machine runs through a routine on its own (calls in it keep the
    // stack); else along a path.
    explicit Machine(const frame::TraceView& view, bool inside = false) : view_(view), inside_(inside) {}

    // The step and the address of the step after it on the path (-1: none).
    void step(const frame::PathStep& s, int64_t next);
    V16 pair(int hi, int lo) const;
    V16 ix(bool y) const { return y ? iy_ : ix_; }
    // Entries the index may have: from cp n / ld a,n and sub a,r before a carry test.
    unsigned range() const { return range_; }
    void push(const V16& v) { stack_.push_back(v); }
    V16 pop() {
        if (stack_.empty()) return V16{};
        V16 v = stack_.back();
        stack_.pop_back();
        return v;
    }
    V16 top() const { return stack_.empty() ? V16{} : stack_.back(); }
    // Whether a return address is still anywhere the machine can read it back from.
    // No step makes one but a call into its callee: where none is left and the way
    // makes no such call, none turns up again.
    bool holds_return() const {
        auto ret = [](const V16& v) { return v.kind == V16::Return; };
        if (ret(ix_) || ret(iy_) || stack_.any_return()) return true;
        for (const V8& r : r_)
            if (r.kind == V8::Half && ret(halves_[r.v])) return true;
        return std::any_of(memory_.begin(), memory_.end(), [&](const auto& word) { return ret(word.second); });
    }

private:
    void set_pair(int hi, int lo, const V16& v);
    void forget() {
        r_.fill(V8{});
        ix_ = iy_ = V16{};
        if (!inside_) {
            stack_.clear();
            memory_.clear();
        }
    }
    // ld r,(pointer+d); a byte behind the call is known by its address (mult 0).
    V8 load(const V16& p, int d) const {
        if (p.kind == V16::Addr) return V8{V8::Byte, p.mult, false, (p.base + d) & 0xFFFF};
        if (p.kind == V16::Return) return V8{V8::Byte, 0, false, (p.base + d) & 0xFFFF};
        // A byte of the image is known; one in RAM (no byte loaded there) is whatever
        // the program put there: the index, as ld a,(nn) gives it.
        if (p.kind == V16::Const && view_.loaded((p.base + d) & 0xFFFF))
            return const8(view_.byte((p.base + d) & 0xFFFF));
        return V8{};
    }
    V16 rp(unsigned p) const { return p == 3 ? V16{} : pair(2 * p, 2 * p + 1); }
    void set_rp(unsigned p, const V16& v) {
        if (p < 3) set_pair(2 * p, 2 * p + 1, v);
    }
    V16 recall(uint32_t address) const {
        const auto it = memory_.find(address & 0xFFFF);
        return it == memory_.end() ? V16{} : it->second;
    }
    void store(uint32_t address, const V16& v) { memory_[address & 0xFFFF] = v; }
    // self: the operand is A itself
    void alu(unsigned y, const V8& operand, bool self = false);
    void condition(unsigned cc) {
        if (carry_condition(cc) && pending_ > 0) range_ = pending_;
    }
    // n: the byte behind the opcode
    void unprefixed(uint32_t at, uint8_t op, uint8_t n);
    void prefixed_cb(uint8_t op);
    void prefixed_ed(uint32_t at, uint8_t op);
    void prefixed_index(uint32_t at, bool y, uint8_t op);

    const frame::TraceView& view_;
    const bool inside_;
    std::array<V8, 8> r_{};
    V16 ix_, iy_;
    Words stack_;
    Words halves_;
    std::map<uint32_t, V16> memory_; // words stored with ld (nn),rr
    unsigned pending_ = 0, range_ = 0;
};

[[gnu::always_inline]] inline V16 Machine::pair(int hi, int lo) const {
    const V8& h = r_[hi];
    const V8& l = r_[lo];
    if (h.kind == V8::Const && l.kind == V8::Const) return const16(h.v << 8 | l.v);
    if (h.kind == V8::Half && l.kind == V8::Half && h.v == l.v && h.high && !l.high) return halves_[h.v];
    if (h.kind == V8::Const && h.v == 0 && l.kind == V8::Index) return V16{V16::Addr, l.mult, l.v};
    if (h.kind == V8::Byte && l.kind == V8::Byte && h.mult == l.mult && h.v == ((l.v + 1) & 0xFFFF))
        return V16{V16::Word, l.mult, l.v};
    return V16{};
}

[[gnu::always_inline]] inline void Machine::set_pair(int hi, int lo, const V16& v) {
    if (v.kind == V16::Const) {
        r_[hi] = const8(v.base >> 8);
        r_[lo] = const8(v.base);
    } else if (v.kind == V16::Unknown) {
        r_[hi] = r_[lo] = V8{};
    } else {
        const uint32_t id = static_cast<uint32_t>(halves_.size());
        halves_.push_back(v);
        r_[hi] = V8{V8::Half, 1, true, id};
        r_[lo] = V8{V8::Half, 1, false, id};
    }
}

// add, adc, sub, sbc, and, xor, or, cp of A with an operand.
[[gnu::always_inline]] inline void Machine::alu(unsigned y, const V8& operand, bool self) {
    V8& a = r_[A];
    switch (y) {
    case 0: a = add8(a, operand); break;
    case 2: // sub: sdcc's bound test ld a,#n / sub a,c / ret c
        pending_ = (a.kind == V8::Const && operand.kind == V8::Index) ? a.v + 1 : 0;
        a = V8{};
        break;
    case 4: // and a, or a leave A as it is
    case 6:
        if (!self) a = V8{};
        break;
    case 5: a = self ? const8(0) : V8{}; break;
    case 7: // cp n on the index
        pending_ = (a.kind == V8::Index && operand.kind == V8::Const) ? operand.v : 0;
        break;
    default: a = V8{}; break;
    }
}

// step and what it calls for most steps (unprefixed, pair, set_pair, alu) are
// inlined where the walks call it for every step.
[[gnu::always_inline]] inline void Machine::step(const frame::PathStep& s, int64_t next) {
    const uint32_t at = s.address;
    const uint8_t op = view_.byte(at);
    if (s.insn.call || s.insn.restart) {
        if (s.insn.conditional) condition((op >> 3) & 7);
        if (s.insn.target_count && next == s.insn.targets[0]) { // into the callee: the return address
            stack_.push_back(V16{V16::Return, 0, (at + s.insn.length) & 0xFFFF});
            return;
        }
        forget(); // behind the call: the callee may have changed anything
        return;
    }
    if (s.insn.conditional) {
        // jr cc, jp cc, ret cc (djnz too, which tests no flag)
        if (op == 0x10) r_[B] = V8{};
        else condition(op < 0x40 ? ((op >> 3) & 7) - 4 : (op >> 3) & 7);
        return;
    }
    const uint8_t second = view_.byte((at + 1) & 0xFFFF);
    switch (op) {
    case 0xCB: prefixed_cb(second); return;
    case 0xED: prefixed_ed(at, second); return;
    case 0xDD: prefixed_index(at, false, second); return;
    case 0xFD: prefixed_index(at, true, second); return;
    default: unprefixed(at, op, second); return;
    }
}

[[gnu::always_inline]] inline void Machine::unprefixed(uint32_t at, uint8_t op, uint8_t n) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    // The words the machine reads (ld rr,nn, ld hl,(nn), ...) come with x 0 alone.
    const uint32_t nn = x == 0 ? n | view_.byte((at + 2) & 0xFFFF) << 8 : 0;
    V8& a = r_[A];
    switch (x) {
    case 0:
        switch (z) {
        case 0:
            if (y == 1) a = V8{}; // ex af,af'
            return;
        case 1:
            if (q == 0 && p == 3) stack_.clear(); // ld sp,nn
            else if (q == 0) set_rp(p, const16(nn));
            else set_pair(H, L, add16(pair(H, L), rp(p)));
            return;
        case 2:
            if (q == 0 && p == 2) store(nn, pair(H, L));
            else if (q == 1 && p == 2) set_pair(H, L, recall(nn)); // ld hl,(nn)
            else if (q == 1 && p == 3) a = V8{};                   // ld a,(nn)
            else if (q == 1) a = load(rp(p), 0);                   // ld a,(bc) / (de)
            return;
        case 3:
            if (p == 3) stack_.clear(); // inc sp, dec sp
            if (p < 3) {
                const V16 v = rp(p);
                const uint32_t d = q ? 0xFFFF : 1;
                if (v.kind == V16::Const || v.kind == V16::Addr || v.kind == V16::Return)
                    set_rp(p, V16{v.kind, v.mult, (v.base + d) & 0xFFFF});
                else set_rp(p, V16{});
            }
            return;
        case 4:
        case 5:
            if (y != M) r_[y] = add8(r_[y], const8(z == 4 ? 1 : 0xFF));
            return;
        case 6:
            if (y != M) r_[y] = const8(n);
            return;
        default:
            if (y == 0 || y == 2) { // rlca, rla: twice the index
                if (a.kind == V8::Index) a = V8{V8::Index, static_cast<uint8_t>(a.mult * 2), false, (a.v * 2) & 0xFF};
                else a = V8{};
            } else if (y < 6) {
                a = V8{};
            }
            return;
        }
    case 1:
        if (y == M) return; // ld (hl),r; halt
        if (z == M) r_[y] = load(pair(H, L), 0);
        else r_[y] = r_[z] = copied(r_[z]);
        return;
    case 2: alu(y, z == M ? load(pair(H, L), 0) : r_[z], z == A); return;
    default: break;
    }
    switch (z) {
    case 1:
        if (q == 0) {
            if (p == 3) a = V8{}; // pop af
            else set_rp(p, pop());
        } else if (p == 1) { // exx
            for (int k : {B, C, D, E, H, L}) r_[k] = V8{};
        } else if (p == 3) { // ld sp,hl
            stack_.clear();
        }
        return;
    case 3:
        if (y == 3) {
            a = V8{};        // in a,(n)
        } else if (y == 4) { // ex (sp),hl
            const V16 v = pop();
            stack_.push_back(pair(H, L));
            set_pair(H, L, v);
        } else if (y == 5) { // ex de,hl
            std::swap(r_[D], r_[H]);
            std::swap(r_[E], r_[L]);
        }
        return;
    case 5:
        if (q == 0) stack_.push_back(p == 3 ? V16{} : rp(p));
        return;
    case 6: alu(y, const8(n)); return;
    default: return;
    }
}

void Machine::prefixed_cb(uint8_t op) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (z == M || x == 1) return; // memory, bit
    V8& r = r_[z];
    if (x == 0 && y == 4 && r.kind == V8::Index)
        r = V8{V8::Index, static_cast<uint8_t>(r.mult * 2), false, (r.v * 2) & 0xFF};
    else r = V8{};
}

void Machine::prefixed_ed(uint32_t at, uint8_t op) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    const uint32_t nn = view_.byte((at + 2) & 0xFFFF) | view_.byte((at + 3) & 0xFFFF) << 8;
    if (x == 1) {
        if (z == 0 && y != M) r_[y] = V8{};                  // in r,(c)
        else if (z == 2) set_pair(H, L, V16{});              // adc hl / sbc hl
        else if (z == 3 && q == 0) store(nn, rp(p));         // ld (nn),rr
        else if (z == 3 && q == 1 && p == 3) stack_.clear(); // ld sp,(nn)
        else if (z == 3 && q == 1) set_rp(p, recall(nn));    // ld rr,(nn)
        else if (z == 4 || (z == 7 && y >= 2)) r_[A] = V8{}; // neg, ld a,i/r, rrd, rld
    } else if (x == 2) {                                     // block instructions
        for (int k : {B, C, D, E, H, L}) r_[k] = V8{};
    }
}

void Machine::prefixed_index(uint32_t at, bool y_reg, uint8_t op) {
    V16& reg = y_reg ? iy_ : ix_;
    const auto d = static_cast<int8_t>(view_.byte((at + 2) & 0xFFFF));
    const uint32_t nn = view_.byte((at + 2) & 0xFFFF) | view_.byte((at + 3) & 0xFFFF) << 8;
    const unsigned y = (op >> 3) & 7, z = op & 7;
    switch (op) {
    case 0x21: reg = const16(nn); return; // ld ix,nn
    case 0x22: store(nn, reg); return;    // ld (nn),ix
    case 0x2A: reg = recall(nn); return;  // ld ix,(nn)
    case 0x09: reg = add16(reg, rp(0)); return;
    case 0x19: reg = add16(reg, rp(1)); return;
    case 0x29: reg = add16(reg, reg); return;
    case 0x39: reg = V16{}; return;
    case 0x23:
    case 0x2B:
        if (reg.kind == V16::Const || reg.kind == V16::Addr)
            reg = V16{reg.kind, reg.mult, (reg.base + (op == 0x23 ? 1 : 0xFFFF)) & 0xFFFF};
        else reg = V16{};
        return;
    case 0xF9: stack_.clear(); return; // ld sp,ix
    case 0xE1: reg = pop(); return;
    case 0xE5: stack_.push_back(reg); return;
    case 0xE3: {
        const V16 v = pop();
        stack_.push_back(reg);
        reg = v;
        return;
    }
    default: break;
    }
    if ((op >> 6) == 1 && z == M && y != M) r_[y] = load(reg, d); // ld r,(ix+d)
    else if ((op >> 6) == 2 && z == M) alu(y, load(reg, d));      // alu a,(ix+d)
}

// Words of a table at base, low byte first, stride bytes apart: count of them if
// the index is bounded, else as many as lead to plausible code before the first
// target above the table (at most 128).
std::vector<uint32_t> word_targets(const frame::TraceView& view, uint32_t base, unsigned stride, unsigned count) {
    std::vector<uint32_t> targets;
    const unsigned most = count ? count : 128;
    uint32_t limit = base + stride * most;
    for (uint32_t at = base; at + 2 <= limit; at += stride) {
        if (!view.loaded(at) || !view.loaded(at + 1) || (filler(view.byte(at)) && filler(view.byte(at + 1)))) break;
        const uint32_t t = view.word(at, true);
        if (t >= base && t < at + 2) break;
        if (!frame::plausible_code(view, t)) {
            if (count) return {}; // a bounded table must lead to code everywhere
            break;
        }
        if (!count && t > base) limit = std::min(limit, t);
        targets.push_back(t);
    }
    return targets;
}

// What a routine entered by a call does with the bytes behind the call.
struct Behind {
    enum Kind : uint8_t {
        Nothing, // it returns behind the call, or nothing is sure
        Bytes,   // it goes back count bytes further
        String,  // it goes back behind a string that a 00 byte ends
        Bit7,    // ... that a byte with bit 7 set ends
        Records, // it reads records of `record` bytes up to one that begins with 00 (a case
                 // table: a byte and an address each), and jumps to one of the addresses
    };
    Kind kind = Nothing;
    unsigned count = 0;
    unsigned record = 0;
};

// The routine a call or rst at callee enters, after the jp instructions that lead
// to it (a restart address often holds one).
uint32_t routine_start(const frame::TraceView& view, uint32_t callee) {
    uint32_t start = callee & 0xFFFF;
    for (int k = 0; k < 4 && view.loaded(start) && view.byte(start) == 0xC3; ++k) start = view.word(start + 1, true);
    return start;
}

// What a first byte says of the words an instruction takes off the stack or puts
// on it (pops_word, pushes_word): looked up once, as the walks ask at every step.
constexpr uint8_t kPops = 1, kPushes = 2, kIndex = 4; // kIndex: dd or fd, the second byte says
constexpr std::array<uint8_t, 256> kStackUse = [] {
    std::array<uint8_t, 256> use{};
    for (uint8_t op : {0xC1, 0xD1, 0xE1, 0xE3}) use[op] |= kPops;
    for (uint8_t op : {0xC5, 0xD5, 0xE5, 0xE3}) use[op] |= kPushes;
    use[0xDD] = use[0xFD] = kIndex;
    return use;
}();

// The instruction at a, of first byte op, with `what` of it (kPops or kPushes);
// behind dd or fd the second byte as a first one, of hl (e1, e3, e5).
bool uses_stack(const frame::TraceView& view, uint32_t a, uint8_t op, uint8_t what) {
    const uint8_t use = kStackUse[op];
    if (!(use & kIndex)) return use & what;
    const uint8_t second = view.byte((a + 1) & 0xFFFF);
    return (second & 0xF0) == 0xE0 && (kStackUse[second] & what);
}

// The instructions that take a word off the stack, as Machine::step reads them:
// pop bc / de / hl / ix / iy, ex (sp),hl / ix / iy.
bool pops_word(const frame::TraceView& view, uint32_t a, uint8_t op) { return uses_stack(view, a, op, kPops); }

// Where the straight way goes on behind the instruction in at a (jumps taken,
// calls returning), or kNoWay where it ends.
constexpr uint32_t kNoWay = ~0u;
uint32_t way_on(const frame::Instruction& in, uint32_t a) {
    if (in.falls_through || in.call || in.restart) return (a + in.length) & 0xFFFF;
    return in.target_count ? in.targets[0] : kNoWay;
}

constexpr unsigned kStraightSteps = 96; // a straight way ends after as many steps

// The steps of a straight way as a walk decoded them (left unset before).
union WayStep {
    WayStep() {}
    frame::PathStep step;
};
using Way = std::array<WayStep, kStraightSteps>;

// The steps from start to a ret or jp (hl) on the straight way, where the way can
// go back past the call; else kStraightSteps. It takes a word off the stack first
// (without that the return address stays where the call put it, and a ret or jp
// (hl) goes back right behind the call: most routines, found by decoding alone),
// and comes to the ret or jp (hl) within the steps (most ways through bytes that
// are no code end before). The first `walked` steps are left in way.
//
// The way from an address is a fact of the image, and the ways of many callees run
// together: per address the view's address memo keeps 1 + the steps from it to the
// first ret or jp (hl) (kStraightSteps where that many or more, or where the way
// ends before), with kPopFirst where a word is taken off before; 0: not known yet;
// kOnWay while the walk is on it, so that it sees where it comes round again. (A
// view without the memo sees no loop: the walk goes on to the limit, with the same
// answer.)
constexpr uint8_t kPopFirst = 0x80, kOnWay = 0x7F;
unsigned steps_back_past(const frame::TraceView& view, uint32_t start, Way& way, unsigned& walked) {
    const frame::RunContext& ctx = view.context();
    const std::span<uint8_t> memo = view.address_memo();
    uint8_t* const known = memo.data();
    const size_t kept = memo.size();
    std::array<uint64_t, 2> pops{}; // bit k: step k takes a word off
    auto note = [&](uint32_t a, unsigned steps, bool pop) {
        if (a < kept) known[a] = static_cast<uint8_t>((steps + 1) | (pop ? kPopFirst : 0));
    };
    // The steps walked lead on to a place `steps` steps from the ret or jp (hl), each
    // one step further than the next: noted; pop: a word is taken off on the way
    // from there. (From the last step that takes a word off back to the first, a
    // word is taken off on the way from each.)
    auto settle = [&](unsigned steps, bool pop) {
        unsigned last_pop = ~0u; // none
        if (pops[1]) last_pop = 127 - static_cast<unsigned>(std::countl_zero(pops[1]));
        else if (pops[0]) last_pop = 63 - static_cast<unsigned>(std::countl_zero(pops[0]));
        for (unsigned k = walked; k-- > 0;) {
            steps = std::min(steps + 1, kStraightSteps);
            pop |= k == last_pop;
            note(way[k].step.address, steps, pop);
        }
        return pop ? steps : kStraightSteps;
    };
    walked = 0;
    uint32_t a = start;
    for (; walked < kStraightSteps; ++walked) {
        if (a < kept) {
            if (const uint8_t here = known[a]) {
                if (here == kOnWay) return settle(kStraightSteps, false); // a loop
                return settle((here & ~kPopFirst) - 1u, here & kPopFirst);
            }
        }
        if (!view.loaded_here(a)) return settle(kStraightSteps, false); // off the image
        if (a < kept) known[a] = kOnWay;
        frame::PathStep& s = way[walked].step;
        s.address = a;
        s.state = frame::FlowState{}; // (the Z80 has no flow state)
        s.insn = decode_at(ctx.images, a);
        const uint8_t op = view.byte(a);
        if (!s.insn.defined) {
            note(a, kStraightSteps, false);
            return settle(kStraightSteps, false);
        }
        if (op == 0xC9 || op == 0xE9) {
            note(a, 0, false);
            return settle(0, false);
        }
        if (pops_word(view, a, op)) pops[walked >> 6] |= uint64_t{1} << (walked & 63);
        if ((a = way_on(s.insn, a)) == kNoWay) {
            ++walked;
            return settle(kStraightSteps, false);
        }
    }
    // The others may come to one a step or more beyond.
    for (unsigned k = 0; k < walked; ++k)
        if (way[k].step.address < kept) known[way[k].step.address] = 0;
    note(start, kStraightSteps, false);
    return kStraightSteps;
}

// The routine on its straight way (conditions not taken, calls returning): the
// number of bytes behind the call it goes back past, or 0.
unsigned straight_return(const frame::TraceView& view, uint32_t start, uint32_t back) {
    const frame::RunContext& ctx = view.context();
    Way way;
    unsigned walked = 0;
    const unsigned last = steps_back_past(view, start, way, walked);
    if (last >= kStraightSteps) return 0;
    static_assert(kStraightSteps + 1 <= kMachineWords); // the return address and a word a step
    Machine m(view, true);
    m.push(V16{V16::Return, 0, back});
    // Up to the ret or jp (hl) the way is loaded and defined, and meets no address twice.
    uint32_t a = start;
    frame::PathStep beyond; // a step past those walked, decoded anew
    for (unsigned steps = 0; steps < last; ++steps) {
        const frame::PathStep* s = &beyond; // (the walked steps are read where they lie)
        if (steps < walked) {
            s = &way[steps].step;
        } else {
            beyond.address = a;
            beyond.state = frame::FlowState{}; // (the Z80 has no flow state)
            beyond.insn = ctx.proc.decode(ctx, a, beyond.state);
        }
        m.step(*s, -1);
        if (!m.holds_return()) return 0; // what is left of the way cannot go back past the call
        a = way_on(s->insn, a);
    }
    // Where it goes back to: the return address it stepped on.
    auto past = [&](const V16& v) {
        const uint32_t k = (v.base - back) & 0xFFFF;
        return v.kind == V16::Return && k >= 1 && k <= 256 ? k : 0u;
    };
    if (view.byte(a) == 0xC9) { // ret: to the return address, or into a routine that returns there
        const V16 to = m.pop();
        return past(to) ? past(to) : past(m.top());
    }
    return past(m.pair(H, L)); // jp (hl)
}

Behind behind_routine(const frame::TraceView& view, uint32_t callee, uint32_t back);

// The answer depends on the image and the callee alone: the straight way's
// addresses come from the image, and every return address the machine holds is
// back plus a constant the image gives. So it is kept per callee for the trace.
Behind behind_call(const frame::TraceView& view, uint32_t callee, uint32_t back) {
    auto* memo = view.memo();
    if (!memo) return behind_routine(view, callee, back);
    const uint64_t key = uint64_t{1} << 32 | (callee & 0xFFFF); // the tag keeps other hooks' keys apart
    if (const uint64_t* known = memo->find(key)) {
        const uint64_t v = *known;
        return Behind{static_cast<Behind::Kind>(v & 0xFF), static_cast<unsigned>(v >> 8 & 0xFFFFFF),
                      static_cast<unsigned>(v >> 32)};
    }
    const Behind b = behind_routine(view, callee, back);
    memo->set(key) = uint64_t{b.kind} | uint64_t{b.count} << 8 | uint64_t{b.record} << 32;
    return b;
}

Behind behind_routine(const frame::TraceView& view, uint32_t callee, uint32_t back) {
    const uint32_t start = routine_start(view, callee);
    if (!view.loaded(start)) return {};
    if (const unsigned k = straight_return(view, start, back)) return Behind{Behind::Bytes, k, 0};
    // A loop over the bytes: only in a routine that takes the return address first.
    if (view.byte(start) != 0xE1 && view.byte(start) != 0xE3) return {};

    // A loop: what it reads through hl, how it tests the bytes, how it goes on.
    constexpr uint32_t kWindow = 128;
    constexpr unsigned kMaxInstructions = 64;
    const frame::RunContext& ctx = view.context();
    std::vector<uint8_t> seen(kWindow, 0);
    std::vector<uint32_t> work = {(start + 1) & 0xFFFF};
    bool reads = false, loop = false, zero_test = false, zero_branch = false, sign_test = false;
    bool sign_branch = false, bit7 = false, carry_shift = false, carry_branch = false;
    bool jump_hl = false, ret = false, push_back = false, breaks_hl = false;
    unsigned steps = 0, increments = 0;
    while (!work.empty() && steps < kMaxInstructions) {
        const uint32_t a = work.back();
        work.pop_back();
        if (a <= start || a - start >= kWindow || seen[a - start] || !view.loaded(a)) continue;
        seen[a - start] = 1;
        ++steps;
        frame::FlowState state = ctx.proc.entry_state(a);
        const frame::Instruction in = ctx.proc.decode(ctx, a, state);
        if (!in.defined) return {};
        const uint8_t op = view.byte(a), second = view.byte((a + 1) & 0xFFFF);
        const unsigned cc = (op >> 3) & 7;
        switch (op) {
        case 0x7E:
        case 0x46:
        case 0x4E:
        case 0x56:
        case 0x5E:
        case 0xBE:
        case 0xB6:
        case 0xA6: reads = true; break;
        case 0xB7:
        case 0xA7: zero_test = sign_test = true; break; // or a, and a
        case 0xFE:                                      // cp 0, cp 80h
            if (second == 0) zero_test = true;
            if (second == 0x80) bit7 = true;
            break;
        case 0xE6: // and 80h
            if (second == 0x80) bit7 = true;
            break;
        case 0x07:
        case 0x17:
        case 0x87: carry_shift = true; break; // rlca, rla, add a,a
        case 0xCB:
            if (second == 0x7F || second == 0x7E) bit7 = true;
            if (second == 0x27) carry_shift = true;
            break;
        case 0x23: ++increments; break;
        case 0xE9: jump_hl = true; break;
        case 0xC9: ret = true; break;
        case 0xE5:
        case 0xE3: push_back = true; break;
        case 0x21:
        case 0x2A:
        case 0x2B:
        case 0x09:
        case 0x19:
        case 0x29:
        case 0x39:
        case 0xEB:
        case 0xE1: breaks_hl = true; break;
        default:
            if ((op & 0xF8) == 0x60 || (op & 0xF8) == 0x68 || ((op & 0xC7) == 0x06 && (cc == H || cc == L)))
                breaks_hl = true; // ld h,r / ld l,r / ld h,n / ld l,n
            // inc r / dec r of one register: a test for zero
            if ((op & 0xC7) == 0x05 && cc != M && view.byte((a - 1) & 0xFFFF) == (op ^ 0x01)) zero_test = true;
            break;
        }
        if (in.conditional && op != 0x10) {
            const unsigned c = op < 0x40 ? cc - 4 : cc;
            zero_branch |= c <= 1;
            carry_branch |= carry_condition(c);
            sign_branch |= c >= 6;
        }
        for (unsigned k = 0; k < in.target_count; ++k) {
            const uint32_t t = in.targets[k];
            if (in.call || in.restart) continue;
            if (t > start && t <= a) loop = true;
            work.push_back(t);
        }
        if (in.falls_through) work.push_back((a + in.length) & 0xFFFF);
    }
    if (!reads || !loop) return {};
    const bool stops_at_bit7 = bit7 || (carry_shift && carry_branch) || (sign_test && sign_branch);
    const bool stops_at_zero = zero_test && zero_branch;
    if (stops_at_bit7 == stops_at_zero) return {};
    if (increments >= 2 && stops_at_zero && jump_hl) return Behind{Behind::Records, 0, increments};
    if (increments != 1 || breaks_hl || !(jump_hl || (ret && push_back))) return {};
    return Behind{stops_at_bit7 ? Behind::Bit7 : Behind::String, 0, 0};
}

// The length of a case table behind a call: records up to and with the first that
// begins with 00; 0 when there is none in 256 bytes.
unsigned records_length(const frame::TraceView& view, uint32_t back, unsigned record) {
    for (uint32_t at = back; at - back + record <= 256; at += record) {
        if (!view.loaded(at)) return 0;
        if (view.byte(at) == 0) return at - back + record;
    }
    return 0;
}

} // namespace

namespace {

// A jump to the word at `word`, read from behind a call on the path: the case
// tables of a routine such as "call switch / db key / dw case ... / db 0 / dw
// default". Reports the words of every record, else just this one.
void case_table(const frame::TraceView& view, std::span<const frame::PathStep> path, uint32_t word,
                frame::TraceFindings& found) {
    std::vector<uint32_t> words = {word};
    for (size_t k = path.size(); k-- > 0;) {
        const frame::PathStep& s = path[k];
        const uint32_t back = (s.address + s.insn.length) & 0xFFFF;
        if (!(s.insn.call || s.insn.restart) || s.insn.target_count == 0 || ((word - back) & 0xFFFF) >= 256) continue;
        const Behind b = behind_call(view, s.insn.targets[0], back);
        const unsigned length = b.kind == Behind::Records ? records_length(view, back, b.record) : 0;
        const uint32_t offset = (word - back) & 0xFFFF;
        if (length == 0 || offset + 2 > b.record) break;
        words.clear();
        for (uint32_t at = back + offset; at + 2 <= back + length; at += b.record) words.push_back(at);
        break;
    }
    std::vector<uint32_t> targets;
    for (uint32_t at : words) targets.push_back(view.word(at, true));
    if (!frame::report_targets(view, targets, found)) return;
    for (uint32_t at : words) frame::report_table(found, at, 2, frame::TraceTable::Kind::Address);
}

// push bc / de / hl / ix / iy, ex (sp),hl / ix / iy: a word that a ret may take
// (a call's return address is a plain return).
bool pushes_word(const frame::TraceView& view, uint32_t a, uint8_t op) { return uses_stack(view, a, op, kPushes); }

} // namespace

void recognise_register_jump(const frame::TraceView& view, frame::TraceFindings& found) {
    const auto path = view.path();
    if (path.empty()) return;
    const uint8_t last = view.byte(path.back().address);
    // A ret goes to a word the path pushed, or to what was on the stack before it:
    // the return address of a call (a plain return) or nothing the path shows.
    if (last == 0xC9 && std::none_of(path.begin(), path.end() - 1, [&](const frame::PathStep& s) {
            return pushes_word(view, s.address, view.byte(s.address));
        }))
        return;
    static_assert(frame::TraceView::kPathLength <= kMachineWords); // a word a step
    Machine m(view);
    for (size_t k = 0; k + 1 < path.size(); ++k) m.step(path[k], path[k + 1].address);
    const uint32_t at = path.back().address;
    const uint8_t op = view.byte(at);
    // jp (hl), jp (ix) / (iy), or a ret into what the code pushed (push de / ret,
    // ex (sp),hl / ret).
    const V16 target = op == 0xE9 ? m.pair(H, L) : op == 0xC9 ? m.top() : m.ix(op == 0xFD);
    // A ret to the return address a call pushed is a plain return.
    if (op == 0xC9 && target.kind == V16::Return) return;
    const unsigned range = m.range();
    switch (target.kind) {
    case V16::Const:
    case V16::Return: frame::report_targets(view, {target.base}, found); break;
    case V16::Addr:
        if (target.mult == 2 || target.mult == 3)
            frame::report_jump_table(view, target.base, target.mult, range ? range : 256, found);
        break;
    case V16::Word:
        if (target.mult == 0) {
            case_table(view, path, target.base, found);
        } else if (target.mult >= 2) {
            // Words of code addresses, one after the other or a field of a table of
            // records (sdcc's table of commands: name, handler, help).
            const std::vector<uint32_t> targets = word_targets(view, target.base, target.mult, range);
            if (!frame::report_targets(view, targets, found)) break;
            const auto count = static_cast<uint32_t>(targets.size());
            if (target.mult == 2) {
                frame::report_table(found, target.base, 2 * count, frame::TraceTable::Kind::Address);
            } else {
                for (uint32_t k = 0; k < count; ++k)
                    frame::report_table(found, target.base + k * target.mult, 2, frame::TraceTable::Kind::Address);
            }
        }
        break;
    default: break;
    }
}

frame::InlineData inline_data_of(const frame::TraceView& view, uint32_t callee) {
    const auto call = view.last_step();
    if (call.empty()) return {};
    const uint32_t back = (call.back().address + call.back().insn.length) & 0xFFFF;
    const Behind b = behind_call(view, callee, back);
    switch (b.kind) {
    case Behind::Bytes: return frame::InlineData{frame::InlineData::Kind::Count, b.count};
    case Behind::String: return frame::InlineData{frame::InlineData::Kind::ZeroTerminated, 0};
    case Behind::Bit7: return frame::InlineData{frame::InlineData::Kind::Bit7Terminated, 0};
    case Behind::Records:
        if (const unsigned n = records_length(view, back, b.record))
            return frame::InlineData{frame::InlineData::Kind::Count, n};
        return {};
    default: return {};
    }
}

} // namespace z80
