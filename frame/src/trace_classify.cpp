// What the trace leaves unreached: address tables among it (whose entries become
// entry points), runs of text, runs of filler, clean routines that only a pointer
// reaches, and the rest, which stays byte data.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "trace_engine.h"

namespace frame {

namespace {

constexpr unsigned kMinTableEntries = 3;
constexpr unsigned kSureTableEntries = 6; // words of an unnamed table that need no more
constexpr unsigned kMinText = 4;          // printable characters of a text run
constexpr unsigned kMinBareText = 8;      // ... of one without a terminator
constexpr unsigned kMinFiller = 4;        // filler within other unreached bytes
constexpr unsigned kMinRoutine = 2;       // instructions of a clean routine (but for one jump)
constexpr unsigned kMaxRoutine = 4096;    // instructions of one routine at most
constexpr unsigned kMaxCleanPath = 256;   // instructions a table target is followed
constexpr unsigned kMaxSled = 3;          // filler bytes in a row on a clean path
constexpr unsigned kMaxStraight = 16;     // instructions of a routine that only runs on
constexpr unsigned kMaxInstruction = 4;   // bytes of the longest instruction

constexpr bool printable(uint8_t b) { return b >= 0x20 && b <= 0x7E; }
constexpr bool line_end(uint8_t b) { return b == 0x0D || b == 0x0A || b == 0x09; }
bool filler(uint8_t b) { return b == 0x00 || b == 0xFF; }
// A byte that starts no text (text_at's first question) and is no filler.
constexpr bool plain(uint8_t b) { return (b < 0x20 || b > 0x7E) && !line_end(b) && b != 0x00 && b != 0xFF; }
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> is{};
    for (unsigned b = 0; b < 256; ++b) is[b] = plain(static_cast<uint8_t>(b));
    return is;
}();
constexpr bool letter(uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
constexpr bool alnum(uint8_t b) { return (b >= '0' && b <= '9') || letter(b); }

constexpr uint64_t kOnes = 0x0101010101010101ull;

// Of eight bytes in a word: 1 in each byte that is 0, 0 in each other one.
uint64_t zero_bytes(uint64_t eight) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full; // (no carry from one byte to the next)
    return ~(((eight & kLow7) + kLow7) | eight | kLow7) >> 7;
}

// Sets the bits from from to behind to of a bit set, a word at a time.
void set_bits(std::vector<uint64_t>& bits, uint32_t from, uint32_t to) {
    for (uint32_t a = from; a < to;) {
        const unsigned shift = a & 63;
        const uint32_t n = std::min(64 - shift, to - a);
        bits[a >> 6] |= (n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1) << shift;
        a += n;
    }
}

// What the text rules ask of a byte, by its value: one look-up per byte.
enum : uint8_t {
    kPrintable = 1,
    kLineEnd = 2,
    kLetter = 4,
    kAlnum = 8,
    kMark = 16,
    kBit7Printable = 32,
    kBlank = 64,
    kNul = 128,
};
// The bytes a look for text goes on over (a bit-7 character or a 00 byte only behind others).
constexpr uint8_t kGoesOn = kPrintable | kLineEnd | kBit7Printable | kNul;
constexpr std::array<uint8_t, 256> kTextClass = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        const uint8_t b = static_cast<uint8_t>(v);
        t[v] = static_cast<uint8_t>((printable(b) ? kPrintable : 0) | (line_end(b) ? kLineEnd : 0) |
                                    (letter(b) ? kLetter : 0) | (alnum(b) ? kAlnum : 0) |
                                    (!alnum(b) && b != ' ' ? kMark : 0) |
                                    ((b & 0x80) && printable(b & 0x7F) ? kBit7Printable : 0) | (b == ' ' ? kBlank : 0) |
                                    (b == 0x00 ? kNul : 0));
    }
    return t;
}();

} // namespace

// Does a path from addr, followed along its fall-through and assuming calls
// return, end cleanly in unreached bytes: at a jump or return, or by running
// onto traced code? Results are kept for the addresses of the path.
bool Tracer::walk_clean_path(uint32_t addr) {
    const uint8_t* bytes = ctx_.images.program().data(); // (addr and the path lie within the image)
    if (filler(bytes[addr])) return false;
    // The addresses of the path at hand: a scan asks for many paths.
    if (clean_seen_.size() < kMaxCleanPath) clean_seen_.resize(kMaxCleanPath);
    uint32_t* seen = clean_seen_.data();
    unsigned count = 0;
    const uint8_t* open = open_.data();
    uint8_t* memo = clean_memo_.data();
    const uint8_t stamp = clean_stamp_;
    bool clean = false;
    uint32_t a = addr;
    unsigned sled = 0;
    for (unsigned steps = 0; steps < kMaxCleanPath; ++steps) {
        // An unreached byte has no role yet: code starts only where a byte is not unreached.
        if (!open[a]) {
            // Not from filler bytes: they end the data before the code.
            clean = code_start(a) && sled == 0;
            break;
        }
        if (const uint8_t known = memo[a]; known >> 1 == stamp) {
            clean = known & 1;
            break;
        }
        seen[count++] = a;
        // A run of filler bytes is no code anyone wrote.
        sled = filler(bytes[a]) ? sled + 1 : 0;
        if (sled > kMaxSled) break;
        const Shape insn = shape(a);
        const uint32_t length = std::max(1u, insn.length);
        if (!(insn.bits & kShapeDefined)) break;
        bool inside = true;
        for (uint32_t k = 1; k < length && inside; ++k) inside = unreached(a + k);
        if (!inside) break;
        if (!(insn.bits & kShapeFalls)) {
            clean = true;
            break;
        }
        a += length;
        if (a >= size_) break;
    }
    for (unsigned k = 0; k < count; ++k) memo[seen[k]] = static_cast<uint8_t>(stamp << 1 | clean);
    return clean;
}

void Tracer::forget_clean_paths() {
    // A stamp of its own for each scan; when they run out, the memo starts afresh
    // (it starts as zeros).
    if (clean_stamp_ == 127) {
        std::fill(clean_memo_.data() + first_present_, clean_memo_.data() + end_present_, 0);
        clean_stamp_ = 0;
    }
    ++clean_stamp_;
}

uint32_t Tracer::clean_path_end(uint32_t addr, uint32_t end) {
    uint32_t a = addr;
    for (unsigned steps = 0; steps < kMaxCleanPath && a < end && unreached(a); ++steps) {
        const Shape insn = shape(a);
        if (!(insn.bits & kShapeDefined)) break;
        a += std::max(1u, insn.length);
        if (!(insn.bits & kShapeFalls) || a >= end) break;
    }
    return std::min(std::max(a, addr + 1), end);
}

// Could a routine that nothing traced reaches start at addr? Where unreached
// bytes begin, behind filler, or behind an instruction that does not fall through.
bool Tracer::routine_can_start(uint32_t addr) {
    if (addr == 0 || !unreached(addr - 1) || filler(byte(addr - 1))) return true;
    for (uint32_t k = 1; k <= kMaxInstruction && k <= addr; ++k) {
        const Shape in = shape(addr - k);
        if ((in.bits & (kShapeDefined | kShapeFalls)) == kShapeDefined && in.length == k) return true;
    }
    return false;
}

