// The text of one instruction field, built up piece by piece and handed to the
// listing in one write.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace frame {
class RunContext;
}

namespace z80 {

class FieldText {
public:
    void clear() { text_.clear(); }
    const std::string& text() const { return text_; }

    void put(char c) { text_.push_back(c); }
    void put(std::string_view s) { text_.append(s); }
    // A table text: every blank becomes a tab.
    void mnemonic(const char* t)
    {
        size_t from = text_.size();
        text_.append(t);
        for (size_t k = from; k < text_.size(); ++k)
            if (text_[k] == ' ') text_[k] = '\t';
    }
    // The listing's number notation: 5, 0ah, 3fh, 0ffh, 1234h, 0c000h.
    void hex(uint32_t value);
    // "%04x" and "%02x".
    void hex4(uint32_t value);
    void hex2(uint32_t value);
    // "X%04x", recorded as written so that Pass 3 defines it.
    void xname(frame::RunContext& ctx, uint32_t addr);
    // The label at addr, else its X name.
    void address_name(frame::RunContext& ctx, uint32_t addr);
    // The symbol of value, else the number.
    void value(frame::RunContext& ctx, uint32_t value);

private:
    std::string text_;
};

} // namespace z80
