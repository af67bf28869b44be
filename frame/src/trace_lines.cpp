// The trace as control lines: names of vectors and entry points, labels of
// routines, T, B, W and A ranges, and the few C ranges and labels that keep the
// disassembler's walk decoding each traced instruction where it starts.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "trace_engine.h"

namespace frame {

namespace {

bool filler(uint8_t b) { return b == 0x00 || b == 0xFF; }

constexpr uint64_t kOnes = 0x0101010101010101ull;

// The top bit of each byte of a word that is 0.
uint64_t zero_bytes(uint64_t eight) {
    constexpr uint64_t kLow7 = kOnes * 0x7F;
    return ~(((eight & kLow7) + kLow7) | eight) & (kOnes << 7);
}

// What write_lines puts in its codes for a free byte of each role: 0 for none
// (code, inline data: those come later), kLooksFurther where the byte decides.
constexpr char kLooksFurther = 1;
constexpr std::array<char, 256> kCodeOf = [] {
    std::array<char, 256> code{};
    code[static_cast<uint8_t>(ByteRole::Text)] = 'T';
    code[static_cast<uint8_t>(ByteRole::Bytes)] = 'B';
    code[static_cast<uint8_t>(ByteRole::Filler)] = kLooksFurther;
    code[static_cast<uint8_t>(ByteRole::Table)] = kLooksFurther;
    return code;
}();

// Whether the 32 bytes from p are four words equal to w.
bool four_words(const void* p, uint64_t w) {
    uint64_t x[4];
    std::memcpy(x, p, 32);
    return ((x[0] ^ w) | (x[1] ^ w) | (x[2] ^ w) | (x[3] ^ w)) == 0;
}

// The bit of a bit set at a.
bool bit_at(const std::vector<uint64_t>& bits, uint32_t a) { return bits[a >> 6] >> (a & 63) & 1; }

// code[p] = 'I' where the bit set cut holds p, from a to behind e: a run of set
// bits at a time.
void mark_cut(const std::vector<uint64_t>& cut, uint32_t a, uint32_t e, char* code) {
    for (uint32_t p = a; p < e;) {
        const unsigned shift = p & 63;
        const uint32_t room = std::min(64 - shift, e - p); // bits of this word from p on
        uint64_t bits = cut[p >> 6] >> shift;
        if (room < 64) bits &= (uint64_t{1} << room) - 1;
        if (bits == 0) {
            p += room;
            continue;
        }
        const auto skip = static_cast<unsigned>(std::countr_zero(bits));
        const auto ones = static_cast<unsigned>(std::countr_one(bits >> skip));
        std::memset(code + p + skip, 'I', ones);
        p += skip + ones;
    }
}

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The two hex digits of each byte value.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> pairs{};
    for (unsigned b = 0; b < 256; ++b) pairs[b] = {digits[b >> 4], digits[b & 0xF]};
    return pairs;
}();

// Four hex digits of v at text, two at a time.
void put_hex4(char* text, uint32_t v) {
    std::memcpy(text, kHexPairs[(v >> 8) & 0xFF].data(), 2);
    std::memcpy(text + 2, kHexPairs[v & 0xFF].data(), 2);
}

std::string hex4(uint32_t v) {
    std::string text(4, '0');
    put_hex4(text.data(), v);
    return text;
}

// (Written in place: there are hundreds of these lines.)
std::string range_line(char code, uint32_t first, uint32_t last) {
    char line[] = "? 0000-0000";
    line[0] = code;
    put_hex4(line + 2, first);
    if (last == first) return std::string(line, 6);
    put_hex4(line + 7, last);
    return std::string(line, 11);
}

// An L line with the name of a.
std::string label_line(uint32_t a, const std::string& name) {
    std::string line = "L 0000 ";
    put_hex4(line.data() + 2, a);
    return line += name;
}

// The L line of an entry point that nothing names: X and its address (in place,
// like the ranges).
std::string x_label_line(uint32_t a) {
    char line[] = "L 0000 X0000";
    put_hex4(line + 2, a);
    put_hex4(line + 8, a);
    return std::string(line, 12);
}

} // namespace

