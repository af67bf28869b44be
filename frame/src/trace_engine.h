// Inside the code-flow tracer: the graph of decoded instructions and the rounds
// that decide which of them are code.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "frame/trace.h"
#include "sparse_table.h"

namespace frame {

// One entry per address within a block of memory that starts as zero bytes (the
// Tracer's block of them, which only the pages the trace uses cost).
template <typename T> class AddressArray {
public:
    void place(void* at, size_t size) {
        p_ = static_cast<T*>(at);
        size_ = size;
    }
    T& operator[](size_t a) { return p_[a]; }
    const T& operator[](size_t a) const { return p_[a]; }
    T* data() { return p_; }
    const T* data() const { return p_; }
    T* begin() { return p_; }
    T* end() { return p_ + size_; }
    const T* begin() const { return p_; }
    const T* end() const { return p_ + size_; }
    size_t size() const { return size_; }

private:
    T* p_ = nullptr;
    size_t size_ = 0;
};

// Entries appended one after the other: one per node, or a list of nodes. The room
// is taken as pages no one has touched, as a vector's reserve takes them; where
// the caller makes room ahead (grow), an append checks nothing.
template <typename T> class NodeArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    size_t size() const { return size_; }
    size_t room() const { return room_; }
    // (used: the entries to keep, for an array whose size another one counts.)
    void grow(size_t room) { grow(room, size_); }
    void grow(size_t room, size_t used) {
        T* p = static_cast<T*>(std::malloc(room * sizeof(T)));
        if (!p) throw std::bad_alloc();
        if (used) std::memcpy(static_cast<void*>(p), p_.get(), used * sizeof(T));
        p_.reset(p);
        room_ = room;
    }
    void append(const T& v) { p_.get()[size_++] = v; }
    // Entry n, the next: for arrays that grow together, with n counted once.
    void append_at(size_t n, const T& v) {
        p_.get()[n] = v;
        size_ = n + 1;
    }
    // Entry n, within the room, of an array that grows beside one that counts
    // the entries of both: its own size stays 0.
    void put(size_t n, const T& v) { p_.get()[n] = v; }
    void push_back(const T& v) {
        if (size_ == room_) grow(std::max<size_t>(64, 2 * room_));
        append(v);
    }
    void clear() { size_ = 0; }
    void set_size(size_t size) { size_ = size; } // entries written through data(), within the room
    const T* begin() const { return p_.get(); }
    const T* end() const { return p_.get() + size_; }
    T& operator[](size_t n) { return p_.get()[n]; }
    const T& operator[](size_t n) const { return p_.get()[n]; }
    T* data() { return p_.get(); }
    const T* data() const { return p_.get(); }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> p_;
    size_t size_ = 0, room_ = 0;
};

inline constexpr int32_t kNoNode = -1;
// A fall-through that leaves the image or meets data: a path that ends badly.
inline constexpr int32_t kOffImage = -2;

// What the user's control file and the image say about an address.
enum class Zone : uint8_t {
    Absent,   // no byte there, or an I range
    Free,     // a loaded byte the control file says nothing about
    UserCode, // a C range
    UserData, // a T, B, W or A range (and the byte a word item at its end takes along)
};

// One instruction decoded at an address in one flow state. What the rounds walk
// over again and again (edges and marks) lies in arrays of the Tracer beside it.
struct Node {
    // Nodes are numbered in the order they were made: where two overlap, the
    // earlier one wins. The address and the flow state on entry are the Tracer's
    // span_[n]. (Tens of thousands of them: each byte here costs pages.)
    int32_t same = kNoNode; // next node at the same address
    int32_t pred = kNoNode; // the node it was first reached from

    // The instruction in 16 bytes, not 28: its addresses have 16 bits (the space
    // has 64 KB at most, and decode keeps them so), and its length is span_[n].len.
    void keep(const Instruction& in) {
        targets = {static_cast<uint16_t>(in.targets[0]), static_cast<uint16_t>(in.targets[1])};
        operand_address = static_cast<uint16_t>(in.operand_address);
        std::memcpy(facts, &in.has_operand_address, sizeof facts);
    }
    Instruction insn(uint32_t length) const {
        Instruction in;
        put(in, length);
        return in;
    }
    // Every field of in written in place, with no Instruction made first.
    void put(Instruction& in, uint32_t length) const {
        in.length = length;
        in.targets = {targets[0], targets[1]};
        in.operand_address = operand_address;
        std::memcpy(&in.has_operand_address, facts, sizeof facts);
    }
    bool has_operand_address() const { return facts[0]; }
    OperandUse operand_use() const { return static_cast<OperandUse>(facts[1]); }
    bool call() const { return facts[4]; }
    bool restart() const { return facts[7]; }
    unsigned target_count() const { return facts[8]; }
    IndirectJump indirect() const { return static_cast<IndirectJump>(facts[9]); }