Tracer::Shape Tracer::new_shape(uint32_t addr) {
    // The entry first: behind the decode no call is left, and what is worked out
    // there needs no register that a call keeps.
    uint8_t& known = shapes_.set(addr);
    FlowState state{}; // any state: the shape is the same in all
    const Instruction in = ctx_.proc.decode(ctx_, addr, state);
    uint8_t bits = kShapeKnown;
    if (in.defined) {
        bits |= kShapeDefined;
        if (in.has_operand_address && in.operand_use == OperandUse::Value) bits |= kShapeLoads;
    }
    if (in.falls_through) bits |= kShapeFalls;
    else if (in.defined && !in.call && !in.returns && !in.conditional && in.target_count == 1 &&
             in.indirect == IndirectJump::None && in.length >= 3)
        bits |= kShapeLongJump;
    // (No instruction here is longer than the bits hold; one that were would be decoded each time.)
    if (in.length <= kShapeLength) known = static_cast<uint8_t>(bits | in.length);
    return {bits, in.length};
}

[[gnu::always_inline]] inline uint32_t Tracer::table_words(uint32_t p, uint32_t end, const uint8_t* bytes,
                                                           bool low_first) {
    // The word at at, which lies within the image (at + 1 < end): both bytes in one
    // load, turned for the high byte first.
    auto word_at = [&](uint32_t at) -> uint32_t {
        uint16_t two;
        std::memcpy(&two, bytes + at, 2);
        if constexpr (std::endian::native == std::endian::big) two = static_cast<uint16_t>(two << 8 | two >> 8);
        return low_first ? two : static_cast<uint16_t>(two << 8 | two >> 8);
    };
    // Whether the word w at at may be an entry of any table. What takes a look
    // at the target's bytes is kept while nothing changes (the scans ask again for
    // each start of the words around it); the rest costs less than the memo.
    auto may_be_entry = [&](uint32_t at, uint32_t w) {
        if ((filler(bytes[at]) && filler(bytes[at + 1])) || w >= size_) return false;
        if (!open_[w]) return code_start(w); // (an unreached byte has no role yet)
        uint16_t& known = entry_memo_.set(at);
        if (known >> 1 == entry_stamp_) return (known & 1) != 0;
        // A word that points at a run of text is a string pointer, not a code
        // address: text decodes cleanly on many processors. Bit-7 strings count
        // loosely here: three words are weak evidence, and where code reads as
        // such strings they make false tables more often than true ones.
        // (Text starts with a character or a line end; may_be_text's look at the
        // three bytes behind it is made in place.)
        static_assert(kMinText == 4);
        const bool text = (kTextClass[bytes[w]] & (kPrintable | kLineEnd)) && w + kMinText <= size_ &&
                          (kTextClass[bytes[w + 1]] & kGoesOn) && (kTextClass[bytes[w + 2]] & kGoesOn) &&
                          (kTextClass[bytes[w + 3]] & kGoesOn);
        const bool ok = !(text && loose_text(w)) && clean_path(w);
        known = static_cast<uint16_t>(entry_stamp_ << 1 | ok);
        return ok;
    };
    unsigned count = 0;
    for (uint32_t at = p; at + 1 < end; at += 2, ++count) {
        const uint32_t w = word_at(at);
        if ((w >= p && w < at + 2) || !may_be_entry(at, w)) break;
    }
    if (count < kMinTableEntries) return 0;
    // (Few starts get this far: the words are read again.)
    bool differ = false;
    for (unsigned k = 1; k < count && !differ; ++k) differ = word_at(p + 2 * k) != word_at(p);
    if (!differ) return 0;
    // Three to five words that traced code does not name are weak evidence (fonts
    // and palettes hold such runs): each target in unreached bytes must be where a
    // routine can start, or right behind the table.
    if (!operand_named(p) && count < kSureTableEntries)
        for (unsigned k = 0; k < count; ++k) {
            const uint32_t w = word_at(p + 2 * k);
            if (!code_start(w) && w != p + 2 * count && !routine_can_start(w)) return 0;
        }
    return 2 * count;
}

uint32_t Tracer::table_length(uint32_t p, uint32_t end) {
    return table_words(p, end, ctx_.images.program().data(), ctx_.desc.words_low_first);
}

void Tracer::forget_entries() {
    entry_memo_.reset(size_);
    entry_stamp_ = 1;
}

// At least kMinTableEntries pointers in a row, each to the start of a run of text
// (a table of messages, which may decode as code). sdcc's 8051 pointers take three
// bytes, the low one first and the last one alike in all (80h: in code).
uint32_t Tracer::text_table_length(uint32_t p, uint32_t end) const {
    auto text_start = [&](uint32_t w) {
        return w > 0 && unreached(w) && !printable(byte(w - 1)) && text_run(w, size_) > 0;
    };
    // Three pointers take six bytes at least. Most starts hold no pointer to text:
    // the first word, the same for both strides, is looked at once in each order
    // of its bytes.
    if (end - p < kMinTableEntries * 2) return 0;
    const bool first[2] = {text_start(word(p, false)), text_start(word(p, true))};
    if (!first[0] && !first[1]) return 0;
    for (const uint32_t stride : {2u, 3u})
        for (const bool low_first : {true, false}) {
            if (!first[low_first]) continue;
            unsigned count = 0;
            for (uint32_t at = p; at + stride <= end; at += stride, ++count)
                if ((stride == 3 && byte(at + 2) != byte(p + 2)) || !text_start(word(at, low_first))) break;
            if (count >= kMinTableEntries) return count * stride;
        }
    return 0;
}

// A table of jumps (an MSX BIOS's jp nnnn at a stride of 3, 8051 ljmp): at least
// kMinTableEntries unconditional jumps of one length in a row, not all to one
// place, each to traced code or to a clean path in unreached bytes outside the
// table.
uint32_t Tracer::jump_table_from(uint32_t p, uint32_t end, uint32_t* stride) {
    // The length and target of an unconditional jump at, else length 0. Not of two
    // bytes (jr, sjmp, ajmp), whose runs bitmaps make: 18 18 18 18 18 18.
    auto jump = [&](uint32_t at) {
        FlowState state = ctx_.proc.entry_state(at);
        const Instruction in = ctx_.proc.decode(ctx_, at, state);
        const bool direct = in.defined && !in.falls_through && !in.call && !in.returns && !in.conditional &&
                            in.target_count == 1 && in.indirect == IndirectJump::None && in.length >= 3;
        return std::pair<uint32_t, uint32_t>{direct ? in.length : 0, in.targets[0]};
    };
    // Whether one starts at p is kept: the routine search asks at every unreached
    // byte in every round.
    const Shape first = shape(p);
    *stride = first.bits & kShapeLongJump ? first.length : 0;
    if (*stride == 0) return 0;
    unsigned count = 0;
    for (uint32_t at = p; at + *stride <= end; at += *stride, ++count) {
        const auto [length, t] = jump(at);
        if (length != *stride || t >= size_) break;
        // A string is no code, though it may decode cleanly.
        const bool text = (printable(byte(t)) || line_end(byte(t))) && text_run(t, size_);
        if (!code_start(t) && !(unreached(t) && !text && clean_path(t))) break;
    }
    // None into the table itself (c3 03 01 c3 06 01 ..., each to the next, are
    // bytes that repeat): it ends before the first jump that goes there.
    for (bool cut = true; cut;) {
        cut = false;
        for (unsigned k = 0; k < count && !cut; ++k) {
            const uint32_t t = jump(p + k * *stride).second;
            if (t >= p && t < p + count * *stride) {
                count = k;
                cut = true;
            }
        }
    }
    bool differ = false;
    for (unsigned k = 1; k < count && !differ; ++k) differ = jump(p + k * *stride).second != jump(p).second;
    return count >= kMinTableEntries && differ ? count * *stride : 0;
}