// Names only where the meaning is known: the -e names, then the vectors that
// turned out to be code. A name the control file gives already, or an address
// it names, is left to the control file.
void Tracer::choose_names(std::vector<std::pair<uint32_t, std::string>>& names, std::vector<std::string>& notes) {
    auto called = [&](uint32_t a) { return called_[a >> 6] >> (a & 63) & 1; }; // (classify_unreached made it)
    auto offer = [&](uint32_t addr, const std::string& name, bool tell) {
        if (name.empty() || addr >= size_) return;
        if (ctx_.labels.peek(static_cast<uint16_t>(addr))) {
            if (tell) notes.push_back(name + " at " + hex4(addr) + ": the control file names that address already");
            return;
        }
        for (const auto& [at, have] : names) {
            if (at == addr) return;
            if (same_name(have, name)) {
                if (tell) notes.push_back(name + " at " + hex4(addr) + ": the name is given to " + hex4(at));
                return;
            }
        }
        for (const name_entry* e : ctx_.labels.index()) {
            if (same_name(e->name, name)) {
                notes.push_back(name + " at " + hex4(addr) + ": the control file gives that name to " + hex4(e->value));
                return;
            }
        }
        names.emplace_back(addr, name);
    };
    for (const TraceRequest::Entry& e : request_.entries) {
        if (e.name.empty()) continue;
        if (!code_start(e.address) && !(e.address < size_ && zone_[e.address] == Zone::UserCode)) {
            notes.push_back(e.name + " at " + hex4(e.address) + ": no instruction starts there, the name is left out");
            continue;
        }
        offer(e.address, e.name, true);
    }
    for (size_t k = 0; k < vectors_.size(); ++k) {
        const TraceVector& v = vectors_[k];
        if (!code_start(v.address)) continue;
        const bool entered = vector_active_[k] || (v.when == TraceVector::When::Called && called(v.address));
        if (entered) offer(v.address, v.name, false);
    }
}