    std::array<uint16_t, 2> targets{};
    uint16_t operand_address = 0;
    // Instruction's bytes from has_operand_address to indirect, as Instruction{} has them.
    uint8_t facts[10] = {0, 0, 1, 1, 0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(Node) == 24);
// A field Instruction gains is to be kept in Node as well: those Node copies as
// bytes lie one after the other, and the last of them ends the struct's data.
static_assert(sizeof(Instruction) == 28 && offsetof(Instruction, has_operand_address) == 16 &&
              offsetof(Instruction, indirect) == 25 && sizeof(bool) == 1);

// Marks of a node.
enum NodeMark : uint16_t {
    kDecoded = 1 << 0,
    kBaseBad = 1 << 1,   // undefined, or bytes outside its zone
    kLoser = 1 << 2,     // overlaps an instruction that was reached first
    kOverData = 1 << 3,  // lies over data the trace found
    kForced = 1 << 4,    // the user says code: a C range, an -e entry
    kBad = 1 << 5,       // one of the above, or its fall-through path ends badly
    kCommitted = 1 << 6, // code
    kApplied = 1 << 7,   // its findings, inline data and enabled vectors are taken in
    kRoot = 1 << 8,
    kInline = 1 << 9, // a call with data behind it
};

class Tracer final : public TraceView {
public:
    Tracer(const RunContext& ctx, const TraceRequest& request);
    TraceResult run();

    const RunContext& context() const override { return ctx_; }
    bool loaded(uint32_t addr) const override {
        return addr < loaded_size_ && (loaded_words_[addr >> 6] >> (addr & 63) & 1);
    }
    ByteRole role(uint32_t addr) const override { return addr < size_ ? roles_[addr] : ByteRole::Unknown; }
    std::span<const PathStep> path() const override;
    std::span<const PathStep> last_step() const override;
    TraceMemo* memo() const override { return &memo_; }
    std::span<uint8_t> address_memo() const override;

private:
    // Setting up.
    void read_zones();
    void add_vectors();
    bool add_vectors_when(TraceVector::When when);
    void add_user_roots();

    // Exploring.
    template <bool kPush = true> int32_t reach(uint32_t addr, const FlowState& state, int32_t from);
    void grow_nodes(size_t room); // room for as many nodes in each array of them
    int32_t add_root(uint32_t addr, const FlowState& state, int32_t from, bool forced);
    int32_t add_root_inline(uint32_t addr, const FlowState& state, int32_t from, bool forced);
    void explore();
    int32_t decode_node(int32_t n);
    void resume_after_call(int32_t n);
    bool resume_committed_calls();
    // The path a hook sees ends with node n; it is made when the hook asks for it.
    void set_path(int32_t n) {
        path_node_ = n;
        path_length_ = 0;
    }
    bool usable(uint32_t addr) const {
        return addr < size_ && (zone_[addr] == Zone::Free || zone_[addr] == Zone::UserCode);
    }

    // Deciding.
    bool has(int32_t n, uint16_t mark) const { return (mark_[n] & mark) != 0; }
    bool committed(int32_t n) const { return has(n, kCommitted); }
    void make_bad(int32_t n, uint16_t why);
    void set_fall(int32_t n, int32_t fall);
    template <typename Code> void mark_data(uint32_t from, uint32_t to, Code code_of);
    void evaluate();
    void propagate_bad();
    void commit();
    void extend_commit();
    void follow_commit(size_t from);
    void take_commit(int32_t n) {
        if (n < 0 || (mark_[n] & (kBad | kCommitted))) return;
        mark_[n] |= kCommitted;
        committed_list_.push_back(n);
    }
    bool resolve_overlaps(bool final_round);
    bool overlaps_grown();
    void drop_from_first_at();
    bool apply_findings();
    bool apply_table(const TraceTable& table, int32_t from);
    void update_roles();
    bool update_lost_roles();
    void take_dirty_roles();
    void lay(int32_t n);

