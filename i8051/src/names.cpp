/*
 * Turns 8051 direct and bit addresses into the names the listing shows, and writes equates for
 * names the assembler has to be told. Four tables of 128 names share one scheme: the low seven
 * bits of the address are the index, and bit 7 chooses between internal RAM and the special
 * function registers. Reset loads defaults, control lines replace single names and mark them, and
 * writing operands marks RAM addresses as used. The equate sections are built from those marks, so
 * they are complete only after the control lines and the code have been processed.
 */
#include "i8051/names.h"

#include <cstdio>

#include "frame/context.h"
#include "frame/listing.h"

namespace i8051 {

// Addresses without a name of their own hold their number as assembler text, with a leading zero
// where the first digit is a letter: 85h, but 0a1h. Address 0xD0 has index 0x50 and gives psw. The
// declaration in the header gives this const array external linkage.
const char* const default_sfr_names[128] = {
    "p0",    "sp",    "dpl",    "dph",    "adat", "85h",   "86h",   "pcon", // 80
    "tcon",  "tmod",  "tl0",    "tl1",    "th0",  "th1",   "pwcm",  "pwmp", // 88
    "p1",    "91h",   "92h",    "93h",    "94h",  "95h",   "96h",   "97h",  // 90
    "scon",  "sbuf",  "9ah",    "9bh",    "9ch",  "9dh",   "9eh",   "9fh",  // 98
    "p2",    "0a1h",  "0a2h",   "0a3h",   "0a4h", "0a5h",  "0a6h",  "0a7h", // A0
    "ie",    "cml0",  "cml1",   "cml2",   "ctl0", "ctl1",  "ctl2",  "ctl3", // A8
    "p3",    "0b1h",  "0b2h",   "0b3h",   "0b4h", "0b5h",  "0b6h",  "0b7h", // B0
    "ip",    "0b9h",  "0bah",   "0bbh",   "0bch", "0bdh",  "0beh",  "0bfh", // B8
    "p4",    "0c1h",  "0c2h",   "0c3h",   "p5",   "adcon", "adch",  "0c7h", // C0
    "t2con", "cmh0",  "rcap2l", "rcap2h", "tl2",  "th2",   "cth2",  "cth3", // C8
    "psw",   "0d1h",  "0d2h",   "0d3h",   "0d4h", "0d5h",  "0d6h",  "0d7h", // D0
    "i2cfg", "s1sta", "s1dat",  "s1adr",  "0dch", "0ddh",  "0deh",  "0dfh", // D8
    "acc",   "0e1h",  "0e2h",   "0e3h",   "0e4h", "0e5h",  "0e6h",  "0e7h", // E0
    "csr",   "0e9h",  "tm2con", "ctcon",  "tml2", "tmh2",  "ste",   "rte",  // E8
    "b",     "0f1h",  "0f2h",   "0f3h",   "0f4h", "0f5h",  "0f6h",  "0f7h", // F0
    "i2sta", "0f9h",  "0fah",   "0fbh",   "pwm0", "pwm1",  "pwena", "t3",   // F8
};

// Indexed by bit address, not by register: bit 0xAF has index 0x2F and gives ea. The upper five
// bits of a bit address are those of its register, so the row marked 88 holds the bits of tcon.
const char* const default_sfr_bit_names[128] = {
    "p0.0",   "p0.1",   "p0.2",    "p0.3",    "p0.4",   "p0.5",   "p0.6",   "p0.7",    // 80
    "it0",    "ie0",    "it1",     "ie1",     "tr0",    "tf0",    "tr1",    "tf1",     // 88
    "p1.0",   "p1.1",   "p1.2",    "p1.3",    "p1.4",   "p1.5",   "p1.6",   "p1.7",    // 90
    "ri",     "ti",     "rb8",     "tb8",     "ren",    "sm2",    "sm1",    "sm0",     // 98
    "p2.0",   "p2.1",   "p2.2",    "p2.3",    "p2.4",   "p2.5",   "p2.6",   "p2.7",    // A0
    "ex0",    "et0",    "ex1",     "et1",     "es",     "ie.5",   "ie.6",   "ea",      // A8
    "rxd",    "txd",    "int0",    "int1",    "t0",     "t1",     "wr",     "rd",      // B0
    "px0",    "pt0",    "px1",     "pt1",     "ps",     "ip.5",   "ip.6",   "ip.7",    // B8
    "0c0h.0", "0c0h.1", "0c0h.2",  "0c0h.3",  "0c0h.4", "0c0h.5", "0c0h.6", "0c0h.7",  // C0
    "cprl2",  "ct2",    "tr2",     "exen2",   "tclk",   "rclk",   "exf2",   "tf2",     // C8
    "p",      "psw.1",  "ov",      "rs0",     "rs1",    "f0",     "ac",     "cy",      // D0
    "ct0",    "ct1",    "i2cfg.2", "i2cfg.3", "tirun",  "clrti",  "mastrq", "slaven",  // D8
    "acc.0",  "acc.1",  "acc.2",   "acc.3",   "acc.4",  "acc.5",  "acc.6",  "acc.7",   // E0
    "ibf",    "obf",    "idsm",    "obfc",    "ma0",    "ma1",    "mb0",    "mb1",     // E8
    "b.0",    "b.1",    "b.2",     "b.3",     "b.4",    "b.5",    "b.6",    "b.7",     // F0
    "xstp",   "xstr",   "makstp",  "makstr",  "xactv",  "xdata",  "idle",   "i2sta.7", // F8
};

namespace {

// Two lower-case digits without the h. The callers pass 0x20 to 0x7F, so the text starts with a
// digit and needs no leading zero to be read as a number.
std::string two_hex(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x", v & 0xFF);
    return buf;
}

// A name from the control file: printable characters, at most MAX_NAME of them.
std::string control_name(const std::string& name) {
    // Stops at the first blank, control character or byte above 0x7E, so "my reg" becomes "my" and
    // a name that starts with such a character becomes empty.
    size_t n = 0;
    while (n < name.size() && n < MAX_NAME && name[n] >= 0x21 && name[n] <= 0x7E) ++n;
    return name.substr(0, n);
}

// Only reports: the callers return straight afterwards, so a rejected line changes neither names
// nor marks.
void invalid(frame::RunContext& ctx, const char* what, const frame::ControlLine& line) {
    // The line without its code and the character after it.
    const std::string rest = line.text.size() > 2 ? line.text.substr(2) : std::string();
    ctx.console.printf("\rInvalid %s address: 0x%x in '%s'\n", what, static_cast<unsigned>(line.start), rest.c_str());
}

} // namespace

// Also run by the constructor, so the tables are never without names. It drops names from the
// control file together with their marks; a mark left behind would give a default name an equate.
void NameTables::reset() {
    for (unsigned a = 0; a < 128; ++a) {
        // The four register banks of eight: address 0x0D is bank 1, register 5, hence rb1r5.
        if (a < 0x20) reg_names[a] = "rb" + std::to_string(a >> 3) + "r" + std::to_string(a & 7);
        else reg_names[a] = two_hex(a) + "h";
        sfr_names[a] = default_sfr_names[a];
        sfr_bit_names[a] = default_sfr_bit_names[a];
        // Bit addresses below 0x80 lie in the bytes from 0x20 to 0x2F, eight to a byte: bit 0x2B
        // is bit 3 of byte 0x25, hence 25h.3.
        mem_bit_names[a] = two_hex(0x20 + (a >> 3)) + "h." + std::to_string(a & 7);
        // The bank names are made up here, so they need an equate as soon as they are used. From
        // 0x20 on the default is a plain number and needs none. The assignment also clears
        // REG_USED.
        reg_state[a] = a < 0x20 ? REG_NAMED : 0;
    }
    sfr_ctl_named.fill(0);
    sfr_bit_ctl_named.fill(0);
    mem_bit_ctl_named.fill(0);
}

void NameTables::write_direct(frame::Listing& out, uint8_t address) {
    if (address < 0x80) {
        // Or-ed in, so that REG_NAMED survives. The mark is why this method is not const, while
        // write_bit is.
        reg_state[address] |= REG_USED;
        out.write(reg_names[address]);
    } else {
        out.write(sfr_names[address & 0x7F]);
    }
}

// Bit 0x2B comes out as 25h.3 and bit 0xD7, index 0x57, as cy. No use is recorded, since bit
// equates depend on the control file alone.
void NameTables::write_bit(frame::Listing& out, uint8_t bit) const {
    out.write(bit < 0x80 ? mem_bit_names[bit] : sfr_bit_names[bit & 0x7F]);
}

void NameTables::control_line(frame::RunContext& ctx, const frame::ControlLine& line) {
    const uint32_t start = line.start;
    // A start above 0xFF is neither high nor low, so all four codes reject it.
    const bool high = start >= 0x80 && start <= 0xFF;
    const bool low = start <= 0x7F;
    // A name that is not the control file's own (a number, a generated name) is
    // passed over like a missing one: the listing would misread or redefine it.
    std::string name = control_name(line.name);
    if (!frame::name_is_own(name)) name.clear();
    switch (line.code) {
    case 'F':
        // The range is checked before the name, so a bad address is reported even when the name is
        // missing or was passed over.
        if (!high) return invalid(ctx, "SFR", line);
        // Without a usable name the line has no effect and gives no message; the earlier name and
        // mark stay. If an address is named twice, the later line wins.
        if (!name.empty()) {
            sfr_names[start & 0x7F] = name;
            sfr_ctl_named[start & 0x7F] = 1;
        }
        break;
    case 'K':
        if (!high) return invalid(ctx, "SFR bit", line);
        if (!name.empty()) {
            sfr_bit_names[start & 0x7F] = name;
            sfr_bit_ctl_named[start & 0x7F] = 1;
        }
        break;
    case 'M':
        if (!low) return invalid(ctx, "memory bit", line);
        if (!name.empty()) {
            mem_bit_names[start] = name;
            mem_bit_ctl_named[start] = 1;
        }
        break;
    case 'R':
        if (!low) return invalid(ctx, "register/memory", line);
        if (!name.empty()) {
            reg_names[start] = name;
            // Half of the condition for an equate: a named RAM address gets one only if
            // write_direct has also marked it. The other three codes mark names that are always
            // listed.
            reg_state[start] |= REG_NAMED;
        }
        break;
    // Other codes are ignored here without a message.
    default: break;
    }
}

void NameTables::write_name_equates(frame::RunContext& ctx) const {
    frame::Listing& out = ctx.out;
    // The tables differ only in heading, base and test. The base restores the address that the
    // index lost: SFR index 0x50 plus 0x80 gives 0xD0.
    auto section = [&](const char* heading, const std::array<std::string, 128>& names, unsigned base, auto qualifies) {
        bool first = true;
        for (unsigned i = 0; i < 128; ++i) {
            if (!qualifies(i)) continue;
            // The heading waits for the first entry that qualifies, so an empty section leaves no
            // trace in the listing.
            if (first) {
                frame::section_break(ctx);
                out.write(heading);
                out.sep_count = 0;
                first = false;
            }
            out.write("\n");
            out.write(names[i]);
            out.write(":\tequ\t");
            out.write_hex(base + i);
        }
    };
    // Both bits are required: rb0r5 is listed only if address 0x05 was written as an operand, and
    // 0x30 without a name from the control file is not listed even when used.
    section("\n;\tRegister/Memory Equates\n;", reg_names, 0x00,
            [&](unsigned i) { return (reg_state[i] & (REG_USED | REG_NAMED)) == (REG_USED | REG_NAMED); });
    section("\n;\tSFR Equates\n;", sfr_names, 0x80, [&](unsigned i) { return sfr_ctl_named[i] != 0; });
    section("\n;\tSFR bit Equates\n;", sfr_bit_names, 0x80, [&](unsigned i) { return sfr_bit_ctl_named[i] != 0; });
    section("\n;\tMemory bit Equates\n;", mem_bit_names, 0x00, [&](unsigned i) { return mem_bit_ctl_named[i] != 0; });
}

} // namespace i8051