void Tracer::sync_open() {
    bump_entry_stamp();
    // (Through pointers: the stores into open_ could change any member.)
    const ByteRole* roles = roles_.data();
    const Zone* zones = zone_.data();
    const uint8_t* datas = data_.data();
    uint8_t* opens = open_.data();
    const uint32_t size = size_;
    // Eight bytes at a time.
    auto group = [&](uint32_t a) {
        const uint32_t n = std::min(8u, size - a);
        if (n == 8) {
            uint64_t now, zone, data;
            std::memcpy(&now, roles + a, 8);
            // Open where the zone is free, the role unknown and data_ 0: all eight at once.
            std::memcpy(&zone, zones + a, 8);
            if (data_part(a)) std::memcpy(&data, datas + a, 8); // (eight bytes lie within a part)
            else data = 0;
            const uint64_t open = zero_bytes((zone ^ kOnes * static_cast<uint8_t>(Zone::Free)) |
                                             (now ^ kOnes * static_cast<uint8_t>(ByteRole::Unknown)) | data);
            std::memcpy(opens + a, &open, 8);
            return;
        }
        for (uint32_t k = a; k < a + n; ++k)
            opens[k] = zones[k] == Zone::Free && roles[k] == ByteRole::Unknown && !data_at(k);
    };
    if (open_all_due_) {
        // (A loop the compiler does many bytes at a time.)
        by_data_part(first_present_, end_present_, [&](uint32_t from, uint32_t to, bool with_data) {
            if (with_data)
                for (uint32_t a = from; a < to; ++a)
                    opens[a] = (zones[a] == Zone::Free) & (roles[a] == ByteRole::Unknown) & (datas[a] == 0);
            else
                for (uint32_t a = from; a < to; ++a)
                    opens[a] = (zones[a] == Zone::Free) & (roles[a] == ByteRole::Unknown);
        });
        std::fill(open_dirty_.begin(), open_dirty_.end(), 0);
    } else {
        for (size_t w = 0; w < open_dirty_.size(); ++w) {
            for (uint64_t bits = open_dirty_[w]; bits; bits &= bits - 1)
                group(8 * static_cast<uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(bits))));
            open_dirty_[w] = 0;
        }
    }
    open_all_due_ = false;
}

uint32_t Tracer::unreached_end(uint32_t s) const {
    const void* past = std::memchr(open_.data() + s, 0, size_ - s);
    return past ? static_cast<uint32_t>(static_cast<const uint8_t*>(past) - open_.data()) : size_;
}

template <typename Scan> bool Tracer::scan_unreached_runs(bool full, std::vector<ScannedRun>& scanned, Scan scan) {
    bool found = false;
    const uint8_t* open = open_.data();
    // The runs come in address order, as scanned keeps them: its cursor follows
    // them, and the runs it does not hold yet join it at the end.
    scanned_new_.clear();
    size_t at = 0;
    // The first byte from a on, before limit, that is (or with want 0, is not) unreached;
    // else limit. Most runs and gaps between them are short: a few words of eight
    // bytes (each 0 or 1) are looked at before memchr takes over.
    auto first_byte = [open](uint32_t a, uint32_t limit, uint64_t want) {
        if constexpr (std::endian::native == std::endian::little)
            for (int k = 0; k < 16 && a + 8 <= limit; ++k, a += 8) {
                uint64_t eight;
                std::memcpy(&eight, open + a, 8);
                if (const uint64_t other = eight ^ (want ? 0 : kOnes))
                    return a + static_cast<uint32_t>(std::countr_zero(other)) / 8;
            }
        if (a >= limit) return limit;
        const void* found = std::memchr(open + a, static_cast<int>(want), limit - a);
        return found ? static_cast<uint32_t>(static_cast<const uint8_t*>(found) - open) : limit;
    };
    for (uint32_t s = first_present_; s < end_present_;) { // unreached bytes are present
        s = first_byte(s, end_present_, 1);
        if (s >= end_present_) break;
        const uint32_t e = first_byte(s, size_, 0);
        while (at < scanned.size() && scanned[at].start < s) ++at;
        uint32_t was = 0;
        if (at < scanned.size() && scanned[at].start == s) {
            was = scanned[at].end;
            scanned[at++].end = e;
        } else {
            scanned_new_.push_back({s, e});
        }
        // A run that has not changed since it was scanned holds nothing new (but for
        // the scan that closes the rounds).
        if ((full || was != e) && scan(s, e)) found = true;
        s = e;
    }
    if (!scanned_new_.empty()) {
        const size_t old = scanned.size();
        scanned.insert(scanned.end(), scanned_new_.begin(), scanned_new_.end());
        std::inplace_merge(scanned.begin(), scanned.begin() + static_cast<std::ptrdiff_t>(old), scanned.end(),
                           [](const ScannedRun& x, const ScannedRun& y) { return x.start < y.start; });
    }
    return found;
}

// Address tables in unreached bytes: at least kMinTableEntries words in a row,
// not all alike and none of filler bytes, each the start of traced code or of a
// clean path in unreached bytes. Their entries become entry points.
bool Tracer::scan_tables(bool full) {
    sync_open();
    forget_clean_paths();
    const uint8_t* bytes = ctx_.images.program().data();
    const bool low_first = ctx_.desc.words_low_first;
    return scan_unreached_runs(full, table_scanned_, [&](uint32_t s, uint32_t e) {
        bool found = false;
        uint32_t no_text_before = s;
        std::vector<uint32_t>& ahead = targets_ahead_; // of sure tables, in the run
        ahead.clear();
        // Addresses in the run that clean unreached code there loads (ld hl,nn
        // ahead of a dispatch), sorted; found once a table turns up.
        std::vector<uint32_t>& loaded = loaded_in_run_;
        bool loaded_known = false;
        auto find_loaded = [&] {
            if (!loaded_known) {
                loaded_known = true;
                loaded.clear();
                for (uint32_t at = s; at < e; ++at) {
                    if (!(shape(at).bits & kShapeLoads)) continue;
                    FlowState state = ctx_.proc.entry_state(at);
                    const Instruction in = ctx_.proc.decode(ctx_, at, state);
                    if (in.operand_address >= s && in.operand_address < e && in.operand_address != at && clean_path(at))
                        loaded.push_back(in.operand_address);
                }
                std::sort(loaded.begin(), loaded.end());
            }
        };
        for (uint32_t p = s; p + 1 < e;) {
            // A sure table's target is code, though the next round only traces it:
            // the words on its path are no table.
            if (!ahead.empty() && ahead.back() <= p) {
                if (ahead.back() == p) p = clean_path_end(p, e);
                ahead.pop_back();
                continue;
            }
            // Two filler bytes start neither text nor a table entry: a run of one
            // filler byte is passed over but for its last byte.
            const uint8_t b = bytes[p];
            if (filler(b) && filler(bytes[p + 1])) {
                p = std::max(p + 1, same_run_end(p, e) - 1);
                continue;
            }
            // (text_at asks the same first of all; most bytes start no text.)
            if (kTextClass[b] & (kPrintable | kLineEnd))
                if (uint32_t t = text_at(p, e, no_text_before)) {
                    p += t;
                    continue;
                }
            if (uint32_t length = table_words(p, e, bytes, low_first)) {
                // Where code loads an address a word or more in, the table starts
                // there: the words before are the tail of that code (jp 0200h).
                if (!operand_named(p)) {
                    find_loaded();
                    // The first loaded address from p on, of the words that leave enough behind.
                    auto at = std::lower_bound(loaded.begin(), loaded.end(), p);
                    if (at == loaded.end() || *at != p)
                        for (; at != loaded.end() && *at - p + 2 * kMinTableEntries <= length; ++at)
                            if ((*at - p) % 2 == 0) {
                                length -= *at - p;
                                p = *at;
                                break;
                            }
                }
                TraceTable table;
                table.start = p;
                table.length = length;
                table.kind = TraceTable::Kind::Address;
                if (apply_table(table, kNoNode)) {
                    found = true;
                    // The entries' targets are not code yet: later words see them unreached.
                    p += table.length;
                    // One whose address traced code loads is sure (find_routines brought
                    // the operands up to date just before): its targets ahead are code.
                    if (operand_named(table.start))
                        for (uint32_t k = 0; k < length; k += 2)
                            if (const uint32_t w = word(table.start + k, ctx_.desc.words_low_first); w >= p && w < e)
                                ahead.push_back(w);
                    std::sort(ahead.begin(), ahead.end(), std::greater<>());
                    continue;
                }
            }
            ++p;
        }
        return found;
    });
}