    // The table scan and what stays unreached (trace_classify.cpp).
    // full: every run of unreached bytes; else only those that changed since.
    bool scan_tables(bool full);
    // Calls scan(start, end) on every run of unreached bytes, or with full unset only
    // on those whose end changed since scanned recorded them; any of them true: true.
    struct ScannedRun {
        uint32_t start, end;
    };
    template <typename Scan> bool scan_unreached_runs(bool full, std::vector<ScannedRun>& scanned, Scan scan);
    bool clean_path(uint32_t addr) {
        // Most of the paths a scan asks for start on a byte an earlier one went over
        // (clean_memo_ is kept only where bytes may be unreached: open_ goes first).
        if (open_[addr] && clean_memo_[addr] >> 1 == clean_stamp_ && byte(addr) != 0x00 && byte(addr) != 0xFF)
            return clean_memo_[addr] & 1;
        return walk_clean_path(addr);
    }
    bool walk_clean_path(uint32_t addr);
    // clean_path's answers are kept for one scan.
    void forget_clean_paths();
    // Where the fall-through path from addr ends within unreached bytes, at most at end.
    uint32_t clean_path_end(uint32_t addr, uint32_t end);
    // The words of an address table from p within unreached bytes up to end: at
    // least kMinTableEntries of them, not all alike; else 0.
    uint32_t table_length(uint32_t p, uint32_t end);
    // table_length's body, laid into the table scan's loop (which asks at nearly
    // every unreached byte) without a call; defined in trace_classify.cpp only.
    // (bytes: the image's, low_first: the order of a word's bytes.)
    inline uint32_t table_words(uint32_t p, uint32_t end, const uint8_t* bytes, bool low_first);
    // table_length: per address, whether its word may be a table entry, with the
    // stamp it was worked out at (shifted up one bit); the stamp moves on with
    // every change of roles, data or unreached bytes.
    SparseTable<uint16_t, 10> entry_memo_;
    uint32_t entry_stamp_ = 1;
    static constexpr uint32_t kEntryStamps = 1u << 15; // what entry_memo_ holds of a stamp
    void bump_entry_stamp() {
        if (++entry_stamp_ == kEntryStamps) [[unlikely]]
            forget_entries();
    }
    // Past the stamps the memo holds, none of its answers holds: all are forgotten.
    [[gnu::cold, gnu::noinline]] void forget_entries();
    // The pointers of a table of strings from p up to end; else 0.
    uint32_t text_table_length(uint32_t p, uint32_t end) const;
    // The jumps of a table of jump instructions from p within unreached bytes up
    // to end, *stride bytes each; else 0.
    uint32_t jump_table_length(uint32_t p, uint32_t end, uint32_t* stride) {
        // Most bytes start no long jump: the search asks at each of them.
        const uint8_t known = shapes_[p];
        if (!((known ? known : new_shape(p).bits) & kShapeLongJump)) {
            *stride = 0;
            return 0;
        }
        return jump_table_from(p, end, stride);
    }
    uint32_t jump_table_from(uint32_t p, uint32_t end, uint32_t* stride);
    // What the walks over unreached bytes ask of the instruction at an address: a
    // fact of the bytes, kept per address (the flow state picks only the bank of a
    // target, not the length or the flow). 0: not known yet.
    static constexpr uint8_t kShapeLength = 7, kShapeDefined = 1 << 3, kShapeFalls = 1 << 4,
                             kShapeLongJump = 1 << 5, // a direct unconditional jump of three bytes or more
        kShapeLoads = 1 << 6,                         // it loads an address as a value (ld hl,nn)
        kShapeKnown = 1 << 7;
    struct Shape {
        uint8_t bits;
        uint32_t length; // as decode gives it
    };
    Shape shape(uint32_t addr) {
        if (const uint8_t known = shapes_[addr]) return {known, known & 7u};
        return new_shape(addr);
    }
    Shape new_shape(uint32_t addr);
    SparseTable<uint8_t, 8> shapes_;
    bool find_routines(bool full);
    // find_routines: loaded_bits_ and read_bits_ up to date with the committed nodes.
    [[gnu::noinline]] void note_operands();
    // The scans are done: the heap memory only they used goes back, for what
    // classify_unreached and write_lines take (on pages the process has already).
    void release_scans();
    void classify_unreached();
    void note_references(std::vector<uint64_t>& referenced) const;
    // behind_zero: where a 00 byte ended data before code, the address behind it.
    // Without it, a 00 byte ends the routine's try. A try that fails adds to
    // routine_deps_ the addresses whose want of code made it fail (nothing when
    // nothing the trace finds later can change it), and sets routine_retry_ when it
    // may change anyway.
    bool try_routine(uint32_t start, uint32_t end, std::vector<uint32_t>& starts, uint32_t* behind_zero = nullptr);
    bool routine_ahead(uint32_t addr);
    static constexpr uint32_t kNoAddress = ~0u;
    static constexpr uint32_t kTryAgain = ~1u;
    static constexpr size_t kRoutineDeps = 3;
    std::vector<uint32_t> routine_deps_;
    std::vector<uint32_t> routine_inside_[2], routine_behind_; // try_routine's scratch
    // try_routine from behind a 00 byte: the tries that step over the same 00 byte
    // of a run ask the same, until a routine is found (a stamp marks the answers
    // that hold; one that failed on its bytes alone holds after that too).
    bool try_behind_zero(uint32_t start, uint32_t end);
    struct BehindTry {
        uint32_t stamp = 0;
        uint32_t end = 0;
        uint32_t dep = ~0u;   // the address the failed try waits for
        uint32_t reach = ~0u; // a failed try's routine_reach_
        bool ok = false;
    };
    AddressMap<BehindTry> behind_tries_;
    uint32_t behind_stamp_ = 0;
    bool routine_retry_ = false;
    // Behind a failed try: the end of the bytes it failed on, where it failed on
    // them alone (it waits for nothing, and took nothing the trace changes as it
    // was); else kNoAddress.
    uint32_t routine_reach_ = kNoAddress;
    // Per start of a failed try: the end of the run it was tried in, and the
    // addresses it waits for (kTryAgain first: it is made again whatever). A few
    // thousand of them lie all over the space. A try that failed on its bytes up to
    // reach alone fails again in a run that ends before end but not before reach.
    struct FailedTry {
        uint32_t end = 0;
        uint32_t reach = kNoAddress;
        std::array<uint32_t, kRoutineDeps> deps{kNoAddress, kNoAddress, kNoAddress};
    };
    AddressMap<FailedTry> routine_failed_;
    // A run of unreached bytes that the routine search found nothing in, where it
    // asked only what a later look can check at once: the run's bytes, the records
    // of failed tries in it (which only a look at the run writes) and whether there
    // is code now at the addresses they wait for; no jump to follow, no address in
    // it that code loads or reads, no table in the way of a try, no bytes before
    // the run to look at. Until a look goes over its bytes again, one at the same
    // run finds nothing and changes nothing while those addresses hold no code.
    static constexpr size_t kQuietDeps = 2;
    struct QuietRun {
        uint32_t start = 0, end = 0;
        std::array<uint32_t, kQuietDeps> deps{kNoAddress, kNoAddress};
    };
    std::vector<QuietRun> quiet_runs_, quiet_next_; // in order
    // find_routines: where a routine is to be tried further on in the run (behind a
    // 00 byte that ended data before code, behind a lone return or jump), a bit each.
    std::vector<uint64_t> try_later_;
    std::vector<uint32_t> try_later_list_;
    // Bit sets for find_routines: a plain byte, which starts no text, is no filler
    // and starts no long jump (facts of the bytes, noted as the search learns them).
    std::vector<uint64_t> plain_bits_;
    bool plain_noted_ = false; // a search has noted plain bytes
    // A run of text from start (at most up to end), 0 when there is none; then
    // *scanned is where the look ended: no run starts before it either. Loose, bit-7
    // terminated strings need no words. *stop: the byte the look stopped at.
    uint32_t text_run(uint32_t start, uint32_t end, uint32_t* scanned = nullptr, bool loose = false,
                      uint32_t* stop = nullptr) const;
    // text_run's look with the words of bit-7 strings counted.
    uint32_t text_run_words(uint32_t start, uint32_t end, uint32_t* scanned, bool loose, uint32_t* stop) const;
    // The look of both; without Words it counts no words (text_run's first look).
    template <bool Words>
    uint32_t text_look_run(uint32_t start, uint32_t end, uint32_t* scanned, bool loose, uint32_t* stop) const;
    // text_run for scans from left to right, which skip what an earlier look saw.
    uint32_t text_at(uint32_t p, uint32_t end, uint32_t& no_text_before) {
        if (p < no_text_before) return 0;
        // Most bytes start no text: neither a character nor a line end.
        if (const uint8_t b = byte(p); (b < 0x20 || b > 0x7E) && b != 0x0D && b != 0x0A && b != 0x09) {
            no_text_before = p + 1;
            return 0;
        }
        // A look kept before, when it holds (text_look keeps them).
        if (const uint16_t known = text_memo_[p]; known && (end >= size_ || !open_[end]) && look_holds(p, known)) {
            if (known & kLookText) return known & kLookLength;
            no_text_before = known & kLookNextOnly ? p + 1 : p + (known & kLookLength);
            return 0;
        }
        return text_look(p, end, no_text_before);
    }
    // text_at's look where none is kept, which it keeps.
    uint32_t text_look(uint32_t p, uint32_t end, uint32_t& no_text_before);
    // text_run(w, size_) loosely, for the table scan's targets where may_be_text holds.
    uint32_t loose_text(uint32_t w);
    // Text has kMinText characters at least, each on a byte a look goes on over:
    // false where one of the first bytes from start is none (most looks end there).
    bool may_be_text(uint32_t start, uint32_t end) const;
    // Per start, what a look for text saw: its length, its answer (kLookText: the
    // length is that of the text), whether the byte it stopped at is unreached, and
    // with text_look whether the next look may start right behind start. 0: none.
    static constexpr uint16_t kLookLength = (1 << 13) - 1, kLookText = 1 << 13, kLookNextOnly = 1 << 14,
                              kLookStopOpen = 1 << 15;
    SparseTable<uint16_t, 9> text_memo_, loose_memo_;
    // A look for text from p depends on the bytes it went over, all unreached, and
    // on whether the byte it stopped at is: while they stay so, its answer holds.
    bool look_holds(uint32_t p, uint16_t known) const {
        const uint32_t stop = p + (known & kLookLength);
        const uint8_t* open = open_.data();
        const uint8_t stop_open = (known & kLookStopOpen) != 0;
        uint32_t a = p;
        // Most looks are short: their bytes and the one they stopped at (each 0 or 1)
        // in one word.
        if constexpr (std::endian::native == std::endian::little)
            if (const unsigned n = stop - p; n - 1 < 7 && p + 8 <= size_) {
                uint64_t eight;
                std::memcpy(&eight, open + p, 8);
                const uint64_t mask = ~uint64_t{0} >> (56 - 8 * n); // the n + 1 bytes
                return ((eight ^ (kLookOnes >> (64 - 8 * n) | uint64_t{stop_open} << (8 * n))) & mask) == 0;
            }
        while (a < stop && open[a]) ++a;
        return a == stop && (stop >= size_ || open[stop] == stop_open);
    }
    static constexpr uint64_t kLookOnes = 0x0101010101010101ull;
    uint16_t kept_look(uint32_t p, uint32_t stop, uint32_t text) const; // 0 where it is not kept
    // The run of one filler byte from start within the unreached bytes up to end.
    uint32_t filler_run(uint32_t start, uint32_t end) const;
    // filler_run for a run of kLongFiller bytes at least, in find_routines: the
    // pads of an image run for kilobytes, and each search meets them again. Where
    // each run from a start ends is kept (a fact of the bytes).
    static constexpr uint32_t kLongFiller = 64;
    [[gnu::noinline]] uint32_t long_filler_run(uint32_t start, uint32_t end);
    AddressMap<uint32_t> filler_ends_;
    // Where the run of the byte value at start ends, at most at end.
    uint32_t same_run_end(uint32_t start, uint32_t end) const;
    bool unreached(uint32_t addr) const { return addr < size_ && open_[addr]; }
    // Where the run of unreached bytes from s ends.
    uint32_t unreached_end(uint32_t s) const;
    bool routine_can_start(uint32_t addr);
    // open_ anew where the roles changed since it was last brought up to date.
    void sync_open();
    bool code_start(uint32_t addr) const {
        return addr < size_ && (roles_[addr] == ByteRole::CodeStart || roles_[addr] == ByteRole::RoutineStart);
    }

