/*
 * Appends numbers and names to a field's text, trying the run context's labels and symbols before
 * falling back to an X name or a plain number.
 */
#include "z80/field.h"

#include "frame/context.h"

namespace z80 {

namespace {
const char digits[] = "0123456789abcdef";
}

void FieldText::hex(uint32_t value)
{
    if (value < 10) {
        text_.push_back(static_cast<char>('0' + value));
        return;
    }
    char buf[12];
    int n = 0;
    for (uint32_t v = value; v; v >>= 4) buf[n++] = digits[v & 0x0F];
    // The digits were collected lowest first. A number starting with a letter gets a leading 0, so
    // that C0h becomes 0c0h and cannot be read as a name.
    if (buf[n - 1] >= 'a') text_.push_back('0');
    while (n) text_.push_back(buf[--n]);
    text_.push_back('h');
}

void FieldText::hex4(uint32_t value)
{
    for (int shift = 12; shift >= 0; shift -= 4) text_.push_back(digits[(value >> shift) & 0x0F]);
}

void FieldText::hex2(uint32_t value)
{
    text_.push_back(digits[(value >> 4) & 0x0F]);
    text_.push_back(digits[value & 0x0F]);
}

void FieldText::xname(frame::RunContext& ctx, uint32_t addr)
{
    addr &= 0xFFFF;
    text_.push_back('X');
    hex4(addr);
    // The mask above keeps this index within 64K.
    ctx.xname_written[addr] = true;
}

void FieldText::address_name(frame::RunContext& ctx, uint32_t addr)
{
    if (const std::string* name = ctx.lookup_label(addr)) text_.append(*name);
    else xname(ctx, addr);
}

void FieldText::value(frame::RunContext& ctx, uint32_t v)
{
    if (const std::string* name = ctx.lookup_symbol(v)) text_.append(*name);
    else hex(v);
}

} // namespace z80