// Does a routine of its own start at addr, where a run of unreached bytes begins?
// The search tries one there, perhaps only after the routine that calls it.
bool Tracer::routine_ahead(uint32_t addr) {
    if (!unreached(addr) || (addr > 0 && unreached(addr - 1)) || routine_byte_[addr] || filler(byte(addr)))
        return false;
    const uint32_t end = unreached_end(addr);
    if (text_run(addr, end) || table_length(addr, end) || text_table_length(addr, end)) return false;
    const size_t deps = routine_deps_.size(); // its wants are not the caller's
    const bool found = try_routine(addr, end, routine_behind_);
    routine_deps_.resize(deps);
    return found;
}

// A clean routine from start within the unreached bytes up to end: no undefined
// opcode, ending in a return or jump (or running onto traced code), its branches
// landing on its own instructions or on traced code, its calls there, outside
// the image or (but in a try behind a 00 byte) on a routine where unreached bytes
// begin. Its instruction starts go to starts.
bool Tracer::try_routine(uint32_t start, uint32_t end, std::vector<uint32_t>& starts, uint32_t* behind_zero) {
    starts.clear();
    // Targets within the routine's bytes; a try behind a 00 byte (no behind_zero) has its own.
    std::vector<uint32_t>& inside = routine_inside_[behind_zero ? 0 : 1];
    inside.clear();
    FlowState state = ctx_.proc.entry_state(start);
    uint32_t a = start;
    uint32_t furthest = start; // the furthest target ahead inside the run
    bool branches = false;     // an instruction with a target among its own
    // While the try asks only of the bytes up to reach, and of nothing the trace
    // changes but for code in them (which only ends a try sooner), a try in a
    // shorter run that holds them fails the same way; kNoAddress once it asks more.
    uint32_t reach = start;
    auto fail = [&](uint32_t upto) {
        routine_reach_ = std::max(std::max(reach, upto), furthest + 1); // (kNoAddress is the greatest)
        return false;
    };
    for (unsigned count = 0;; ++count) {
        if (count >= kMaxRoutine) return fail(a);
        if (a >= end) {
            // It runs on: only onto traced code. A long run without a branch, call
            // or jump that merely ends there is records (byte and word, a hundred
            // times over) more often than code.
            reach = kNoAddress; // (it met the end)
            if (a != end || count < kMinRoutine || (!branches && count > kMaxStraight)) return fail(a);
            if (!code_start(end)) {
                routine_deps_.push_back(end);
                return fail(a);
            }
            break;
        }
        const Instruction insn = ctx_.proc.decode(ctx_, a, state);
        const uint32_t length = std::max(1u, insn.length);
        if (!insn.defined || a + length > end) return fail(a + 1);
        // A lone 00 byte (a no-op) with code right behind it (traced, or a routine
        // with no such byte) ends the string or table before that code.
        if (length == 1 && byte(a) == 0x00) {
            if (!behind_zero) return fail(a + 1);
            // More no-ops in a row than anyone writes are rows of a font or table;
            // the filler rule makes the place behind them a boundary.
            if (a + 1 < end && byte(a + 1) == 0x00) {
                const uint32_t zeros = same_run_end(a, end);
                reach = std::max({reach, a + 2, zeros});
                if (zeros - 1 - a >= kMaxSled) return fail(a);
            }
            // (A try from the next byte fails at once when it is another 00.)
            const bool ends = (a + 1 == end && code_start(end)) ||
                              (a + 1 < end && byte(a + 1) != 0x00 && try_behind_zero(a + 1, end));
            // (Behind it a try failed, on its bytes alone or not, unless another 00 follows.)
            if (a + 1 == end || ends) reach = kNoAddress;
            else if (byte(a + 1) != 0x00) reach = std::max(reach, routine_reach_);
            if (ends) {
                routine_retry_ = true; // the place behind the 00 is to be noted again
                *behind_zero = a + 1;
                return fail(a);
            }
            // Code may come behind the 00 byte later: the try waits for what that look waited for.
            if (a + 1 == end) routine_deps_.push_back(end);
        }
        // Not over what the trace follows already: an entry point or code.
        for (uint32_t k = a; k < a + length; ++k)
            for (int32_t n = head_if_any(k); n != kNoNode; n = nodes_[n].same)
                if (mark_[n] & (kRoot | kCommitted)) {
                    reach = kNoAddress;
                    return fail(a);
                }
        starts.push_back(a);
        branches = branches || insn.target_count > 0;
        for (unsigned k = 0; k < insn.target_count && k < 2; ++k) {
            const uint32_t t = insn.targets[k];
            if (t >= start && t < end) {
                inside.push_back(t);
                furthest = std::max(furthest, t);
            } else if ((insn.call || insn.restart) && !loaded(t)) {
                // (A call out of the image is taken as it is.)
            } else if (code_start(t) || (insn.call && behind_zero && routine_ahead(t))) {
                reach = kNoAddress;
            } else {
                routine_deps_.push_back(t);
                reach = kNoAddress;
                return fail(a);
            }
        }
        a += length;
        if (!insn.falls_through && furthest < a) {
            // One instruction will do when it is a jump onto traced code.
            const bool jump = !insn.call && !insn.returns && !insn.conditional && insn.target_count == 1 &&
                              code_start(insn.targets[0]);
            if (count + 1 < kMinRoutine && !jump) {
                reach = kNoAddress;
                if (!insn.call && !insn.returns && !insn.conditional && insn.target_count == 1)
                    routine_deps_.push_back(insn.targets[0]);
                return fail(a);
            }
            break;
        }
        if (a < size_) ctx_.proc.fall_into(state, a);
    }
    for (uint32_t t : inside)
        if (!std::binary_search(starts.begin(), starts.end(), t)) return fail(a);
    // A C string among its bytes (printable characters ended by a 00 byte) says
    // the run is text and records: almost any byte decodes on some processors, but
    // code rarely holds such a run. Not one without a letter or digit whose 00 is
    // an operand: five add hl,hl and ld l,0 read as ")))))." and 00.
    unsigned run = 0;
    bool word = false; // a letter or digit in the current run
    for (uint32_t k = start; k < a && k < end; ++k) {
        const uint8_t b = byte(k);
        if (b == 0x00 && run >= kMinText && (word || std::binary_search(starts.begin(), starts.end(), k)))
            return fail(a);
        run = printable(b) ? run + 1 : 0;
        word = run > 0 && (word || alnum(b));
    }
    return true;
}