    // The control lines (trace_lines.cpp).
    void write_lines(TraceResult& result);
    void choose_names(std::vector<std::pair<uint32_t, std::string>>& names, std::vector<std::string>& notes);

    const RunContext& ctx_;
    const TraceRequest& request_;
    const uint32_t size_;
    uint32_t first_present_ = 0, end_present_ = 0; // the span of addresses that are not absent
    // Whether any loaded byte is in a C range, or asks for a label (FLAG_REF).
    bool any_user_code_ = false, any_ref_ = false;

    uint32_t loaded_size_ = 0;               // the addresses request_.loaded covers within the space
    const uint64_t* loaded_words_ = nullptr; // request_.loaded's
    // 1 where a byte is unreached: free, of no role yet and no data. The scans bring
    // it up to date with the roles (the rounds change them wholesale); data taken in
    // and routines found clear it at once.
    AddressArray<uint8_t> open_;
    // A bit per group of eight bytes: the roles changed there since (all of them,
    // when open_all_due_ is set).
    std::vector<uint64_t> open_dirty_;
    bool open_all_due_ = false;
    void note_role_change(uint32_t from, uint32_t to) {
        if (open_all_due_) return; // all of them are due anyway
        for (uint32_t g = from >> 3; g <= (to - 1) >> 3; ++g) open_dirty_[g >> 6] |= uint64_t{1} << (g & 63);
    }
    AddressArray<Zone> zone_;
    std::vector<ByteRole> roles_;
    bool roles_as_made_ = true;  // all Unknown yet, as run() made them
    AddressArray<uint8_t> data_; // tables and inline data taken in: the ByteRole they become
    // A bit per 1 KB of the space (64 cover it) where data_ holds data: elsewhere
    // it is zeros yet, which are not read, so that its pages are touched only
    // where data lies.
    uint64_t data_parts_ = 0;
    static constexpr unsigned kDataPartBits = 10;
    bool data_part(uint32_t a) const { return data_parts_ >> (a >> kDataPartBits) & 1; }
    uint8_t data_at(uint32_t a) const { return data_part(a) ? data_[a] : 0; }
    // The bits of the parts [from, to) lies in (from < to).
    static uint64_t data_parts_of(uint32_t from, uint32_t to) {
        const unsigned first = from >> kDataPartBits, last = (to - 1) >> kDataPartBits;
        return (~uint64_t{0} >> (63 - last)) & (~uint64_t{0} << first);
    }
    // f(from, to, with_data) for the stretches of [from, to) that lie within one 1 KB part each.
    template <typename F> void by_data_part(uint32_t from, uint32_t to, F f) const {
        for (uint32_t a = from; a < to;) {
            const uint32_t e = std::min(to, (a | ((1u << kDataPartBits) - 1)) + 1);
            f(a, e, data_part(a));
            a = e;
        }
    }
    // The role of a byte before the code is laid over it: the user's ranges, and
    // the data taken in (only ever on free bytes). In plain arithmetic on the
    // bytes, which the compiler does many at a time.
    static uint8_t base_role_bits(uint8_t zone, uint8_t data) {
        static_assert(static_cast<uint8_t>(Zone::Free) == 1 && static_cast<uint8_t>(Zone::UserCode) == 2 &&
                      static_cast<uint8_t>(Zone::UserData) == 3 && static_cast<uint8_t>(ByteRole::UserCode) == 1 &&
                      static_cast<uint8_t>(ByteRole::UserData) == 2 &&
                      static_cast<uint8_t>(ByteRole::Inline) == static_cast<uint8_t>(ByteRole::Table) + 1);
        const uint8_t user = static_cast<uint8_t>((zone >> 1) + ((zone >> 1) & zone)); // 0, 0, 1, 2
        const uint8_t taken = static_cast<uint8_t>(static_cast<uint8_t>(ByteRole::Table) + (data == 'i'));
        const uint8_t is_data = static_cast<uint8_t>(-(data != 0));
        return static_cast<uint8_t>((user & ~is_data) | (taken & is_data));
    }
    ByteRole base_role(uint32_t a) const {
        return static_cast<ByteRole>(base_role_bits(static_cast<uint8_t>(zone_[a]), data_at(a)));
    }
    std::vector<bool> table_at_; // where a table taken in starts (counted once)
    std::vector<TraceTable> tables_;

