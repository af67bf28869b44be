/*
 * Takes each opcode byte apart into bit fields and composes the text of the instruction it
 * encodes, or nothing where no documented one exists. plain, cb_text and ed cover the unprefixed,
 * CB and ED codes; indexed derives the DD and FD forms by rewriting the hl texts of plain.
 * with_operand adds the operand bytes, and documented_forms joins the groups into one list, which
 * layout_forms then turns into an image with addresses and finished branch targets. The operand
 * texts here and the byte constants in the header describe the same values and must change
 * together.
 */
#include "documented_forms.h"

#include <cstdio>
#include <optional>

namespace z80test {
namespace {

// Indexed by a three-bit register field. Entry 6 is memory, not a register, which is why 6 needs
// its own treatment in halt, in cb_text and in the ED in and out forms.
const char* const r_name[8] = {"b", "c", "d", "e", "h", "l", "(hl)", "a"};
const char* const rp_name[4] = {"bc", "de", "hl", "sp"};
// Used by push and pop only: pair 3 means af there and sp everywhere else.
const char* const rp2_name[4] = {"bc", "de", "hl", "af"};
const char* const cc_name[8] = {"nz", "z", "nc", "c", "po", "pe", "p", "m"};
// Each entry carries its own separator, so the operand is appended directly: "add a," + "b", but
// "sub " + "b".
const char* const alu_name[8] = {"add a,", "adc a,", "sub ", "sbc a,", "and ", "xor ", "or ", "cp "};
// The null entry marks the code without a documented rotation; cb_text must test for it before
// making a string of it.
const char* const rot_name[8] = {"rlc", "rrc", "rl", "rr", "sla", "sra", nullptr, "srl"};
// The address is eight times the index: 7 * 8 = 56 = 38h. Values below ten go without the h.
const char* const rst_name[8] = {"0", "8", "10h", "18h", "20h", "28h", "30h", "38h"};

const std::string imm = "3ch";
const std::string port = "7fh";
// The displacement byte is written as an unsigned number, although 85h is negative as a signed
// byte.
const std::string disp = "85h";
// The load and store tables in plain, and the searches in layout_forms and in the decode tests,
// spell this name out, so a new WORD means changing those too.
const std::string word_name = "X1234";

// Says which bytes with_operand has to append. N and PORT_N are both one byte but stand for
// different values, IMM and PORT.
enum Operand { NONE, N, NN, E, PORT_N };

struct Plain {
    std::string text;
    Operand operand = NONE;
};

// Unprefixed opcodes; nothing for CB, DD, ED, FD.
std::optional<Plain> plain(uint8_t op) {
    // For 3Ah, binary 00 111 010, x = 0, y = 7 and z = 2, so p = 3 and q = 1: entry 3 of the load
    // table, "ld a,(X1234)".
    unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    std::string ry = r_name[y], rz = r_name[z];
    switch (x) {
    case 0:
        switch (z) {
        case 0:
            if (y == 0) return Plain{"nop"};
            if (y == 1) return Plain{"ex af,af'"};
            if (y == 2) return Plain{"djnz {rel}", E};
            if (y == 3) return Plain{"jr {rel}", E};
            // Only the first four conditions exist for jr: 20h has y = 4 and gives nz, 38h has y =
            // 7 and gives c.
            return Plain{std::string("jr ") + cc_name[y - 4] + ",{rel}", E};
        case 1:
            if (q == 0) return Plain{std::string("ld ") + rp_name[p] + "," + word_name, NN};
            return Plain{std::string("add hl,") + rp_name[p]};
        case 2: {
            static const char* const store[4] = {"ld (bc),a", "ld (de),a", "ld (X1234),hl", "ld (X1234),a"};
            static const char* const load[4] = {"ld a,(bc)", "ld a,(de)", "ld hl,(X1234)", "ld a,(X1234)"};
            // q chooses between load and store. Entries 0 and 1 go through bc or de and take no
            // operand bytes; 2 and 3 name a 16-bit address.
            return Plain{q ? load[p] : store[p], p >= 2 ? NN : NONE};
        }
        case 3: return Plain{std::string(q ? "dec " : "inc ") + rp_name[p]};
        case 4: return Plain{"inc " + ry};
        case 5: return Plain{"dec " + ry};
        case 6: return Plain{"ld " + ry + "," + imm, N};
        default: {
            static const char* const misc[8] = {"rlca", "rrca", "rla", "rra", "daa", "cpl", "scf", "ccf"};
            return Plain{misc[y]};
        }
        }
    case 1:
        // 76h would read "ld (hl),(hl)" by the general rule below, so it has to be caught first.
        if (y == 6 && z == 6) return Plain{"halt"};
        return Plain{"ld " + ry + "," + rz};
    case 2: return Plain{alu_name[y] + rz};
    default:
        switch (z) {
        case 0: return Plain{std::string("ret ") + cc_name[y]};
        case 1:
            if (q == 0) return Plain{std::string("pop ") + rp2_name[p]};
            {
                static const char* const misc[4] = {"ret", "exx", "jp (hl)", "ld sp,hl"};
                return Plain{misc[p]};
            }
        case 2: return Plain{std::string("jp ") + cc_name[y] + "," + word_name, NN};
        case 3:
            switch (y) {
            case 0: return Plain{"jp " + word_name, NN};
            case 1: return std::nullopt;
            case 2: return Plain{"out (" + port + "),a", PORT_N};
            case 3: return Plain{"in a,(" + port + ")", PORT_N};
            case 4: return Plain{"ex (sp),hl"};
            case 5: return Plain{"ex de,hl"};
            case 6: return Plain{"di"};
            default: return Plain{"ei"};
            }
        case 4: return Plain{std::string("call ") + cc_name[y] + "," + word_name, NN};
        case 5:
            if (q == 0) return Plain{std::string("push ") + rp2_name[p]};
            if (p == 0) return Plain{"call " + word_name, NN};
            // With q = 1, p = 1 to 3 are the prefixes DD, ED and FD.
            return std::nullopt;
        case 6: return Plain{alu_name[y] + imm, N};
        default: return Plain{std::string("rst ") + rst_name[y]};
        }
    }
}

// CB op with its register operand text; nothing for the undocumented sll.
std::optional<std::string> cb_text(uint8_t op, const std::string& reg6) {
    unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    // reg6 lets the same code serve both groups: "(hl)" after CB, "(ix+85h)" or "(iy+85h)" after
    // DD CB or FD CB.
    std::string r = z == 6 ? reg6 : r_name[z];
    static const char* const bitop[4] = {nullptr, "bit ", "res ", "set "};
    if (x == 0) {
        if (!rot_name[y]) return std::nullopt;
        return std::string(rot_name[y]) + " " + r;
    }
    // Here y is a bit number, not an operation: 7Eh has x = 1, y = 7, z = 6 and gives "bit
    // 7,(hl)". The null entry of bitop belongs to x = 0, which has returned by now.
    return std::string(bitop[x]) + std::to_string(y) + "," + r;
}

std::optional<Plain> ed(uint8_t op) {
    unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    if (x == 1) {
        switch (z) {
        case 0:
            // Register 6 would be (hl), and no documented in or out of this kind uses it.
            if (y == 6) return std::nullopt;
            return Plain{std::string("in ") + r_name[y] + ",(c)"};
        case 1:
            if (y == 6) return std::nullopt;
            return Plain{std::string("out (c),") + r_name[y]};
        case 2: return Plain{std::string(q ? "adc hl," : "sbc hl,") + rp_name[p]};
        case 3:
            // ED 63h and ED 6Bh would repeat the hl store and load that 22h and 2Ah already
            // encode.
            if (p == 2) return std::nullopt;
            if (q) return Plain{std::string("ld ") + rp_name[p] + ",(" + word_name + ")", NN};
            return Plain{"ld (" + word_name + ")," + rp_name[p], NN};
        case 4:
            if (y == 0) return Plain{"neg"};
            return std::nullopt;
        case 5:
            if (y == 0) return Plain{"retn"};
            if (y == 1) return Plain{"reti"};
            return std::nullopt;
        case 6: {
            // Entries 4 to 7 are null as well, being left out of the list. 56h has y = 2 and gives
            // "im 1".
            static const char* const im[8] = {"im 0", nullptr, "im 1", "im 2"};
            if (y < 4 && im[y]) return Plain{im[y]};
            return std::nullopt;
        }
        default: {
            static const char* const misc[8] = {"ld i,a", "ld r,a", "ld a,i", "ld a,r", "rrd", "rld"};
            if (y < 6) return Plain{misc[y]};
            return std::nullopt;
        }
        }
    }
    if (x == 2 && y >= 4 && z <= 3) {
        static const char* const block[4][4] = {{"ldi", "cpi", "ini", "outi"},
                                                {"ldd", "cpd", "ind", "outd"},
                                                {"ldir", "cpir", "inir", "otir"},
                                                {"lddr", "cpdr", "indr", "otdr"}};
        // Rows follow y and columns z: B0h has y = 6 and z = 0, so block[2][0], "ldir".
        return Plain{block[y - 4][z]};
    }
    return std::nullopt;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. from must not be empty, or the loop would not end.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Matches whole operands only, by putting commas around the list: "h" is found in ",h,3ch," but
// not in ",hl,hl,".
bool has_operand(const std::string& text, const std::string& operand) {
    size_t blank = text.find(' ');
    if (blank == std::string::npos) return false;
    std::string ops = "," + text.substr(blank + 1) + ",";
    return ops.find("," + operand + ",") != std::string::npos;
}

// The DD (ix) or FD (iy) form of an unprefixed opcode, when it is documented:
// hl becomes the index register, (hl) becomes (ix+d); forms on h and l alone and
// forms without hl are not documented.
std::optional<Form> indexed(uint8_t prefix, uint8_t op) {
    auto base = plain(op);
    // EBh, "ex de,hl", contains hl but has no index form, so the text alone cannot decide it.
    if (!base || op == 0xEB) return std::nullopt;
    std::string reg = prefix == 0xDD ? "ix" : "iy";
    std::string text = base->text;
    Form f;
    f.bytes = {prefix, op};
    // "jp (hl)" jumps to the register's own value and takes no displacement, so it must not reach
    // the (hl) case below.
    if (op == 0xE9) {
        f.text = "jp (" + reg + ")";
        return f;
    }
    // Must come before the test for h and l: "ld h,(hl)" is documented as "ld h,(ix+85h)" and
    // keeps its plain h.
    if (text.find("(hl)") != std::string::npos) {
        replace_all(text, "(hl)", "(" + reg + "+" + disp + ")");
        f.bytes.push_back(DISP);
        // The displacement goes before the immediate: DD 36 85 3C is "ld (ix+85h),3ch".
        if (base->operand == N) f.bytes.push_back(IMM);
        f.text = text;
        return f;
    }
    if (has_operand(text, "h") || has_operand(text, "l")) return std::nullopt;
    if (text.find("hl") == std::string::npos) return std::nullopt;
    // Both operands of "add hl,hl" change, giving "add ix,ix".
    replace_all(text, "hl", reg);
    if (base->operand == NN) {
        f.bytes.push_back(WORD & 0xFF);
        f.bytes.push_back(WORD >> 8);
    }
    f.text = text;
    return f;
}

Form with_operand(std::vector<uint8_t> bytes, const Plain& p) {
    switch (p.operand) {
    case N: bytes.push_back(IMM); break;
    case PORT_N: bytes.push_back(PORT); break;
    case E: bytes.push_back(REL); break;
    case NN:
        bytes.push_back(WORD & 0xFF);
        bytes.push_back(WORD >> 8);
        break;
    case NONE: break;
    }
    return Form{bytes, p.text};
}

} // namespace

std::vector<uint8_t> documented_ed_codes() {
    std::vector<uint8_t> codes;
    for (unsigned op = 0; op < 256; ++op)
        if (ed(static_cast<uint8_t>(op))) codes.push_back(static_cast<uint8_t>(op));
    return codes;
}

// CB is added by hand because plain, and so indexed, gives nothing for a prefix. DD answers for FD
// too: the prefix changes only the register's name and the first byte.
std::vector<uint8_t> documented_index_codes() {
    std::vector<uint8_t> codes;
    for (unsigned op = 0; op < 256; ++op)
        if (op == 0xCB || indexed(0xDD, static_cast<uint8_t>(op))) codes.push_back(static_cast<uint8_t>(op));
    return codes;
}

// Gives 252 unprefixed, 248 CB and 56 ED forms, then 39 + 31 for each of DD and FD: 696 in all.
// Both the tests and layout_forms depend on the list being free of gaps, not on its order.
std::vector<Form> documented_forms() {
    std::vector<Form> forms;
    for (unsigned op = 0; op < 256; ++op)
        if (auto p = plain(static_cast<uint8_t>(op))) forms.push_back(with_operand({static_cast<uint8_t>(op)}, *p));
    for (unsigned op = 0; op < 256; ++op)
        if (auto t = cb_text(static_cast<uint8_t>(op), "(hl)"))
            forms.push_back(Form{{0xCB, static_cast<uint8_t>(op)}, *t});
    // Dereferencing ed(op) needs no test, as documented_ed_codes lists only codes for which it has
    // a value.
    for (uint8_t op : documented_ed_codes()) forms.push_back(with_operand({0xED, op}, *ed(op)));
    for (uint8_t prefix : {uint8_t(0xDD), uint8_t(0xFD)}) {
        std::string reg = prefix == 0xDD ? "ix" : "iy";
        for (unsigned op = 0; op < 256; ++op)
            if (auto f = indexed(prefix, static_cast<uint8_t>(op))) forms.push_back(*f);
        for (unsigned op = 0; op < 256; ++op) {
            // Only operations on memory, z = 6, are documented after DD CB and FD CB. The
            // displacement stands before the operation byte.
            if ((op & 7) != 6) continue;
            if (auto t = cb_text(static_cast<uint8_t>(op), "(" + reg + "+" + disp + ")"))
                forms.push_back(Form{{prefix, 0xCB, DISP, static_cast<uint8_t>(op)}, *t});
        }
    }
    return forms;
}

FormImage layout_forms(uint32_t origin) {
    FormImage image;
    image.origin = origin;
    uint32_t addr = origin;
    bool previous_takes_filler = true; // the walk starts like after a jump
    bool previous_was_run_byte = false;
    // Appends one form and moves addr and both flags on, so the order of the calls is the order in
    // memory.
    auto place = [&](const Form& f) {
        std::string text = f.text;
        if (size_t at = text.find("{rel}"); at != std::string::npos) {
            char name[8];
            // The displacement is signed and counts from the end of the two-byte branch; with REL
            // = 0 it names the next instruction. The mask keeps the name to four digits, which
            // name has room for.
            uint32_t target = (addr + 2 + static_cast<int8_t>(f.bytes[1])) & 0xFFFF;
            std::snprintf(name, sizeof name, "X%04x", unsigned(target));
            text.replace(at, 5, name);
        }
        image.forms.push_back(PlacedForm{addr, f.bytes, text});
        image.bytes.insert(image.bytes.end(), f.bytes.begin(), f.bytes.end());
        addr += f.bytes.size();
        uint8_t first = f.bytes[0];
        bool prefixed = first == 0xCB || first == 0xDD || first == 0xED || first == 0xFD;
        // Unprefixed forms with a 16-bit operand: ld rr,nn, the (nn) loads, jp, call.
        previous_takes_filler = !prefixed && f.bytes.size() == 3 && f.text.find("X1234") != std::string::npos;
        previous_was_run_byte = first == 0x00 || first == 0xFF;
    };
    for (const Form& f : documented_forms()) {
        bool run_byte = f.bytes[0] == 0x00 || f.bytes[0] == 0xFF;
        // The list begins with nop, so one scf lands on the origin and the nop behind it. rst 38h
        // comes after "cp 3ch" and needs none.
        if (run_byte && (previous_takes_filler || previous_was_run_byte)) place(Form{{0x37}, "scf"});
        place(f);
    }
    return image;
}

std::string listing_text(const std::string& text) {
    std::string out = text;
    if (size_t blank = out.find(' '); blank != std::string::npos) out[blank] = '\t';
    return out;
}

} // namespace z80test