bool Tracer::try_behind_zero(uint32_t start, uint32_t end) {
    // (One that failed on its bytes alone fails so in any round, in a run no longer.)
    if (const BehindTry* seen = behind_tries_.find(start);
        seen && ((seen->stamp == behind_stamp_ && seen->end == end) || (seen->reach <= end && end <= seen->end))) {
        if (seen->dep != kNoAddress) routine_deps_.push_back(seen->dep);
        routine_reach_ = seen->reach;
        return seen->ok;
    }
    // A try that fails notes at most one address it waits for.
    const size_t deps = routine_deps_.size();
    BehindTry tried;
    tried.ok = try_routine(start, end, routine_behind_);
    tried.stamp = behind_stamp_;
    tried.end = end;
    if (routine_deps_.size() > deps) tried.dep = routine_deps_.back();
    tried.reach = tried.ok || tried.dep != kNoAddress ? kNoAddress : routine_reach_;
    behind_tries_.set(start) = tried;
    routine_reach_ = tried.reach;
    return tried.ok;
}

uint16_t Tracer::kept_look(uint32_t p, uint32_t stop, uint32_t text) const {
    const uint32_t length = stop - p;
    if (length == 0 || length > kLookLength || (text && text != length)) return 0; // not kept
    return static_cast<uint16_t>(length | (text ? kLookText : 0) | (stop < size_ && open_[stop] ? kLookStopOpen : 0));
}

// The look ends at end too, where the unreached bytes end (or ended: the scans
// only take bytes away); only then is it kept, as one that ran on to the first
// byte that is not unreached.
uint32_t Tracer::text_look(uint32_t p, uint32_t end, uint32_t& no_text_before) {
    const bool at_run_end = end >= size_ || !open_[end];
    uint32_t scanned = p, stop = p;
    const uint32_t t = text_look_run<false>(p, end, &scanned, false, &stop);
    if (!t) no_text_before = scanned;
    if (at_run_end && (t || scanned == p + 1 || scanned == stop))
        if (const uint16_t kept = kept_look(p, stop, t))
            text_memo_.set(p) = kept | (!t && scanned == p + 1 ? kLookNextOnly : 0);
    return t;
}

uint32_t Tracer::loose_text(uint32_t w) {
    if (const uint16_t known = loose_memo_[w]; known && look_holds(w, known))
        return known & kLookText ? known & kLookLength : 0;
    uint32_t scanned = w, stop = w;
    const uint32_t t = text_look_run<false>(w, size_, &scanned, true, &stop);
    if (const uint16_t kept = kept_look(w, stop, t)) loose_memo_.set(w) = kept;
    return t;
}

bool Tracer::may_be_text(uint32_t start, uint32_t end) const {
    const uint8_t* bytes = ctx_.images.program().data();
    for (uint32_t k = start; k < start + kMinText; ++k)
        if (k >= end || !(kTextClass[bytes[k]] & kGoesOn)) return false;
    return true;
}

// text_run's look (text_look and loose_text, which always give scanned, make it
// straight away). Without Words it counts only what decides most looks, and
// where its answer rests on words it makes the look with them.
template <bool Words>
[[gnu::always_inline]] inline uint32_t Tracer::text_look_run(uint32_t start, uint32_t end, uint32_t* scanned,
                                                             bool loose, uint32_t* stop) const {
    const uint8_t* bytes = ctx_.images.program().data();
    uint32_t a = start;
    unsigned chars = 0, run = 0; // printable characters in all, and in the current string
    bool ended = false;
    // Strings ended by bit 7 alone are text only when most of them are words:
    // begun by a letter (after blanks: " what"), letters for half of it at least,
    // and no letter or digit right behind a mark ("LIST", "go", "TAB(", "OK?").
    // Code reads as such strings too, but seldom as words: ld a,(f92c) as
    // ":,"+"y"+80h, ld b,e; ld l,h; push af as the word "Cl"+"u"+80h, and
    // ld hl,fc40 behind it as "!@"+"|"+80h. More than two of three are to be
    // words (a token table has some marks, ">="), one of three characters or
    // more, unless one string is long enough to be text without an end. Loose,
    // one string of three characters will do: a word that points at such a run
    // is taken for no code address.
    bool plain_end = false;
    unsigned strings = 0, words = 0, longest_word = 0, longest = 0, longest_any = 0;
    unsigned letters = 0;            // in the current string
    unsigned blanks = 0;             // the blanks it begins with
    bool word = false;               // the current string is a word so far
    bool mark = false;               // its last character is no letter, digit or blank
    auto add_char = [&](uint8_t c) { // c: the class of a character
        if constexpr (Words) {
            if (run == blanks) { // nothing but blanks before
                blanks += (c & kBlank) != 0;
                word = (c & (kLetter | kBlank)) != 0;
            } else {
                word = word && !(mark && (c & kAlnum));
            }
            mark = c & kMark;
            letters += (c & kLetter) != 0;
        }
        ++chars;
        ++run;
    };
    auto end_string = [&] {
        ++strings;
        if constexpr (Words) {
            if (word && 2 * letters >= run) {
                ++words;
                longest_word = std::max(longest_word, run);
            }
            letters = 0;
            blanks = 0;
        }
        run = 0;
    };
    bool joined = false; // a string behind a short one began
    const uint8_t* open = open_.data();
    const uint32_t limit = std::min(end, size_);
    while (a < limit && open[a]) {
        const uint8_t b = bytes[a];
        const uint8_t c = kTextClass[b];
        if (c & kPrintable) {
            add_char(c);
        } else if (c & kLineEnd) {
            if (run > 0) ended = plain_end = true;
        } else if ((c & kBit7Printable) && run > 0) {
            longest = std::max(longest, run);
            add_char(kTextClass[b & 0x7F]);
            longest_any = std::max(longest_any, run);
            end_string();
            ended = true;
        } else if (b == 0x00 && run > 0) {
            ++a;
            ended = plain_end = true;
            // A short C string ("OK") among others is text too: go on into the next.
            if (chars >= kMinText || a >= end || !unreached(a) || !printable(byte(a))) break;
            run = 0;
            if constexpr (Words) blanks = 0;
            joined = true;
            continue;
        } else {
            break;
        }
        ++a;
    }
    if (stop) *stop = a;
    // Joined strings end at a 00 byte, like the first one.
    if (joined && byte(a - 1) != 0x00) return 0;
    if (chars >= kMinText && ended && plain_end) return a - start;
    if (strings > 0 && !plain_end) {
        // What follows the last string counts as one more, a word only when it is long.
        if (run > 0) {
            longest = std::max(longest, run);
            if constexpr (Words)
                if (run < 3) word = false;
            end_string();
        }
        // (A word is one of these strings, at most the longest of them.)
        if (chars >= kMinText && (loose ? longest_any >= 3 : std::max(longest_any, longest) >= 3)) {
            if (loose) return a - start;
            if constexpr (!Words) return text_run_words(start, end, scanned, loose, stop);
            if (3 * words > 2 * strings && longest_word >= 3) return a - start;
        }
        if ((loose ? chars : longest) >= kMinBareText) return a - start;
        // From a later start the first string may read as a word ("bu" of "*bu"),
        // where the look holds a string of three characters and more than four in
        // all (a later start sees fewer, or from a line end the same strings).
        if (scanned) *scanned = chars > kMinText && std::max(longest_any, longest) >= 3 ? start + 1 : a;
        return 0;
    }
    if (chars >= kMinBareText) return a - start;
    // A run from a later start within the look would have fewer characters.
    if (scanned) *scanned = std::max(a, start + 1);
    return 0;
}