    NodeArray<Node> nodes_;
    // Per node: its edges, the marks, the nodes that fall through onto it (a list
    // through their next), and where it lies. Small arrays apart from nodes_,
    // so that the walks over many nodes touch little memory.
    struct Edges {
        // The fall-through successor, or behind a call where the caller goes on (a
        // call has no other); kOffImage: the path ends badly.
        int32_t next = kNoNode;
        std::array<int32_t, 2> to{kNoNode, kNoNode}; // the direct targets
    };
    struct Span {
        uint16_t addr; // (the space has 64 KB at most)
        uint8_t len;   // the instruction's length once decoded (1 before)
        FlowState state;
    };
    static_assert(sizeof(Span) == 4);
    NodeArray<Edges> edges_;
    NodeArray<uint16_t> mark_;
    struct FallPreds {
        int32_t first = kNoNode; // the first node that falls through onto this one
        int32_t next = kNoNode;  // the next node that falls through where this one does
    };
    NodeArray<FallPreds> fall_preds_;
    NodeArray<Span> span_;
    // The address node n loads, or with kReadOperand the one it reads from; or
    // kNoAddress. A loaded address may be a routine's; one read is data. A write
    // says nothing of the byte there: in a ROM it may select a bank.
    uint32_t operand_of(int32_t n) const {
        const Node& node = nodes_[n];
        if (!node.has_operand_address() || node.operand_address >= size_) return kNoAddress;
        switch (node.operand_use()) {
        case OperandUse::Value: return node.operand_address;
        case OperandUse::Read: return node.operand_address | kReadOperand;
        case OperandUse::Write: break;
        }
        return kNoAddress;
    }
    std::vector<int32_t> operand_nodes_; // the nodes that have one, in the order they were decoded
    static constexpr uint32_t kReadOperand = 1u << 31;
    std::vector<int32_t> newly_bad_;
    uint32_t max_length_ = 1;    // longest instruction decoded
    AddressArray<int32_t> head_; // per address, its first node + 1 (0: none)
    // A bit per page of head_ (1024 addresses: 64 pages cover the space) that reach
    // has written to. reach writes to a page before it reads there, and the walks
    // over bytes that may have no node (head_if_any) read only where it has: only
    // the pages where nodes lie are touched, most of them once (a page first read
    // maps the zero page, and a write to it later costs another fault).
    uint64_t head_pages_ = 0;
    static constexpr unsigned kHeadPageBits = 10;
    int32_t head(uint32_t addr) const { return head_[addr] - 1; }
    int32_t head_if_any(uint32_t addr) const {
        return head_pages_ >> (addr >> kHeadPageBits) & 1 ? head_[addr] - 1 : kNoNode;
    }
    std::vector<int32_t> roots_;
    std::vector<int32_t> stack_;
    std::vector<int32_t> deferred_;
    int32_t path_node_ = kNoNode;
    mutable std::vector<PathStep> path_; // its first path_length_ steps (0: not made yet)
    mutable size_t path_length_ = 0;
    mutable PathStep last_step_;
    mutable TraceMemo memo_; // the hooks' store