void Tracer::write_lines(TraceResult& result) {
    std::vector<bool> referenced(size_, false); // FLAG_REF once the disassembler has read our lines
    const uint8_t* flags = ctx_.images.flags().data();
    for (uint32_t a = any_ref_ ? first_present_ : end_present_; a < end_present_; ++a)
        referenced[a] = (flags[a] & FLAG_REF) && zone_[a] != Zone::Absent;
    const bool low_first = ctx_.desc.words_low_first;

    // What each free byte becomes: T, B, W/w and A/a (first and second byte of an
    // item); the words of A items are referenced. On the way, the bytes of each
    // role are counted (absent bytes have none).
    AddressArray<char>& code = line_code_; // (zeros yet)
    std::array<uint32_t, 256> of_role{};
    const ByteRole* roles = roles_.data();
    const Zone* zone = zone_.data();
    const uint8_t* data = data_.data();
    const uint8_t* bytes = ctx_.images.program().data();
    const uint32_t size = size_;
    // (Inlined at each call: where it was not, each byte paid for a call.)
    auto one = [&](uint32_t a) __attribute__((always_inline)) {
        const ByteRole role = roles[a];
        ++of_role[static_cast<uint8_t>(role)];
        // Most roles write their code or none; filler and table words look further.
        const char c = kCodeOf[static_cast<uint8_t>(role)];
        if (c == 0 || zone[a] != Zone::Free) return;
        if (c != kLooksFurther) {
            code[a] = c;
        } else if (role == ByteRole::Filler) {
            if (bit_at(left_out_, a)) code[a] = 'I';
        } else {
            const char item = static_cast<char>(data[a]);
            code[a] = item;
            if (item == 'A' && a + 1 < size) { // (both bytes within the image: no wrap)
                const uint32_t t = low_first ? bytes[a] | bytes[a + 1] << 8 : bytes[a] << 8 | bytes[a + 1];
                if (t < size) referenced[t] = true;
            }
        }
    };
    uint32_t at = first_present_; // the free bytes are there
    for (; at < end_present_ && (at & 7) != 0; ++at) one(at);
    while (at + 8 <= end_present_) {
        // Eight free bytes of one role at once (but for table words, each its own).
        uint64_t r, z;
        std::memcpy(&r, roles + at, 8);
        std::memcpy(&z, zone + at, 8);
        const ByteRole role = roles[at];
        if (r == kOnes * static_cast<uint8_t>(role) && z == kOnes * static_cast<uint8_t>(Zone::Free) &&
            role != ByteRole::Table) {
            // And on through the run of them, eight at a time.
            uint32_t e = at + 8;
            for (uint64_t more_r, more_z; e + 8 <= end_present_; e += 8) {
                std::memcpy(&more_r, roles + e, 8);
                std::memcpy(&more_z, zone + e, 8);
                if (more_r != r || more_z != z) break;
            }
            of_role[static_cast<uint8_t>(role)] += e - at;
            if (role == ByteRole::Text || role == ByteRole::Bytes)
                std::memset(code.data() + at, role == ByteRole::Text ? 'T' : 'B', e - at);
            else if (role == ByteRole::Filler) mark_cut(left_out_, at, e, code.data());
            at = e;
            continue;
        }
        // Eight bytes of traced code, starts and bodies: only counted.
        static_assert(static_cast<uint8_t>(ByteRole::CodeBody) == static_cast<uint8_t>(ByteRole::CodeStart) + 1 &&
                      kCodeOf[static_cast<uint8_t>(ByteRole::CodeStart)] == 0 &&
                      kCodeOf[static_cast<uint8_t>(ByteRole::CodeBody)] == 0);
        if (const uint64_t body = r - kOnes * static_cast<uint8_t>(ByteRole::CodeStart); (body & ~kOnes) == 0) {
            const auto bodies = static_cast<uint32_t>((body * kOnes) >> 56); // (the 0s and 1s summed)
            of_role[static_cast<uint8_t>(ByteRole::CodeBody)] += bodies;
            of_role[static_cast<uint8_t>(ByteRole::CodeStart)] += 8 - bodies;
            at += 8;
            continue;
        }
        // Eight free bytes of tables: their items' codes as data_ holds them, and
        // the words of A items referenced. (The eight lie within one part of data_.)
        if (r == kOnes * static_cast<uint8_t>(ByteRole::Table) && z == kOnes * static_cast<uint8_t>(Zone::Free)) {
            of_role[static_cast<uint8_t>(ByteRole::Table)] += 8;
            uint64_t items;
            std::memcpy(&items, data + at, 8);
            std::memcpy(code.data() + at, &items, 8);
            for (uint64_t first = zero_bytes(items ^ kOnes * 'A'); first; first &= first - 1) {
                const uint32_t a = at + static_cast<uint32_t>(std::countr_zero(first)) / 8;
                if (a + 1 >= size) continue;
                const uint32_t t = low_first ? bytes[a] | bytes[a + 1] << 8 : bytes[a] << 8 | bytes[a + 1];
                if (t < size) referenced[t] = true;
            }
            at += 8;
            continue;
        }
        for (const uint32_t stop = at + 8; at < stop; ++at) one(at);
    }
    for (; at < end_present_; ++at) one(at);
    for (const auto& [start, length] : inline_ranges_) {
        // Inline text when its bytes read as text: characters, line ends, a 00 end
        // or a last character with bit 7 set.
        bool text = length > 1;
        for (uint32_t k = 0; k < length && text; ++k) {
            const uint8_t b = byte(start + k);
            const bool last = k + 1 == length;
            text = (b >= 0x20 && b <= 0x7E) || b == 0x0D || b == 0x0A || (last && (b == 0x00 || (b & 0x80)));
        }
        for (uint32_t k = 0; k < length; ++k)
            if (start + k < size_ && roles_[start + k] == ByteRole::Inline) code[start + k] = text ? 'T' : 'B';
    }

    struct Line {
        uint32_t addr;
        std::string text;
    };
    // Labels come in any order, ranges by address: the labels are sorted, and go
    // out among the ranges, each before the ranges from its address on.
    std::vector<Line> labels;
    auto label = [&](uint32_t a, std::string line) {
        labels.push_back({a, std::move(line)});
        referenced[a] = 1;
    };

    std::vector<std::pair<uint32_t, std::string>> names;
    choose_names(names, result.notes);
    labels.reserve(names.size() + routine_starts_.size() + jump_entries_.size());
    for (const auto& [a, name] : names) label(a, label_line(a, name));
    // Like routines, the jumps of a table in unreached bytes are entry points that
    // nothing in the image names.
    for (const std::vector<uint32_t>* starts : {&routine_starts_, &jump_entries_})
        for (uint32_t p : *starts)
            if (code_start(p) && !referenced[p]) label(p, x_label_line(p));

    // A traced instruction on a 00 or ff byte: behind data, filler or an instruction
    // after which the walk drops filler, it would be dropped unless referenced;
    // behind another such instruction it would be cut unless referenced or code.
    // Those kept as code, in address order.
    std::vector<uint32_t> keep;
    for (uint32_t a = first_present_; a < end_present_; ++a) {
        // Eight bytes at a time up to one that starts an instruction and is filler.
        while (a + 8 <= end_present_) {
            uint64_t starts, eight;
            std::memcpy(&starts, insn_.data() + a, 8);
            std::memcpy(&eight, bytes + a, 8);
            static_assert(kInsnStart == 1);
            if (const uint64_t first = starts & kOnes) {
                if (const uint64_t both = (first << 7) & (zero_bytes(eight) | zero_bytes(~eight))) {
                    a += static_cast<uint32_t>(std::countr_zero(both)) / 8;
                    break;
                }
            }
            a += 8;
        }
        if (a >= end_present_) break;
        if (!filler(bytes[a]) || !(insn_[a] & kInsnStart) || zone_[a] != Zone::Free || referenced[a]) continue;
        const uint8_t prev = a > 0 ? insn_[a - 1] : 0;
        if (!(prev & kInsnIn) || !(prev & kInsnKeepsFiller)) label(a, x_label_line(a));
        else if (prev & kInsnOnFiller) keep.push_back(a);
    }

    // In address order, each address's labels as they came: sorted as address and
    // number, which moves no strings.
    std::vector<uint64_t> in_order(labels.size());
    for (size_t k = 0; k < labels.size(); ++k) in_order[k] = uint64_t{labels[k].addr} << 32 | k;
    std::sort(in_order.begin(), in_order.end());
    // The ranges first as three numbers each, which move cheaply while the list
    // grows; their lines are made once the count is known.
    struct Range {
        uint32_t first, last;
        char code;
    };
    std::vector<Range> ranges;
    auto range = [&](char c, uint32_t first, uint32_t last) { ranges.push_back({first, last, c}); };
    size_t next = 0; // the first of keep at or behind a
    for (uint32_t a = first_present_; a < end_present_;) {
        while (next < keep.size() && keep[next] < a) ++next;
        const char c = code[a];
        if (next < keep.size() && keep[next] == a) {
            uint32_t e = a;
            for (; next + 1 < keep.size() && keep[next + 1] == e + 1; ++next) ++e;
            range('C', a, e);
            a = e + 1;
            continue;
        }
        if (c == 0) {
            // Code: eight bytes at a time up to the next byte kept.
            const uint32_t stop = next < keep.size() ? keep[next] : end_present_;
            for (++a; a + 8 <= stop; a += 8) {
                uint64_t eight;
                std::memcpy(&eight, code.data() + a, 8);
                if (eight != 0) break;
            }
            continue;
        }
        if (c == 'T' || c == 'B' || c == 'I') {
            uint32_t e = a;
            // Through long runs eight bytes at a time, and 32 at a time once the run
            // is longer than 32.
            const uint64_t run = kOnes * static_cast<uint8_t>(c);
            for (uint64_t eight; e + 9 <= size_; e += 8) {
                std::memcpy(&eight, code.data() + e + 1, 8);
                if (eight != run) break;
                if (e - a >= 32)
                    while (e + 8 + 33 <= size_ && four_words(code.data() + e + 9, run)) e += 32;
            }
            while (e + 1 < size_ && code[e + 1] == c) ++e;
            range(c, a, e);
            a = e + 1;
            continue;
        }
        if (c == 'A' || c == 'W') {
            const char second = c == 'A' ? 'a' : 'w';
            uint32_t e = a;
            // Four items at a time, then one at a time.
            const uint64_t items = (kOnes & 0x00FF00FF00FF00FFull) * static_cast<uint8_t>(second) +
                                   (kOnes & 0xFF00FF00FF00FF00ull) * static_cast<uint8_t>(c);
            for (uint64_t eight; e + 9 <= size_; e += 8) {
                std::memcpy(&eight, code.data() + e + 1, 8);
                if (eight != items) break;
            }
            while (e + 2 < size_ && code[e + 1] == second && code[e + 2] == c) e += 2;
            if (e + 1 < size_ && code[e + 1] == second) ++e;
            range(c, a, e);
            a = e + 1;
            continue;
        }
        ++a;
    }
    result.lines.reserve(result.lines.size() + labels.size() + ranges.size());
    size_t label_at = 0; // the first label not out yet
    auto label_text = [&](size_t at) -> std::string& { return labels[in_order[at] & 0xFFFFFFFF].text; };
    for (const Range& r : ranges) {
        for (; label_at < labels.size() && (in_order[label_at] >> 32) <= r.first; ++label_at)
            result.lines.push_back(std::move(label_text(label_at)));
        result.lines.push_back(range_line(r.code, r.first, r.last));
    }
    for (; label_at < labels.size(); ++label_at) result.lines.push_back(std::move(label_text(label_at)));

    TraceSummary& s = result.summary;
    std::vector<bool> entry(size_, false);
    for (int32_t r : roots_)
        if (committed(r) && !entry[span_[r].addr]) {
            entry[span_[r].addr] = true;
            ++s.entry_points;
        }
    s.tables = static_cast<unsigned>(tables_.size());
    s.routines = static_cast<unsigned>(
        std::count_if(routine_starts_.begin(), routine_starts_.end(), [&](uint32_t p) { return code_start(p); }));
    auto count = [&](ByteRole r) { return of_role[static_cast<uint8_t>(r)]; };
    s.routine_bytes = count(ByteRole::RoutineStart) + count(ByteRole::RoutineBody);
    s.code_bytes = count(ByteRole::CodeStart) + count(ByteRole::CodeBody) + s.routine_bytes;
    s.text_bytes = count(ByteRole::Text);
    s.data_bytes = count(ByteRole::Table) + count(ByteRole::Inline);
    s.filler_bytes = count(ByteRole::Filler);
    s.unclassified_bytes = count(ByteRole::Bytes);
}

} // namespace frame