// Printable characters (with tabs, CR and LF among them), each string perhaps
// ended by a 00 byte or by a last character with bit 7 set; 0 when there is none
// at start.
uint32_t Tracer::text_run(uint32_t start, uint32_t end, uint32_t* scanned, bool loose, uint32_t* stop) const {
    // (A scan that skips what the look saw needs the full look.)
    if (!scanned && !may_be_text(start, end)) return 0;
    return text_look_run<false>(start, end, scanned, loose, stop);
}

uint32_t Tracer::text_run_words(uint32_t start, uint32_t end, uint32_t* scanned, bool loose, uint32_t* stop) const {
    return text_look_run<true>(start, end, scanned, loose, stop);
}

uint32_t Tracer::filler_run(uint32_t start, uint32_t end) const {
    if (!filler(byte(start))) return 0;
    return same_run_end(start, end) - start;
}

uint32_t Tracer::same_run_end(uint32_t start, uint32_t end) const {
    const uint8_t* bytes = ctx_.images.program().data();
    const uint8_t b = bytes[start];
    uint32_t a = start + 1;
    // Eight bytes at a time through long runs.
    const uint64_t pattern = 0x0101010101010101ull * b;
    for (uint64_t w; a + 8 <= end; a += 8) {
        std::memcpy(&w, bytes + a, 8);
        if (w != pattern) break;
    }
    while (a < end && bytes[a] == b) ++a;
    return std::min(a, end);
}

uint32_t Tracer::long_filler_run(uint32_t start, uint32_t end) {
    uint32_t& known = filler_ends_.set(start);
    if (!known) known = same_run_end(start, size_);
    return std::min(known, end) - start;
}

// The addresses the control file names, as a bit set (classify_unreached adds
// those traced code names: Pass 1 gives each a label).
void Tracer::note_references(std::vector<uint64_t>& referenced) const {
    referenced.assign(size_ / 64 + 1, 0);
    const uint8_t* flags = ctx_.images.flags().data();
    for (uint32_t a = any_ref_ ? first_present_ : end_present_; a < end_present_; ++a)
        if (zone_[a] != Zone::Absent && (flags[a] & FLAG_REF)) referenced[a >> 6] |= uint64_t{1} << (a & 63);
}

// Where committed nodes load or read an address, as bits; while code only grew,
// from the new ones. (A function of its own: find_routines stays small enough
// for its scan to be inlined.)
void Tracer::note_operands() {
    auto note_operand = [&](uint32_t o) {
        const uint32_t a = o & ~kReadOperand;
        if (a < end_present_) ((o & kReadOperand) ? read_bits_ : loaded_bits_)[a >> 6] |= uint64_t{1} << (a & 63);
    };
    // Where committed nodes load or read an address; while code only grew, from the new ones.
    if (operands_epoch_ != list_epoch_) {
        // In the order of the nodes: one pass over memory rather than a jump per node.
        loaded_bits_.assign(end_present_ / 64 + 1, 0);
        read_bits_.assign(end_present_ / 64 + 1, 0);
        // (The arrays are read through pointers of their own.)
        const uint16_t* marks = mark_.data();
        // (From the nodes that have an address, or from the list where fewer nodes
        // are committed: it holds every one that is.)
        if (committed_list_.size() < operand_nodes_.size()) {
            for (const int32_t n : committed_list_)
                if (const uint32_t o = operand_of(n); o != kNoAddress && (marks[n] & kCommitted)) note_operand(o);
        } else {
            for (const int32_t n : operand_nodes_)
                if (marks[n] & kCommitted) note_operand(operand_of(n));
        }
        operands_upto_ = committed_list_.size();
        operands_epoch_ = list_epoch_;
    }
    for (; operands_upto_ < committed_list_.size(); ++operands_upto_) {
        const int32_t n = committed_list_[operands_upto_];
        if (const uint32_t o = operand_of(n); o != kNoAddress && committed(n)) note_operand(o);
    }
}