    std::vector<TraceVector> vectors_;
    std::vector<uint8_t> vector_active_; // per vector: a root has been made of it

    // The instructions of the listing-to-be, per address: kInsnStart at the first
    // byte of a traced or routine instruction; and what it takes to know of the
    // instruction a byte belongs to: kInsnIn, with kInsnKeepsFiller when the walk
    // does not drop a filler byte behind it and kInsnOnFiller when it starts on a
    // filler byte.
    static constexpr uint8_t kInsnStart = 1;
    static constexpr uint8_t kInsnKeepsFiller = 2;
    static constexpr uint8_t kInsnIn = 4;
    static constexpr uint8_t kInsnOnFiller = 8;
    AddressArray<uint8_t> insn_;
    std::vector<uint64_t> left_out_;       // bit set: filler the walk would cut, an I range
    std::vector<uint64_t> called_;         // bit set: what traced code calls
    std::vector<uint32_t> routine_starts_; // first instruction of each unreached routine
    std::vector<uint32_t> jump_entries_;   // the jumps of tables of them in unreached bytes
    AddressArray<uint8_t> routine_byte_;   // 1 at an instruction start of such a routine, 2 in one
    // clean_path: the stamp of the scan it was set in, shifted up, | clean (stamps
    // from 1: 0 is no answer). It asks at unreached bytes only, which are present:
    // the array is cleared within the span of present bytes.
    AddressArray<uint8_t> clean_memo_;
    uint8_t clean_stamp_ = 0;
    std::vector<uint32_t> clean_seen_;    // clean_path's addresses of the path at hand
    std::vector<uint32_t> targets_ahead_; // scan_tables: targets ahead in the run, the nearest last
    std::vector<uint32_t> loaded_in_run_; // scan_tables: addresses unreached code in the run loads
    // Per start of a run of unreached bytes: its end when the scans last saw it (in
    // address order; scanned_new_ is scan_unreached_runs' scratch).
    std::vector<ScannedRun> routine_scanned_, table_scanned_, scanned_new_;
    // Inline data behind calls: start and length.
    std::vector<std::pair<uint32_t, uint32_t>> inline_ranges_;

