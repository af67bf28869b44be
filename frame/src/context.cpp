/*
 * Keeps the state that the steps of one run share. A reference changes the flags of the byte it
 * points at, and can make Pass 1 walk again when the byte's step length changes. Names for the
 * listing come from the label and symbol tables; an address without a label gets an X name, which
 * is recorded per address, and a value without a symbol is written in hex.
 */
#include "frame/context.h"

#include <new>

namespace frame {

RunContext::RunContext(Processor& p, Console& c)
    : desc(p.description()),
      proc(p),
      console(c),
      images(p.description().space_size),
      written_(static_cast<uint8_t*>(std::calloc(2, 0x10000))) {
    if (!written_) throw std::bad_alloc();
    // One zeroed block backs both per-address maps, the second starting 0x10000 bytes in, so an
    // address masked to 16 bits stays inside its own half.
    label_line_written.p_ = written_.get();
    xname_written.p_ = written_.get() + 0x10000;
}

bool RunContext::in_loaded_range(uint32_t t) const {
    if (!desc.loaded_range) return false;
    t &= 0xFFFF;
    return t >= load_offset && t <= highest_address;
}

void RunContext::mark_reference(uint32_t t) {
    if (!images.contains(t)) return;
    t &= 0xFFFF;
    uint8_t mask = FLAG_MID | FLAG_VOID;
    if (in_loaded_range(t)) mask |= FLAG_CODE;
    uint8_t old = images.flag(t);
    uint8_t now = static_cast<uint8_t>((old & ~mask) | FLAG_REF);
    if (now == old) return;
    images.set_flag(t, now);
    // A walk that already stepped from t by another length must walk again, so that
    // Pass 1 ends up stepping exactly as Pass 2 will.
    if (pass1_active && pass1_visited[t] && data_step(old) != data_step(now)) pass1_dirty = true;
}

void RunContext::mark_mid(uint32_t a) {
    if (!images.contains(a)) return;
    uint8_t f = images.flag(a);
    // A void byte keeps its flag. mark_reference clears FLAG_VOID, so a byte referenced earlier
    // can take the mark.
    if (!(f & FLAG_VOID)) images.set_flag(a, f | FLAG_MID);
}

const std::string* RunContext::lookup_label(uint32_t addr) { return labels.find(static_cast<uint16_t>(addr)); }

const std::string* RunContext::lookup_symbol(uint32_t value) { return symbols.find(static_cast<uint16_t>(value)); }

void RunContext::write_xname(uint32_t addr) {
    addr &= 0xFFFF;
    out.write("X");
    out.write_digits(addr, 4);
    xname_written[addr] = 1;
}

void RunContext::write_address_name(uint32_t addr) {
    if (const std::string* name = lookup_label(addr)) out.write(*name);
    else write_xname(addr);
}

void RunContext::write_value(uint32_t value) {
    if (const std::string* name = lookup_symbol(value)) out.write(*name);
    else out.write_hex(value);
}

std::string RunContext::path_of(const std::string& name) const {
    if (directory.empty()) return name;
    return directory + "/" + name;
}

} // namespace frame