// Clean routines in unreached bytes, which compiled images link although only a
// pointer reaches them: tried where a run of unreached bytes begins, behind text,
// filler and routines, and where traced code loads an address. They become entry
// points. Returns whether any was found.
bool Tracer::find_routines(bool full) {
    sync_open();
    forget_clean_paths();
    note_operands();
    std::vector<uint32_t> starts;
    ++behind_stamp_;
    const uint8_t* bytes = ctx_.images.program().data();
    const uint64_t* loaded_bits = loaded_bits_.data();
    const uint64_t* read_bits = read_bits_.data();
    // No address in [s, e) that code loads or reads.
    auto no_operand = [&](uint32_t s, uint32_t e) {
        for (uint32_t w = s >> 6, last = (e - 1) >> 6; w <= last; ++w) {
            uint64_t bits = loaded_bits[w] | read_bits[w];
            if (w == s >> 6) bits &= ~uint64_t{0} << (s & 63);
            if (w == last) bits &= ~uint64_t{0} >> (63 - ((e - 1) & 63));
            if (bits) return false;
        }
        return true;
    };
    uint64_t* plain_bits = plain_bits_.data();
    const bool any_plain = plain_noted_; // (none before the first search is done)
    const uint64_t* later_bits = try_later_.data();
    auto bit = [](const uint64_t* bits, uint32_t a) { return (bits[a >> 6] >> (a & 63) & 1) != 0; };
    size_t quiet_at = 0; // quiet_runs_ go over into quiet_next_ as the scans pass them
    quiet_next_.clear();
    const bool found = scan_unreached_runs(full, routine_scanned_, [&](uint32_t s, uint32_t e) {
        // The quiet runs before this one stay; of those over its bytes, one that is
        // this run has nothing new, the others are gone.
        for (; quiet_at < quiet_runs_.size() && quiet_runs_[quiet_at].end <= s; ++quiet_at)
            quiet_next_.push_back(quiet_runs_[quiet_at]);
        for (; quiet_at < quiet_runs_.size() && quiet_runs_[quiet_at].start < e; ++quiet_at) {
            const QuietRun& run = quiet_runs_[quiet_at];
            if (run.start == s && run.end == e && no_operand(s, e) &&
                std::none_of(run.deps.begin(), run.deps.end(),
                             [&](uint32_t d) { return d != kNoAddress && code_start(d); })) {
                quiet_next_.push_back(run);
                ++quiet_at;
                return false;
            }
        }
        // Whether this look stays quiet, and what its failed tries wait for.
        bool quiet = true;
        QuietRun look{s, e};
        size_t waits = 0;
        auto wait_for = [&](const std::array<uint32_t, kRoutineDeps>& deps) {
            for (uint32_t d : deps) {
                if (d == kNoAddress) continue;
                if (waits == kQuietDeps) quiet = false;
                else look.deps[waits++] = d;
            }
        };
        bool found = false;
        bool boundary = true;
        uint32_t no_text_before = s;
        // Off a boundary, a plain byte that code does not load and no try waits at
        // starts nothing: no text, no run of filler, no routine, no table of jumps.
        // The search steps over those a word of bits at a time.
        auto step_over = [&](uint32_t p) {
            while (p < e) {
                const uint32_t w = p >> 6, at = p & 63;
                const unsigned n = std::countr_one((plain_bits[w] & ~loaded_bits[w] & ~later_bits[w]) >> at);
                p += n;
                if (n < 64 - at) break;
            }
            return std::min(p, e);
        };
        // The same for plain bytes not noted yet, which it notes: a byte at a time,
        // as each needs its shape (whether it starts a long jump).
        auto note_plain = [&](uint32_t p) {
            for (const uint32_t stop = e; p < stop && kPlain[bytes[p]]; ++p) {
                if ((loaded_bits[p >> 6] | later_bits[p >> 6]) >> (p & 63) & 1) break;
                const uint8_t known = shapes_[p];
                if ((known ? known : new_shape(p).bits) & kShapeLongJump) break;
                plain_bits[p >> 6] |= uint64_t{1} << (p & 63);
            }
            return p;
        };
        for (uint32_t p = s; p < e;) {
            if (!boundary) {
                if (any_plain && bit(plain_bits, p) && (p = step_over(p)) == e) break;
                if ((p = note_plain(p)) == e) break;
            }
            const uint32_t t = text_at(p, e, no_text_before);
            const uint8_t b = bytes[p];
            // A routine is tried once: one that did not turn out code stays what it is.
            // Words that make an address table are the table, though they may
            // decode as code too: the table scan takes them. Pointers to strings
            // stay data.
            // A try that failed in the same run fails again, unless it failed for want
            // of code at an address where there is code now.
            auto failed_before = [&](const FailedTry& tried) {
                if (tried.end != e || tried.deps[0] == kTryAgain) return false;
                for (uint32_t d : tried.deps)
                    if (d != kNoAddress && code_start(d)) return false;
                return true;
            };
            uint32_t behind_zero = 0;
            auto try_here = [&] {
                const FailedTry* known = routine_failed_.find(p);
                if (known && failed_before(*known)) {
                    wait_for(known->deps);
                    return false;
                }
                if (table_length(p, e) || text_table_length(p, e)) {
                    quiet = false;
                    return false;
                }
                routine_deps_.clear();
                routine_retry_ = false;
                // One that failed on its bytes alone, in a longer run, fails here as it did.
                if (known && known->reach <= e && e < known->end) routine_reach_ = known->reach;
                else if (try_routine(p, e, starts, &behind_zero)) return true;
                FailedTry& tried = routine_failed_.set(p);
                tried.end = e;
                tried.reach = routine_reach_; // (none when it waits or is made again)
                std::array<uint32_t, kRoutineDeps>& deps = tried.deps;
                deps.fill(kNoAddress);
                if (routine_retry_ || routine_deps_.size() > kRoutineDeps) deps[0] = kTryAgain;
                else std::copy(routine_deps_.begin(), routine_deps_.end(), deps.begin());
                if (deps[0] == kTryAgain) quiet = false;
                else wait_for(deps);
                return false;
            };
            // A table of jumps is code, its jumps entry points: before a routine,
            // which could take its first jump alone.
            uint32_t stride = 0;
            const uint32_t j = t ? 0 : jump_table_length(p, e, &stride);
            if (stride) quiet = false; // a jump there: the table's targets are looked at
            else if (!t && kPlain[b]) plain_bits[p >> 6] |= uint64_t{1} << (p & 63);
            if (j) {
                TraceTable table;
                table.start = p;
                table.length = j;
                table.kind = TraceTable::Kind::Code;
                if (apply_table(table, kNoNode)) {
                    for (uint32_t at = p; at < p + j; at += stride) {
                        add_root(at, ctx_.proc.entry_state(at), kNoNode, false);
                        jump_entries_.push_back(at);
                    }
                    found = true;
                }
                p += j;
                boundary = true;
                continue;
            }
            // Bytes of a routine found before that its trace did not reach (a bridge
            // to a callee further on) may hold a routine of their own behind the code.
            auto left_over = [&] {
                quiet = false;
                return p == s && p > 0 &&
                       (roles_[p - 1] == ByteRole::CodeStart || roles_[p - 1] == ByteRole::CodeBody ||
                        roles_[p - 1] == ByteRole::RoutineStart || roles_[p - 1] == ByteRole::RoutineBody);
            };
            // An address that code only reads from holds data (ld hl,(0004h) reads a word).
            if ((boundary || bit(loaded_bits, p) || bit(later_bits, p)) &&
                (!bit(read_bits, p) || bit(loaded_bits, p)) && !t && (!routine_byte_[p] || left_over()) && !filler(b) &&
                try_here()) {
                FlowState state = ctx_.proc.entry_state(p);
                uint32_t after = p;
                for (uint32_t at : starts) {
                    const Instruction insn = ctx_.proc.decode(ctx_, at, state);
                    routine_byte_[at] = 1;
                    after = at + std::max(1u, insn.length);
                    for (uint32_t k = at + 1; k < after && k < size_; ++k) routine_byte_[k] = 2;
                    if (after < size_) ctx_.proc.fall_into(state, after);
                }
                routine_starts_.push_back(p);
                add_root(p, ctx_.proc.entry_state(p), kNoNode, false);
                ++behind_stamp_; // the tries kept were made without it
                bump_entry_stamp();
                found = true;
                // Its bytes are taken, and its instructions are code to the routines after it.
                for (uint32_t k = p; k < after; ++k) {
                    roles_[k] = routine_byte_[k] == 1 ? ByteRole::RoutineStart : ByteRole::RoutineBody;
                    roles_dirty_.push_back(k);
                    open_[k] = 0;
                }
                p = after;
                boundary = true;
                continue;
            }
            if (t) {
                // Behind a C string or a line: code may follow. A run of bit-7
                // terminated "strings" turns up in any table of bytes, and says
                // nothing of what follows it.
                p += t;
                boundary = byte(p - 1) == 0x00 || line_end(byte(p - 1));
                continue;
            }
            uint32_t f = 0; // (no call for the many other bytes)
            if (filler(b)) {
                f = filler_run(p, std::min(e, p + kLongFiller));
                if (f == kLongFiller) f = long_filler_run(p, e);
            }
            if (f >= kMinFiller) {
                p += f;
                boundary = true;
                continue;
            }
            // A lone pad byte behind code (jumps at a stride of 4, as rst vectors are)
            // keeps the boundary for what follows it. Not two: a table of words
            // begins with 0000 as often.
            if (boundary && f == 1) {
                ++p;
                continue;
            }
            // A place further on in the run where a routine is to be tried too.
            auto try_later = [&](uint32_t at) {
                if (at <= p || at >= e || bit(later_bits, at)) return;
                try_later_[at >> 6] |= uint64_t{1} << (at & 63);
                try_later_list_.push_back(at);
            };
            // Where a routine from a boundary met the end of data, the boundary moves behind it.
            if (boundary && behind_zero) try_later(behind_zero);
            // A lone return or jump at a boundary (too short for a routine of its own)
            // ends code: the place behind it is a boundary too.
            if (boundary && !filler(b)) {
                FlowState state = ctx_.proc.entry_state(p);
                const Instruction insn = ctx_.proc.decode(ctx_, p, state);
                if (insn.defined && !insn.falls_through && !insn.conditional) try_later(p + std::max(1u, insn.length));
            }
            ++p;
            boundary = false;
        }
        if (quiet && !found && no_operand(s, e)) quiet_next_.push_back(look);
        return found;
    });
    quiet_next_.insert(quiet_next_.end(), quiet_runs_.begin() + static_cast<std::ptrdiff_t>(quiet_at),
                       quiet_runs_.end());
    quiet_runs_.swap(quiet_next_);
    for (uint32_t a : try_later_list_) try_later_[a >> 6] = 0;
    plain_noted_ = true;
    try_later_list_.clear();
    return found;
}