    // The arrays above that start as zeros lie in this block: calloc takes one this
    // large fresh from the system, with no page touched. insn_ and write_lines'
    // codes per address take the places of routine_byte_ and clean_memo_ once the
    // scans are done.
    struct FreeBlock {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, FreeBlock> zeroed_;
    AddressArray<char> line_code_;
    // The hooks' store per address: a page is made only where a hook writes.
    mutable AddressArray<uint8_t> address_memo_;
    // A hook reads its store before it writes there, which costs a page two faults
    // (the zero page first, a page of its own at the write). Once a hook has asked
    // for the store, the page of each callee is written first (a bit per 4 KB of
    // addresses), before the hook that walks from the callee on is asked.
    mutable bool memo_asked_ = false;
    uint32_t memo_pages_ = 0;
    void fault_in_memo(uint32_t addr) {
        if (addr >= end_present_ || (memo_pages_ >> (addr >> 12) & 1)) return;
        memo_pages_ |= 1u << (addr >> 12);
        std::atomic_ref<uint8_t>(address_memo_[addr]).fetch_or(0, std::memory_order_relaxed); // (a write)
    }
    void place_zeroed();
    void fault_in_zeroed();

    // Per call with data behind it: how many bytes it takes (kInline marks it).
    std::unordered_map<int32_t, uint32_t> inline_length_;
    NodeArray<int32_t> committed_list_; // the committed nodes, in the order they were taken
    std::vector<int32_t> resumed_;      // calls just resumed
    bool full_commit_due_ = true;       // a committed node turned bad
    size_t roots_taken_ = 0;            // roots the committed nodes were grown from
    // Bumped whenever committed_list_ is made anew or loses nodes: what is worked out
    // from the list is then worked out anew, else only from its new end on.
    uint32_t list_epoch_ = 0;
    uint32_t overlaps_epoch_ = ~0u, roles_epoch_ = ~0u, operands_epoch_ = ~0u;
    size_t overlaps_upto_ = 0, roles_upto_ = 0, operands_upto_ = 0;
    bool overlaps_clean_ = false; // no overlap at overlaps_upto_
    // resolve_overlaps: the first committed node at each address of at_bits_, + 1.
    // While no address has two nodes (one flow state only), the node there is the
    // one head_ holds: first_at_ is head_, and setting it writes what is there. The
    // second node at an address gives it an array of its own, never set up as a
    // whole, so that only the pages where nodes lie are touched.
    int32_t* first_at_ = nullptr;
    std::unique_ptr<int32_t[]> own_first_at_;
    [[gnu::cold, gnu::noinline]] void own_first_at();
    int32_t first_at(uint32_t a) const { return first_at_[a] - 1; }
    void set_first_at(uint32_t a, int32_t n) { first_at_[a] = n + 1; }
    std::vector<uint64_t> at_bits_;    // bit set: the addresses where first_at_ holds a node
    bool losers_due_ = false;          // resolve_overlaps made losers that the next commit drops
    NodeArray<int32_t> was_committed_; // commit: the list before, when it only loses nodes
    std::vector<uint64_t> new_at_;     // resolve_overlaps: the addresses of new nodes to walk around (clear between)
    // Bytes whose role is to be taken anew from base_role. Data and routines take a
    // present byte once or twice between two updates: the room for that is made at
    // once (pages no one has touched), so that the list does not move to fresh pages
    // each time it doubles.
    std::vector<uint32_t> roles_dirty_;
    // Bit sets within the span of present bytes: the addresses committed nodes load,
    // and those they read from.
    std::vector<uint64_t> loaded_bits_, read_bits_;
    bool operand_named(uint32_t a) const { return ((loaded_bits_[a >> 6] | read_bits_[a >> 6]) >> (a & 63) & 1) != 0; }
    uint32_t applied_epoch_ = ~0u; // apply_findings: the list it looked at, and how far
    size_t applied_upto_ = 0;
    std::vector<uint64_t> apply_bits_; // apply_findings: the nodes to apply
    // Per first byte: the vectors an instruction beginning with it may enable.
    std::vector<std::vector<std::pair<uint32_t, const std::vector<uint8_t>*>>> enabling_;
    // Where the list the roles were laid from is (its first roles_upto_ nodes were
    // laid), and the one apply_findings looked at (up to applied_upto_), while the
    // code only lost nodes since; None: it is gone.
    enum class RolesFrom : uint8_t { None, List, Was };
    RolesFrom roles_from_ = RolesFrom::None, applied_from_ = RolesFrom::None;
};

} // namespace frame