// What stays unreached: text, filler left to the walk's filler rule, byte data.
void Tracer::classify_unreached() {
    sync_open();
    left_out_.assign(size_ / 64 + 1, 0);
    // (insn_ starts as zeros: this is its one fill.)
    // Only the instructions of the trace's own lines: in a C range the walk may drop
    // filler bytes the trace decoded.
    // On the way, what traced code names and calls (choose_names asks for the latter).
    std::vector<uint64_t> referenced;
    note_references(referenced);
    called_.assign(size_ / 64 + 1, 0);
    uint64_t* named = referenced.data();
    uint64_t* called = called_.data();
    // (The arrays through pointers: the stores into insn_ could change any member.)
    const uint8_t* bytes = ctx_.images.program().data();
    const uint16_t* marks = mark_.data();
    const Span* spans = span_.data();
    const Zone* zone = zone_.data();
    uint8_t* insn = insn_.data();
    const Node* node_at = nodes_.data();
    const size_t nodes = nodes_.size();
    const uint32_t size = size_;
    // (Written through a pointer: a push_back in the loop costs it more than the rest.)
    const auto keeps_asked = std::make_unique_for_overwrite<uint32_t[]>(nodes); // (only the first few are touched)
    uint32_t* asked_end = keeps_asked.get();
    for (size_t k = 0; k < nodes; ++k) {
        if (!(marks[k] & kCommitted)) continue;
        const Node& in_node = node_at[k];
        if (in_node.has_operand_address() && in_node.operand_address < size)
            named[in_node.operand_address >> 6] |= uint64_t{1} << (in_node.operand_address & 63);
        for (unsigned j = 0; j < in_node.target_count() && j < 2; ++j)
            if (const uint32_t t = in_node.targets[j]; t < size) {
                if (!in_node.restart()) named[t >> 6] |= uint64_t{1} << (t & 63);
                if (in_node.call() || in_node.restart()) called[t >> 6] |= uint64_t{1} << (t & 63);
            }
        const uint32_t addr = spans[k].addr;
        if (zone[addr] != Zone::Free) continue;
        const uint32_t length = spans[k].len;
        const uint8_t in = kInsnIn | (filler(bytes[addr]) ? kInsnOnFiller : 0);
        bool before_filler = false; // a filler byte behind one of its bytes
        if (length <= kMaxInstruction && addr + kMaxInstruction + 1 <= size) {
            // The bytes of the instruction and those behind them, four at once.
            static constexpr uint8_t kFirst[][4] = {
                {0, 0, 0, 0}, {0xFF, 0, 0, 0}, {0xFF, 0xFF, 0, 0}, {0xFF, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0xFF}};
            constexpr uint32_t kOnes4 = 0x01010101u, kHigh4 = 0x80808080u;
            uint32_t mask, behind, here; // mask: the first length bytes
            std::memcpy(&mask, kFirst[length], 4);
            std::memcpy(&behind, bytes + addr + 1, 4);
            std::memcpy(&here, insn + addr, 4);
            const uint32_t zero = behind | ~mask, inverse = ~behind | ~mask; // (no 00 outside the mask)
            before_filler = (((zero - kOnes4) & ~zero) | ((inverse - kOnes4) & ~inverse)) & kHigh4;
            here = (here & (~mask | kOnes4 * kInsnStart)) | (mask & in * kOnes4); // (a start stays one)
            std::memcpy(insn + addr, &here, 4);
        } else {
            const uint32_t end = std::min(addr + length, size);
            for (uint32_t a = addr + 1; a <= end && a < size; ++a) before_filler |= filler(bytes[a]);
            for (uint32_t a = addr; a < end; ++a) insn[a] = (insn[a] & kInsnStart) | in;
        }
        insn[addr] |= kInsnStart;
        if (before_filler) [[unlikely]]
            *asked_end++ = static_cast<uint32_t>(k);
    }
    // kInsnKeepsFiller is read only on a byte that a filler byte follows: the hook
    // is asked for the instructions that hold one, in the same order (where two
    // overlap, the later one's bits stand).
    for (const uint32_t* ask = keeps_asked.get(); ask != asked_end; ++ask) {
        const uint32_t k = *ask;
        const uint32_t addr = spans[k].addr;
        const uint8_t keeps =
            ctx_.proc.filler_dropped_after(ctx_, addr, nodes_[k].insn(spans[k].len)) ? 0 : kInsnKeepsFiller;
        const uint32_t end = std::min(addr + spans[k].len, size);
        for (uint32_t a = addr; a < end; ++a) insn[a] = (insn[a] & ~kInsnKeepsFiller) | keeps;
    }

    const uint8_t* open = open_.data();
    ByteRole* roles = roles_.data();
    for (uint32_t s = first_present_; s < end_present_;) { // unreached bytes are present
        const void* first = std::memchr(open + s, 1, end_present_ - s);
        if (!first) break;
        s = static_cast<uint32_t>(static_cast<const uint8_t*>(first) - open);
        const uint32_t e = unreached_end(s);
        uint32_t no_text_before = s;
        for (uint32_t p = s; p < e;) {
            // A plain byte starts neither text nor filler: byte data, with the plain
            // ones behind it (no text look needs to know it saw them).
            if (kPlain[bytes[p]]) {
                do roles[p++] = ByteRole::Bytes;
                while (p < e && kPlain[bytes[p]]);
                continue;
            }
            if (uint32_t t = text_at(p, e, no_text_before)) {
                for (uint32_t k = 0; k < t; ++k) roles_[p + k] = ByteRole::Text;
                p += t;
                continue;
            }
            if (uint32_t f = filler_run(p, e); f >= kMinFiller || (f > 0 && p == s && p + f == e)) {
                // The walk drops filler behind an instruction of the trace's after which
                // it drops filler, and at its start or behind a gap. Elsewhere it would
                // decode the first byte and cut the rest: there the run is left out.
                const uint8_t before = p > 0 ? insn_[p - 1] : 0;
                const bool dropped = p == 0 || !loaded(p - 1) || p == ctx_.load_offset ||
                                     ((before & kInsnIn) && !(before & kInsnKeepsFiller));
                std::fill(roles_.begin() + p, roles_.begin() + p + f, ByteRole::Filler);
                if (!dropped) set_bits(left_out_, p, p + f);
                // A byte that is referenced stays, as byte data.
                for (uint32_t w = p >> 6; w <= (p + f - 1) >> 6; ++w)
                    for (uint64_t bits = referenced[w]; bits; bits &= bits - 1) {
                        const uint32_t r = w * 64 + static_cast<uint32_t>(std::countr_zero(bits));
                        if (r < p || r >= p + f) continue;
                        roles_[r] = ByteRole::Bytes;
                        left_out_[r >> 6] &= ~(uint64_t{1} << (r & 63));
                    }
                p += f;
                continue;
            }
            roles_[p] = ByteRole::Bytes;
            ++p;
        }
        s = e;
    }
}

} // namespace frame
