// The code-flow tracer: a work list of entry points, recursive descent over
// decode(), and the rounds that decide which decoded instructions are code.
//
// Every instruction reached from an entry point becomes a node of a graph whose
// edges are the fall-through, the direct targets and the return behind a call.
// A node is bad when it is undefined, lies outside the loaded bytes or over data,
// or when its fall-through path ends badly (runs off the image, into data, into
// the middle of an instruction reached first, or meets a bad node): then none of
// the bytes of that path back to its last sure point (an entry point, or the
// return behind a call) is code on that evidence. Code is what the entry points
// reach through good nodes. Tables the recognisers report, inline data behind
// calls and tables found in unreached bytes add entry points until nothing changes.
#include "trace_engine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace frame {

namespace {

// Rounds of tracing, table finding and tracing again; sweeps over overlapping
// instructions within one round. Both end long before these on real images.
constexpr int kMaxRounds = 64;
constexpr int kMaxSweeps = 24;
// Inline data behind a call that is longer than this is not believed.
constexpr uint32_t kMaxInline = 256;

bool filler(uint8_t b) { return b == 0x00 || b == 0xFF; }

// Bit sets over the addresses, 64 to a word.
bool has_bit(const std::vector<uint64_t>& bits, uint32_t a) { return bits[a >> 6] >> (a & 63) & 1; }
void set_bit(std::vector<uint64_t>& bits, uint32_t a) { bits[a >> 6] |= uint64_t{1} << (a & 63); }

// f(a) for each address in the set, lowest first.
template <typename F> void for_each_bit(const std::vector<uint64_t>& bits, F f) {
    for (size_t w = 0; w < bits.size(); ++w)
        for (uint64_t b = bits[w]; b; b &= b - 1)
            f(static_cast<uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(b))));
}

// The first address in the set from a on, or ~0u.
uint32_t next_bit(const std::vector<uint64_t>& bits, uint32_t a) {
    size_t w = a >> 6;
    if (w >= bits.size()) return ~0u;
    uint64_t b = bits[w] & (~uint64_t{0} << (a & 63));
    while (!b) {
        if (++w == bits.size()) return ~0u;
        b = bits[w];
    }
    return static_cast<uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(b)));
}

} // namespace

std::vector<uint64_t> loaded_map(const RunContext& ctx) {
    const Images& images = ctx.images;
    const uint32_t size = images.size();
    std::vector<uint64_t> map(size / 64 + 1);
    // Bytes that wrapped round below the load offset lie outside the walks.
    uint32_t from = 0, to = size;
    if (ctx.desc.loaded_range) {
        from = std::min<uint32_t>(ctx.load_offset, size);
        to = std::max(from, std::min<uint32_t>(ctx.highest_address + 1, size));
    }
    const uint8_t* flags = images.flags().data();
    uint64_t* out = map.data();
    for (uint32_t a = from; a < to;) {
        // A word of 64 flags at a time where all are loaded and bare, or all empty.
        if (a % 64 == 0 && a + 64 <= to) {
            uint64_t all = ~uint64_t{0}, any = 0;
            for (uint32_t k = 0; k < 64; k += 8) {
                uint64_t f;
                std::memcpy(&f, flags + a + k, 8);
                all &= f;
                any |= f;
            }
            if (any == 0 || all == ~uint64_t{0}) {
                if (any == 0) out[a >> 6] = ~uint64_t{0};
                a += 64;
                continue;
            }
        }
        if (flags[a] != FLAG_EMPTY) out[a >> 6] |= uint64_t{1} << (a & 63);
        ++a;
    }
    return map;
}

TraceResult trace(const RunContext& ctx, const TraceRequest& request) { return Tracer(ctx, request).run(); }

Tracer::Tracer(const RunContext& ctx, const TraceRequest& request)
    : TraceView(ctx.images),
      ctx_(ctx),
      request_(request),
      size_(ctx.images.size()) {}

TraceResult Tracer::run() {
    TraceResult result;
    // Nothing is loaded where the map says nothing.
    loaded_size_ = static_cast<uint32_t>(std::min<size_t>(request_.loaded.size() * 64, size_));
    loaded_words_ = request_.loaded.data();
    share_loaded(loaded_words_, loaded_size_);
    roles_.assign(size_, ByteRole::Unknown);
    roles_as_made_ = true;
    place_zeroed();
    table_at_.assign(size_, false);
    grow_nodes(size_);
    first_at_ = head_.data();
    at_bits_.assign(size_ / 64 + 1, 0);
    new_at_ = at_bits_; // clear as well
    shapes_.reset(size_);
    entry_memo_.reset(size_);
    text_memo_.reset(size_);
    loose_memo_.reset(size_);
    read_zones();
    // The routine search's bits are asked within runs of unreached bytes, which are present.
    try_later_.assign(end_present_ / 64 + 1, 0);
    plain_bits_.assign(end_present_ / 64 + 1, 0);
    roles_dirty_.reserve(2 * size_t{end_present_ - first_present_});
    fault_in_zeroed();
    open_dirty_.assign(size_ / 512 + 1, 0);
    // (read_zones made open_.)
    add_user_roots();
    add_vectors();
    bool full_scan = true;
    for (int round = 0; round < kMaxRounds; ++round) {
        // Behind a call the caller goes on once the call is code: the callee has been
        // followed as far as it goes, and the hook that asks whether it takes data
        // from behind the call looks at sure code only.
        explore();
        evaluate();
        while (resume_committed_calls()) {
            explore();
            propagate_bad();
            if (full_commit_due_) commit();
            else extend_commit();
        }
        for (int sweep = 0;; ++sweep) {
            if (sweep > 0 || full_commit_due_) evaluate();
            const bool last = sweep + 1 >= kMaxSweeps;
            if (!resolve_overlaps(last) || last) break;
            full_commit_due_ = true;
        }
        update_roles();
        if (round + 1 == kMaxRounds) break;
        if (round == 0 && add_vectors_when(TraceVector::When::Uncovered)) continue;
        // What the code itself shows goes first: the entry points it leads to are
        // traced before the scans look at what stays unreached. The scans look at
        // what changed since the last round; when that yields nothing, a scan of
        // everything decides that nothing more is to be found.
        if (apply_findings()) continue;
        // Routines go before tables: the routines a routine calls are code before
        // the table scan looks for words among what stays unreached.
        bool more = find_routines(full_scan);
        if (!more) more = scan_tables(full_scan);
        if (!more && !full_scan) {
            more = find_routines(true);
            if (!more) more = scan_tables(true);
        }
        full_scan = false;
        if (!more) break;
    }
    // The scans are done with clean_memo_ and routine_byte_, which they wrote
    // within the span of present bytes only: zeros again, their blocks hold what
    // classify_unreached and write_lines work out per address.
    std::fill(clean_memo_.data() + first_present_, clean_memo_.data() + end_present_, 0);
    std::fill(routine_byte_.data() + first_present_, routine_byte_.data() + end_present_, 0);
    line_code_.place(clean_memo_.data(), size_);
    insn_.place(routine_byte_.data(), size_);
    clean_memo_.place(nullptr, 0); // (a look at them now would find the new codes)
    routine_byte_.place(nullptr, 0);
    release_scans();
    classify_unreached();
    write_lines(result);
    result.roles = std::move(roles_); // the trace is done with them
    // The user's ranges are the user's, whatever the trace saw in them.
    if (any_user_code_)
        for (uint32_t a = 0; a < size_; ++a)
            if (zone_[a] == Zone::UserCode) result.roles[a] = ByteRole::UserCode;
    return result;
}

void Tracer::release_scans() {
    entry_memo_.release();
    loose_memo_.release();
    shapes_.release();
    behind_tries_.release();
    filler_ends_.release();
    routine_failed_.release();
    auto release = [](auto&... vectors) { ((vectors = std::remove_reference_t<decltype(vectors)>()), ...); };
    release(plain_bits_, try_later_, try_later_list_, loaded_bits_, read_bits_, operand_nodes_, at_bits_, new_at_,
            quiet_runs_, quiet_next_, routine_deps_, routine_inside_[0], routine_inside_[1], routine_behind_,
            clean_seen_, targets_ahead_, loaded_in_run_, routine_scanned_, table_scanned_, scanned_new_, apply_bits_,
            roles_dirty_, stack_, deferred_, newly_bad_, resumed_);
}

void Tracer::place_zeroed() {
    // Each zero byte of them is what it starts as: Zone::Absent, ByteRole::Unknown,
    // no node, no mark.
    const size_t heads = size_t{size_} * sizeof(int32_t);
    constexpr size_t kByteArrays = 6; // those placed below
    // From the start of a page: where only some parts of an array are touched
    // (head_pages_, data_parts_), each part lies on pages of its own.
    constexpr size_t kPage = 4096;
    zeroed_.reset(static_cast<uint8_t*>(std::calloc(kPage + heads + kByteArrays * size_t{size_}, 1)));
    if (!zeroed_) throw std::bad_alloc();
    uint8_t* at = zeroed_.get() + (kPage - reinterpret_cast<uintptr_t>(zeroed_.get()) % kPage) % kPage;
    head_.place(at, size_);
    at += heads;
    auto place = [&](auto& array) {
        array.place(at, size_);
        at += size_;
    };
    place(zone_);
    place(data_);
    place(open_);
    place(routine_byte_);
    place(clean_memo_);
    place(address_memo_);
}

std::span<uint8_t> Tracer::address_memo() const {
    memo_asked_ = true;
    return {address_memo_.data(), end_present_};
}

void Tracer::fault_in_zeroed() {
    // Within the span of present bytes the trace goes over most pages of them: a
    // write to each page makes it at once (a page first read maps the zero page,
    // and a write to it later costs another fault). They are zeros yet, but for
    // zone_ and open_, which read_zones wrote there.
    auto fault_in = [&](auto& array) {
        volatile uint8_t* bytes = reinterpret_cast<uint8_t*>(array.data());
        const size_t size = sizeof(array[0]);
        for (size_t a = first_present_ * size; a < end_present_ * size; a += 4096) bytes[a] = 0;
    };
    fault_in(routine_byte_);
    fault_in(clean_memo_);
}

// What the image and the user's control file say of each address; open_ as well,
// since every free byte starts unreached.
void Tracer::read_zones() {
    const Images& im = ctx_.images;
    const uint8_t* flags = im.flags().data();
    const uint64_t* loaded = request_.loaded.data();
    Zone* zone = zone_.data();
    uint8_t* open = open_.data();
    uint8_t any = 0; // the flags of every loaded byte, or'ed
    // The span from the first to behind the last address that is not absent (what
    // follows adds none): the scans need not look outside it.
    uint32_t first = size_, last = 0;
    const uint32_t loaded_end = loaded_size_; // (the stores below could change a member)
    // A word of the loaded bits at a time: skipped where none is loaded, taken at
    // once where all are and free.
    for (uint32_t base = 0; base < loaded_end; base += 64) {
        const uint64_t bits = loaded[base >> 6];
        if (bits == 0) continue;
        const uint32_t end = std::min(base + 64, loaded_end);
        if (bits == ~uint64_t{0} && end == base + 64) {
            uint64_t f = 0;
            for (uint32_t k = 0; k < 64; k += 8) {
                uint64_t eight;
                std::memcpy(&eight, flags + base + k, 8);
                f |= eight;
            }
            if (f == 0) {
                std::memset(zone + base, static_cast<uint8_t>(Zone::Free), 64);
                std::memset(open + base, 1, 64);
                first = std::min(first, base);
                last = base + 63;
                continue;
            }
        }
        for (uint32_t a = base; a < end; ++a) {
            const uint8_t f = flags[a];
            if (!(bits >> (a & 63) & 1) || f == FLAG_EMPTY) continue; // not loaded, or an I range
            any |= f;
            if (f & FLAG_DATA) zone[a] = Zone::UserData;
            else if (f & FLAG_CODE) zone[a] = Zone::UserCode;
            else {
                zone[a] = Zone::Free;
                open[a] = 1;
            }
            first = std::min(first, a);
            last = a;
        }
    }
    first_present_ = end_present_ = first;
    if (first < size_) end_present_ = last + 1;
    const bool any_data = any & FLAG_DATA;
    any_user_code_ = any & FLAG_CODE;
    any_ref_ = any & FLAG_REF;
    // A word or table item steps over two bytes: one at the end of an odd range
    // takes the byte behind the range along, which then is not free for code.
    for (uint32_t a = any_data ? first_present_ : end_present_; a < end_present_;) {
        if (zone_[a] != Zone::UserData) {
            ++a;
            continue;
        }
        const unsigned step = data_step(im.flag(a));
        if (step == 2 && a + 1 < size_ && zone_[a + 1] != Zone::Absent) {
            zone_[a + 1] = Zone::UserData;
            open_[a + 1] = 0;
        }
        a += step ? step : 1;
    }
    // The walk decodes a C range instruction by instruction: the last one may take
    // bytes behind the range along, which then are the user's code too.
    for (uint32_t a = any_user_code_ ? first_present_ : end_present_; a < end_present_;) {
        if (zone_[a] != Zone::UserCode) {
            ++a;
            continue;
        }
        FlowState state = ctx_.proc.entry_state(a);
        while (a < size_ && zone_[a] == Zone::UserCode) {
            const Instruction insn = ctx_.proc.decode(ctx_, a, state);
            const uint32_t end = std::min(a + std::max(1u, insn.length), size_);
            for (uint32_t k = a + 1; k < end; ++k)
                if (zone_[k] == Zone::Free) {
                    zone_[k] = Zone::UserCode;
                    open_[k] = 0;
                }
            a = end;
            if (a < size_) ctx_.proc.fall_into(state, a);
        }
    }
}

void Tracer::add_user_roots() {
    // C ranges: every instruction of the linear decode that the disassembler makes.
    for (uint32_t a = any_user_code_ ? first_present_ : end_present_; a < end_present_;) {
        if (zone_[a] != Zone::UserCode) {
            ++a;
            continue;
        }
        FlowState state = ctx_.proc.entry_state(a);
        while (a < size_ && zone_[a] == Zone::UserCode) {
            FlowState at = state;
            add_root(a, at, kNoNode, true);
            const Instruction insn = ctx_.proc.decode(ctx_, a, state);
            a += std::max(1u, insn.length);
            if (a < size_) ctx_.proc.fall_into(state, a);
        }
    }
    for (const TraceRequest::Entry& e : request_.entries)
        if (e.address < size_) add_root(e.address, ctx_.proc.entry_state(e.address), kNoNode, true);
    // Labels of the control file and the entries of its address tables.
    // (Only where code may be: elsewhere add_root takes nothing.)
    const uint8_t* flags = ctx_.images.flags().data();
    for (uint32_t a = any_ref_ ? first_present_ : end_present_; a < end_present_; ++a)
        if ((flags[a] & FLAG_REF) && usable(a)) add_root(a, ctx_.proc.entry_state(a), kNoNode, false);
}

void Tracer::add_vectors() {
    for (TraceVector& v : ctx_.proc.trace_vectors())
        if (v.only_for.empty() || v.only_for == request_.variant) vectors_.push_back(std::move(v));
    vector_active_.assign(vectors_.size(), 0);
    // The byte sequences that enable a vector, by their first byte.
    enabling_.assign(256, {});
    for (size_t k = 0; k < vectors_.size() && k < 32; ++k)
        for (const std::vector<uint8_t>& seq : vectors_[k].enabled_by)
            if (!seq.empty()) enabling_[seq[0]].push_back({static_cast<uint32_t>(k), &seq});
    add_vectors_when(TraceVector::When::Always);
}

// Only a vector that holds something but filler up to the next one. Returns
// whether any became an entry point.
bool Tracer::add_vectors_when(TraceVector::When when) {
    bool added = false;
    for (size_t k = 0; k < vectors_.size(); ++k) {
        const TraceVector& v = vectors_[k];
        if (v.when != when || !usable(v.address)) continue;
        uint32_t end = std::min(v.address + 8, size_);
        for (const TraceVector& w : vectors_)
            if (w.address > v.address && w.address < end) end = w.address;
        bool holds = false;
        for (uint32_t a = v.address; a < end && !holds; ++a) holds = loaded(a) && !filler(byte(a));
        if (!holds) continue;
        if (when == TraceVector::When::Uncovered && (roles_[v.address] == ByteRole::CodeBody ||
                                                     roles_[v.address] == ByteRole::RoutineBody || data_at(v.address)))
            continue;
        vector_active_[k] = 1;
        add_root(v.address, ctx_.proc.entry_state(v.address), kNoNode, false);
        added = true;
    }
    return added;
}

// The node of addr in this state, made (and put on the work list, unless the
// caller decodes it next) when new; kNoNode where no code can be. Inlined where it
// is called: a call of its own saved and restored the registers of a caller that
// makes a node each time.
template <bool kPush>
[[gnu::always_inline]] inline int32_t Tracer::reach(uint32_t addr, const FlowState& state, int32_t from) {
    if (!usable(addr)) return kNoNode;
    if (const uint32_t page = addr >> kHeadPageBits; !(head_pages_ >> page & 1)) {
        // No node on the page yet: its zeros are written, not read, first.
        head_pages_ |= uint64_t{1} << page;
        *reinterpret_cast<volatile int32_t*>(head_.data() + (page << kHeadPageBits)) = 0;
    }
    const int32_t first = head(addr);
    for (int32_t n = first; n != kNoNode; n = nodes_[n].same)
        if (span_[n].state == state) return n;
    const int32_t n = static_cast<int32_t>(nodes_.size());
    if (nodes_.size() == nodes_.room()) grow_nodes(2 * nodes_.room());
    // (Its instruction as a node before decode has it, copied from one made once:
    // a Node made here was put together on the stack first.)
    static constexpr Node kFresh{};
    nodes_.append_at(n, kFresh);
    nodes_[n].same = first;
    nodes_[n].pred = from;
    edges_.put(n, Edges{});
    mark_.put(n, 0);
    fall_preds_.put(n, FallPreds{});
    span_.put(n, Span{static_cast<uint16_t>(addr), 1, state});
    head_[addr] = n + 1;
    if constexpr (kPush) stack_.push_back(n);
    return n;
}

void Tracer::own_first_at() {
    if (own_first_at_) return;
    own_first_at_ = std::make_unique_for_overwrite<int32_t[]>(size_); // read only where at_bits_ is set
    first_at_ = own_first_at_.get();
    // It holds nothing yet: the next walk over the overlaps goes over all of them.
    overlaps_epoch_ = list_epoch_ - 1;
}

void Tracer::grow_nodes(size_t room) {
    room = std::max<size_t>(room, 64);
    // (nodes_ counts the entries of all five.)
    const size_t used = nodes_.size();
    nodes_.grow(room);
    edges_.grow(room, used);
    mark_.grow(room, used);
    fall_preds_.grow(room, used);
    span_.grow(room, used);
}

// (Inlined into apply_table, which adds one for each word of an address table.)
[[gnu::always_inline]] inline int32_t Tracer::add_root_inline(uint32_t addr, const FlowState& state, int32_t from,
                                                              bool forced) {
    const int32_t n = reach(addr, state, from);
    if (n == kNoNode) return n;
    if (forced) mark_[n] |= kForced;
    if (!has(n, kRoot)) {
        mark_[n] |= kRoot;
        roots_.push_back(n);
    }
    return n;
}

int32_t Tracer::add_root(uint32_t addr, const FlowState& state, int32_t from, bool forced) {
    return add_root_inline(addr, state, from, forced);
}

// Depth first, in the order the nodes were made: entry points in the order they
// were given, and at each instruction its fall-through before its targets.
void Tracer::explore() {
    std::reverse(stack_.begin(), stack_.end());
    while (!stack_.empty()) {
        int32_t n = stack_.back();
        stack_.pop_back();
        if (has(n, kDecoded)) continue;
        // A fall-through made new is decoded right behind its node, as it would be
        // off the top of the stack, without going on it.
        do n = decode_node(n);
        while (n != kNoNode);
    }
}

// The calls that are code go on behind themselves (their callees have been
// followed); the others wait for a later round.
bool Tracer::resume_committed_calls() {
    resumed_.clear();
    size_t kept = 0;
    for (int32_t n : deferred_) {
        if (committed(n)) {
            resume_after_call(n);
            resumed_.push_back(n);
        } else {
            deferred_[kept++] = n;
        }
    }
    deferred_.resize(kept);
    return !resumed_.empty();
}

// Code grows from the calls just resumed, when nothing that was code turned bad.
void Tracer::extend_commit() {
    size_t from = committed_list_.size();
    for (int32_t n : resumed_) take_commit(edges_[n].next);
    follow_commit(from);
}

inline void Tracer::set_fall(int32_t n, int32_t fall) {
    edges_[n].next = fall;
    if (fall == kOffImage) {
        make_bad(n, kBad);
        return;
    }
    if (fall < 0) return;
    fall_preds_[n].next = fall_preds_[fall].first;
    fall_preds_[fall].first = n;
    if (has(fall, kBad)) make_bad(n, kBad);
}

// (Inlined in explore, its one caller, which calls it for every node.) Returns
// the fall-through node when it made it (not put on the work list), else kNoNode.
[[gnu::always_inline]] inline int32_t Tracer::decode_node(int32_t n) {
    const uint32_t addr = span_[n].addr;
    FlowState state = span_[n].state;
    const Instruction insn = ctx_.proc.decode(ctx_, addr, state);
    const uint32_t length = std::max(1u, insn.length);

    // Its bytes: all free, or (from a C range on) free or C; and whether data lies
    // on any of them, read only where the parts of data_ hold some. (Plain loops:
    // the instructions are a few bytes long, within two parts.)
    const uint32_t end = addr + length;
    bool bad = !insn.defined || end > size_;
    uint8_t data = 0;
    if (!bad) {
        const Zone first = zone_[addr];
        auto wrong_zone = [&](uint32_t a) {
            return zone_[a] != Zone::Free && (first == Zone::Free || zone_[a] != Zone::UserCode);
        };
        if (data_part(addr) || data_part(end - 1)) {
            data = data_[addr];
            for (uint32_t a = addr + 1; a < end && !bad; ++a) {
                bad = wrong_zone(a);
                data |= data_[a];
            }
        } else {
            for (uint32_t a = addr + 1; a < end && !bad; ++a) bad = wrong_zone(a);
        }
    }
    // A call on a filler byte right behind another such call (a run of rst 38h in
    // erased bytes) is no code anyone wrote.
    if ((insn.call || insn.restart) && filler(byte(addr))) {
        const int32_t p = nodes_[n].pred;
        if (p >= 0 && span_[p].addr + span_[p].len == addr && byte(span_[p].addr) == byte(addr)) bad = true;
    }
    max_length_ = std::max(max_length_, length);
    span_[n].len = static_cast<uint8_t>(std::min(length, 255u));
    mark_[n] |= kDecoded;
    if (bad) make_bad(n, kBaseBad);
    else if (data) make_bad(n, kOverData);
    {
        Node& node = nodes_[n];
        if (node.same != kNoNode) [[unlikely]]
            own_first_at(); // a second node at its address (decoded before the walks over overlaps)
        node.keep(insn);
        // (operand_of(n), asked of insn, not of the node just stored.)
        if (insn.has_operand_address && static_cast<uint16_t>(insn.operand_address) < size_ &&
            insn.operand_use != OperandUse::Write)
            operand_nodes_.push_back(n);
    }

    // The fall-through first, so that a path gets consecutive nodes.
    int32_t made = kNoNode;
    if (insn.falls_through) {
        if (insn.call || insn.restart) {
            deferred_.push_back(n);
        } else {
            const uint32_t next = addr + length;
            int32_t fall = kOffImage;
            if (next < size_ && usable(next)) {
                FlowState at = state;
                ctx_.proc.fall_into(at, next);
                const size_t nodes = nodes_.size();
                fall = reach<false>(next, at, n);
                if (nodes_.size() != nodes) made = fall;
            }
            if (made != kNoNode) {
                // (A node just made: n is the first to fall onto it, and it is not bad yet.)
                edges_[n].next = made;
                fall_preds_[n].next = kNoNode;
                fall_preds_[made].first = n;
            } else {
                set_fall(n, fall);
            }
        }
    }
    // The targets made new go on the work list so that the first comes off first.
    const size_t before = insn.target_count > 1 ? stack_.size() : 0;
    for (unsigned k = 0; k < insn.target_count && k < 2; ++k) {
        const uint32_t t = insn.targets[k];
        // A test that branches out of the loaded image is no code anyone wrote (a
        // jump or call there may go to RAM or another ROM; a branch taken on a
        // condition stays within its routine).
        if (insn.conditional && !insn.call && !insn.restart && !loaded(t) && !has(n, kBad)) make_bad(n, kBaseBad);
        if (t >= size_) continue;
        const int32_t to = reach(t, ctx_.proc.entry_state(t), n);
        edges_[n].to[k] = to;
    }
    if (insn.target_count > 1 && stack_.size() == before + 2) std::swap(stack_.end()[-1], stack_.end()[-2]);
    return made;
}

// Behind a call: does the callee take data from behind it? Then the caller goes
// on after that data.
void Tracer::resume_after_call(int32_t n) {
    const Instruction insn = nodes_[n].insn(span_[n].len);
    const uint32_t next = span_[n].addr + insn.length;
    InlineData data;
    if (insn.target_count > 0 && usable(insn.targets[0])) {
        set_path(n);
        if (memo_asked_) fault_in_memo(insn.targets[0]);
        data = ctx_.proc.inline_data(*this, insn.targets[0]);
    }
    uint32_t extra = 0;
    bool ok = true;
    auto take = [&](uint32_t a) {
        if (a >= size_ || zone_[a] != Zone::Free || extra >= kMaxInline) return false;
        ++extra;
        return true;
    };
    switch (data.kind) {
    case InlineData::Kind::None: break;
    case InlineData::Kind::ZeroTerminated:
        for (uint32_t a = next;; ++a) {
            if (!(ok = take(a))) break;
            if (byte(a) == 0x00) break;
        }
        break;
    case InlineData::Kind::Bit7Terminated:
        for (uint32_t a = next;; ++a) {
            if (!(ok = take(a))) break;
            if (byte(a) & 0x80) break;
        }
        break;
    case InlineData::Kind::Count:
        for (uint32_t k = 0; k < data.count && ok; ++k) ok = take(next + k);
        break;
    }
    // A call taken only on a condition cannot have data behind it.
    if (data.kind != InlineData::Kind::None && insn.conditional) ok = false;
    int32_t cont = kOffImage;
    const uint32_t resume = next + extra;
    if (ok && resume < size_ && usable(resume)) {
        // The state after the call: decoded anew, as few nodes are calls.
        FlowState at = span_[n].state;
        ctx_.proc.decode(ctx_, span_[n].addr, at);
        ctx_.proc.fall_into(at, resume);
        cont = reach(resume, at, n);
    }
    edges_[n].next = cont;
    if (ok && extra > 0) {
        mark_[n] |= kInline;
        inline_length_[n] = extra;
    }
}

// The path that led to the node a hook is called for, oldest first.
std::span<const PathStep> Tracer::path() const {
    if (path_length_ == 0 && path_node_ != kNoNode) {
        // Its length first, so that the steps go in from the back, over steps made
        // once for the run.
        if (path_.size() < kPathLength) path_.resize(kPathLength);
        // (Through locals: the stores into the steps could change the members.)
        const Node* nodes = nodes_.data();
        const Span* spans = span_.data();
        PathStep* steps = path_.data();
        size_t length = 0;
        for (int32_t m = path_node_; m != kNoNode && length < kPathLength; m = nodes[m].pred) ++length;
        int32_t m = path_node_;
        for (size_t k = length; k-- > 0; m = nodes[m].pred) {
            PathStep& step = steps[k]; // (each field in place: no step made and copied)
            step.address = spans[m].addr;
            nodes[m].put(step.insn, spans[m].len);
            step.state = spans[m].state;
        }
        path_length_ = length;
    }
    return {path_.data(), path_length_};
}

std::span<const PathStep> Tracer::last_step() const {
    if (path_length_ != 0) return std::span<const PathStep>(path_.data(), path_length_).last(1);
    if (path_node_ == kNoNode) return {};
    last_step_ =
        PathStep{span_[path_node_].addr, nodes_[path_node_].insn(span_[path_node_].len), span_[path_node_].state};
    return {&last_step_, 1};
}

// A node turns bad for a reason; the reasons only ever grow, and the nodes that
// fall through onto a bad one follow in propagate_bad.
void Tracer::make_bad(int32_t n, uint16_t why) {
    // A forced node stays good whatever its path meets, but not when it is itself
    // undefined, over data or overlapped.
    if (why == kBad && has(n, kForced)) return;
    const bool was = has(n, kBad);
    mark_[n] |= why | kBad;
    if (was) return;
    newly_bad_.push_back(n);
    // What was code through it may be code no more.
    if (has(n, kCommitted)) full_commit_due_ = true;
}

// Data taken in at each byte from `from` on that is no data yet, up to to;
// code_of(a): what it becomes. The nodes over each run of them turn bad, walked
// once for the run.
template <typename Code> void Tracer::mark_data(uint32_t from, uint32_t to, Code code_of) {
    if (from >= to) return;
    // All the parts hold data when it is done. Those new to it are written to
    // first, before the bytes are read (a page first read maps the zero page, and
    // a write to it later costs another fault).
    const uint64_t parts = data_parts_of(from, to);
    for (uint64_t fresh = parts & ~data_parts_; fresh; fresh &= fresh - 1)
        *reinterpret_cast<volatile uint8_t*>(data_.data() + (std::countr_zero(fresh) << kDataPartBits)) = 0;
    data_parts_ |= parts;
    for (uint32_t addr = from; addr < to;) {
        if (data_[addr]) {
            ++addr;
            continue;
        }
        const uint32_t run = addr;
        bump_entry_stamp(); // (once for the run: nothing asks the memo before it ends)
        // (Through pointers: the byte stores could change any member.)
        uint8_t* data = data_.data();
        uint8_t* open = open_.data();
        while (addr < to && !data[addr]) ++addr;
        for (uint32_t a = run; a < addr; ++a) {
            data[a] = code_of(a);
            open[a] = 0;
        }
        const size_t dirty = roles_dirty_.size();
        roles_dirty_.resize(dirty + (addr - run));
        uint32_t* dirty_at = roles_dirty_.data() + dirty;
        for (uint32_t a = run; a < addr; ++a) *dirty_at++ = a;
        const uint32_t lowest = std::max(run >= max_length_ - 1 ? run - (max_length_ - 1) : 0, first_present_);
        for (uint32_t a = lowest; a < addr; ++a)
            for (int32_t n = head_if_any(a); n != kNoNode; n = nodes_[n].same)
                if (a + span_[n].len > run) make_bad(n, kOverData);
    }
}

void Tracer::evaluate() {
    propagate_bad();
    if (full_commit_due_) {
        commit();
        return;
    }
    // Nothing that was code turned bad: code only grows, from the roots that came.
    const size_t from = committed_list_.size();
    for (size_t k = roots_taken_; k < roots_.size(); ++k) take_commit(roots_[k]);
    roots_taken_ = roots_.size();
    follow_commit(from);
}

// A node whose fall-through successor is bad is bad too, back along the path.
void Tracer::propagate_bad() {
    while (!newly_bad_.empty()) {
        const int32_t m = newly_bad_.back();
        newly_bad_.pop_back();
        for (int32_t p = fall_preds_[m].first; p != kNoNode; p = fall_preds_[p].next) make_bad(p, kBad);
    }
}

// Code is what the entry points reach through good nodes.
void Tracer::commit() {
    // Right behind a walk over the overlaps of the whole list that made losers, the
    // code only loses nodes (the roots are the same, and bad nodes stay bad).
    const bool loses = losers_due_ && overlaps_epoch_ == list_epoch_ && overlaps_upto_ == committed_list_.size();
    losers_due_ = false;
    for (int32_t n : committed_list_) mark_[n] &= static_cast<uint16_t>(~kCommitted);
    if (loses) std::swap(committed_list_, was_committed_);
    // The list the roles were laid from, and the one apply_findings looked at, go
    // on in was_committed_ while the code only loses nodes: update_roles takes back
    // there what left, and apply_findings looks behind what it saw there.
    roles_from_ = loses && roles_from_ == RolesFrom::List ? RolesFrom::Was : RolesFrom::None;
    applied_from_ = loses && applied_from_ == RolesFrom::List ? RolesFrom::Was : RolesFrom::None;
    committed_list_.clear();
    ++list_epoch_;
    for (int32_t r : roots_) take_commit(r);
    roots_taken_ = roots_.size();
    full_commit_due_ = false;
    follow_commit(0);
    if (loses) drop_from_first_at();
}

// The nodes of was_committed_ that are code no more leave first_at_. Each overlap
// that walk found lost all the nodes at one of its addresses: so the nodes left
// overlap nowhere, unless one in another flow state is first at an address now.
// Then the next walk goes over all of them.
void Tracer::drop_from_first_at() {
    bool clean = true;
    for (const int32_t n : was_committed_) {
        if (committed(n)) continue;
        const uint32_t addr = span_[n].addr;
        if (first_at(addr) != n) continue;
        at_bits_[addr >> 6] &= ~(uint64_t{1} << (addr & 63));
        for (int32_t m = head(addr); m != kNoNode; m = nodes_[m].same)
            if (committed(m)) clean = false;
    }
    if (!clean) return; // overlaps_epoch_ stays behind list_epoch_
    overlaps_epoch_ = list_epoch_;
    overlaps_upto_ = committed_list_.size();
    overlaps_clean_ = true;
}

// The list is the work list too: each node taken from index `from` on is followed once.
// A node goes on it once (one that left the code in a final sweep is bad): with room
// for as many as the nodes have, the walk appends through raw pointers, which the
// stores to the marks do not make it read anew.
void Tracer::follow_commit(size_t from) {
    if (committed_list_.room() < nodes_.room()) committed_list_.grow(nodes_.room());
    int32_t* list = committed_list_.data();
    size_t end = committed_list_.size();
    uint16_t* mark = mark_.data();
    const Edges* edges = edges_.data();
    auto take = [&](int32_t n) {
        if (n < 0 || (mark[n] & (kBad | kCommitted))) return;
        mark[n] |= kCommitted;
        list[end++] = n;
    };
    for (size_t k = from; k < end; ++k) {
        const Edges& e = edges[list[k]];
        take(e.next);
        take(e.to[0]);
        take(e.to[1]);
    }
    committed_list_.set_size(end);
}

// The nodes committed since the last look, when the nodes before them overlapped
// nowhere: true when none of them overlaps another either, so that a look over
// everything would find nothing; false when it must be made.
bool Tracer::overlaps_grown() {
    for (; overlaps_upto_ < committed_list_.size(); ++overlaps_upto_) {
        const int32_t n = committed_list_[overlaps_upto_];
        const uint32_t addr = span_[n].addr;
        if (has_bit(at_bits_, addr)) {
            if (n < first_at(addr)) return false; // another node is the first at its address now
            continue;
        }
        // A first node that starts within its bytes, or one before it that reaches into them.
        const uint32_t end = std::min(addr + span_[n].len, size_);
        for (uint32_t a = addr + 1; a < end; ++a)
            if (has_bit(at_bits_, a)) return false;
        for (uint32_t a = addr >= max_length_ - 1 ? addr - (max_length_ - 1) : 0; a < addr; ++a)
            if (has_bit(at_bits_, a) && a + span_[first_at(a)].len > addr) return false;
        set_first_at(addr, n);
        set_bit(at_bits_, addr);
    }
    return true;
}

// Two committed instructions that overlap: the one reached first stays, the other
// loses (and with it the path that runs into it). Returns whether any overlapped.
// In the final sweep the losers are just left out, so that nothing overlaps.
bool Tracer::resolve_overlaps(bool final_sweep) {
    // While the list only grew from nodes that overlapped nowhere, every overlap
    // has a new node in it: when they are few, only the stretches of overlapping
    // nodes around them are walked.
    const bool grown = overlaps_epoch_ == list_epoch_ && overlaps_clean_;
    if (grown && overlaps_grown()) return false;
    const bool around_new = grown && (committed_list_.size() - overlaps_upto_) * 8 < committed_list_.size();
    // The first committed node at each address (the one reached first).
    // at_bits_ marks the addresses that have one (first_at_ holds nothing
    // elsewhere), so that the walk below goes over those only.
    size_t from = 0;
    if (around_new) from = overlaps_upto_; // the nodes before are in first_at_ already
    else std::fill(at_bits_.begin(), at_bits_.end(), 0);
    for (size_t k = from; k < committed_list_.size(); ++k) {
        const int32_t n = committed_list_[k];
        const uint32_t addr = span_[n].addr;
        int32_t& at = first_at_[addr]; // (n + 1)
        if (!has_bit(at_bits_, addr)) {
            set_bit(at_bits_, addr);
            at = n + 1;
        } else if (n < at - 1) {
            at = n + 1;
        }
        if (around_new) set_bit(new_at_, addr);
    }
    bool conflict = false;
    auto lose = [&](uint32_t addr) {
        for (int32_t n = head(addr); n != kNoNode; n = nodes_[n].same) {
            if (!committed(n)) continue;
            make_bad(n, kLoser);
            if (final_sweep) mark_[n] &= static_cast<uint16_t>(~kCommitted);
        }
    };
    // From left to right, each first node against the one that stays before it.
    int32_t cur = kNoNode;
    uint32_t cur_addr = 0, cur_end = 0;
    auto visit = [&](uint32_t a) {
        const int32_t n = first_at(a);
        if (cur != kNoNode && a < cur_end) {
            conflict = true;
            if (n < cur) {
                lose(cur_addr);
            } else {
                lose(a);
                return;
            }
        }
        cur = n;
        cur_addr = a;
        cur_end = a + span_[n].len;
    };
    if (!around_new) for_each_bit(at_bits_, visit);
    // The walk goes the same way from any address that no first node before it
    // reaches into: around new nodes it goes from the one where the nodes that
    // overlap them, one after the other, begin, to the next behind them all.
    auto end_of = [&](uint32_t a) { return a + span_[first_at(a)].len; };
    for (uint32_t t = around_new ? next_bit(new_at_, 0) : kNoAddress; t != kNoAddress; t = next_bit(new_at_, t)) {
        uint32_t start = t;
        for (bool moved = true; moved;) {
            moved = false;
            for (uint32_t b = start >= max_length_ - 1 ? start - (max_length_ - 1) : 0; b < start && !moved; ++b)
                if (has_bit(at_bits_, b) && end_of(b) > start) {
                    start = b;
                    moved = true;
                }
        }
        cur = kNoNode;
        uint32_t reach_end = 0, last_new = t;
        for (uint32_t a = next_bit(at_bits_, start); a != kNoAddress; a = next_bit(at_bits_, a + 1)) {
            if (a >= reach_end && a > last_new) break;
            visit(a);
            reach_end = std::max(reach_end, end_of(a));
            if (has_bit(new_at_, a)) {
                last_new = a;
                new_at_[a >> 6] &= ~(uint64_t{1} << (a & 63));
            }
        }
    }
    if (conflict && final_sweep) {
        ++list_epoch_; // the losers left the code
        full_commit_due_ = true;
    }
    losers_due_ = conflict && !final_sweep;
    overlaps_epoch_ = list_epoch_;
    overlaps_upto_ = committed_list_.size();
    overlaps_clean_ = !conflict;
    return conflict;
}

// Takes in what committed nodes found: tables and entry points of the recognisers,
// inline data behind calls, vectors their instructions enable. Returns whether
// anything is new.
bool Tracer::apply_findings() {
    // The committed nodes not yet applied, in the order they were made. Committed
    // nodes come only through the list; while it only grew, its older part has been
    // looked at already. Where the code only lost nodes since, those not applied
    // yet are behind that part of the list looked at then (unless the new list is
    // the shorter look).
    const size_t was_behind = was_committed_.size() - std::min(applied_upto_, was_committed_.size());
    if (applied_from_ == RolesFrom::Was && was_behind > committed_list_.size()) applied_from_ = RolesFrom::None;
    const NodeArray<int32_t>& from = applied_from_ == RolesFrom::Was ? was_committed_ : committed_list_;
    if (applied_epoch_ != list_epoch_ && applied_from_ == RolesFrom::None) applied_upto_ = 0;
    // A bit set over the nodes puts them in order and drops the doubles, cheaper
    // than a sort of many thousands.
    apply_bits_.assign(nodes_.size() / 64 + 1, 0);
    {
        // (Through locals: the stores to the bits could change the members.)
        const int32_t* list = from.data();
        const uint16_t* mark = mark_.data();
        uint64_t* bits = apply_bits_.data();
        for (size_t k = std::min(applied_upto_, from.size()), end = from.size(); k < end; ++k)
            if (const int32_t n = list[k]; (mark[n] & (kCommitted | kApplied)) == kCommitted)
                bits[n >> 6] |= uint64_t{1} << (n & 63);
        applied_upto_ = committed_list_.size();
        applied_epoch_ = list_epoch_;
        applied_from_ = RolesFrom::List;
    }
    bool changed = false;
    // (Straight off the bits: what the nodes find adds no bit to them.)
    for_each_bit(apply_bits_, [&](uint32_t bit) {
        const int32_t n = static_cast<int32_t>(bit);
        mark_[n] |= kApplied;
        // A computed jump that is code: the recogniser looks at the code that leads to it.
        if (nodes_[n].indirect() != IndirectJump::None) {
            set_path(n);
            TraceFindings found;
            ctx_.proc.recognise_jump(*this, found);
            for (const TraceTable& table : found.tables) changed |= apply_table(table, n);
            for (const TraceEntry& e : found.entries) {
                if (e.address >= size_ || !usable(e.address)) continue;
                const int32_t before = static_cast<int32_t>(roots_.size());
                add_root(e.address, e.state, n, false);
                changed |= static_cast<int32_t>(roots_.size()) != before;
            }
        }
        const uint32_t addr = span_[n].addr, length = span_[n].len;
        if (has(n, kInline)) {
            const uint32_t from = addr + length, inline_length = inline_length_[n];
            mark_data(from, std::min(from + inline_length, size_), [](uint32_t) { return uint8_t{'i'}; });
            inline_ranges_.emplace_back(from, inline_length);
            changed = true;
        }
        // The vectors its bytes enable (bit k: vector k).
        uint32_t enables = 0;
        for (const auto& [k, seq] : enabling_[byte(addr)]) {
            bool match = seq->size() <= length;
            for (size_t j = 1; j < seq->size() && match; ++j) match = byte(addr + j) == (*seq)[j];
            if (match) enables |= 1u << k;
        }
        for (size_t v = 0; v < vectors_.size() && v < 32 && enables; ++v) {
            if (!(enables & (1u << v)) || vector_active_[v]) continue;
            vector_active_[v] = 1;
            const uint32_t at = vectors_[v].address;
            if (add_root(at, ctx_.proc.entry_state(at), n, false) != kNoNode) changed = true;
        }
    });
    return changed;
}

// A table a recogniser or the table scan found: its bytes become data, the words
// of an address table entry points. Refused when it does not fit: bytes that are
// not free, or data of another kind or alignment already there.
bool Tracer::apply_table(const TraceTable& table, int32_t from) {
    TraceTable t = table;
    if (t.kind == TraceTable::Kind::Address || t.kind == TraceTable::Kind::Word) t.length &= ~1u;
    if (t.length == 0 || t.start >= size_ || t.length > size_ - t.start) return false;
    // Free bytes, eight at a time.
    const uint8_t* zones = reinterpret_cast<const uint8_t*>(zone_.data()) + t.start;
    constexpr uint64_t kFree = 0x0101010101010101ull * static_cast<uint8_t>(Zone::Free);
    uint32_t k = 0;
    for (uint64_t eight; k + 8 <= t.length; k += 8) {
        std::memcpy(&eight, zones + k, 8);
        if (eight != kFree) return false;
    }
    for (; k < t.length; ++k)
        if (zones[k] != static_cast<uint8_t>(Zone::Free)) return false;
    if (t.kind == TraceTable::Kind::Code) {
        if (table_at_[t.start]) return false;
        table_at_[t.start] = 1;
        tables_.push_back(t);
        return true;
    }
    // What the first and the second byte of each word become (bytes: both alike).
    const uint8_t even = t.kind == TraceTable::Kind::Address ? 'A' : t.kind == TraceTable::Kind::Word ? 'W' : 'B';
    const uint8_t odd = t.kind == TraceTable::Kind::Address ? 'a' : t.kind == TraceTable::Kind::Word ? 'w' : 'B';
    auto code_of = [&](uint32_t k) -> uint8_t { return k % 2 ? odd : even; };
    // Where data_ holds no data, eight bytes at a time.
    bool adds = false, clash = false;
    by_data_part(t.start, t.start + t.length, [&](uint32_t from, uint32_t to, bool with_data) {
        if (!with_data) {
            adds = true;
            return;
        }
        const uint8_t* data = data_.data();
        for (uint32_t a = from; a < to && !clash;) {
            if (uint64_t eight; a + 8 <= to && (std::memcpy(&eight, data + a, 8), eight == 0)) {
                adds = true;
                a += 8;
                continue;
            }
            const uint8_t have = data[a];
            clash = have && have != code_of(a - t.start);
            adds |= !have;
            ++a;
        }
    });
    if (clash || !adds) return false;
    mark_data(t.start, t.start + t.length, [&](uint32_t a) { return code_of(a - t.start); });
    tables_.push_back(t);
    if (t.kind == TraceTable::Kind::Address) {
        const bool low_first = ctx_.desc.words_low_first;
        const uint8_t* bytes = ctx_.images.program().data() + t.start; // (the table lies within the image)
        for (uint32_t k = 0; k < t.length; k += 2) {
            const uint32_t target = low_first ? bytes[k] | bytes[k + 1] << 8 : bytes[k] << 8 | bytes[k + 1];
            if (target < size_) add_root_inline(target, ctx_.proc.entry_state(target), from, false);
        }
    }
    return true;
}

// Where the code only lost nodes since the roles were laid (the list lost some in
// a final sweep, or was made anew from the same roots): the nodes laid then that
// are code no more give their bytes back, and the committed nodes on those bytes
// lay theirs again; then the nodes committed since are laid. Those are all in the
// list the roles were laid from, behind the ones laid. False, and nothing changed,
// where laying all anew costs less.
bool Tracer::update_lost_roles() {
    const NodeArray<int32_t>& was = roles_from_ == RolesFrom::Was ? was_committed_ : committed_list_;
    const size_t laid = std::min(roles_upto_, was.size());
    // (About: a node laid that notes its change forty instructions; a byte of the
    // pass over all one, and a node laid without notes twenty.)
    if (40 * (was.size() - laid) > (end_present_ - first_present_) + 20 * committed_list_.size()) return false;
    const uint16_t* marks = mark_.data(); // (through pointers: the stores to roles_ could change the members)
    const int32_t* nodes = was.data();
    const Span* spans = span_.data();
    auto lay_noted = [&](int32_t n) {
        lay(n);
        const uint32_t addr = spans[n].addr;
        note_role_change(addr, std::min(addr + spans[n].len, size_));
    };
    auto give_back = [&](int32_t n) {
        // (One that left in an earlier final sweep was not laid: its bytes are those
        // of the node it lost to, which lays them again.)
        const uint32_t addr = spans[n].addr, end = std::min(addr + spans[n].len, size_);
        for (uint32_t a = addr; a < end; ++a) roles_[a] = base_role(a);
        note_role_change(addr, end);
        for (uint32_t a = addr >= max_length_ - 1 ? addr - (max_length_ - 1) : 0; a < end; ++a)
            for (int32_t m = head_if_any(a); m != kNoNode; m = nodes_[m].same)
                if ((marks[m] & kCommitted) && a + spans[m].len > addr) lay_noted(m);
    };
    // Nearly all are code still: four at a time.
    size_t k = 0;
    for (; k + 4 <= laid; k += 4) {
        if (marks[nodes[k]] & marks[nodes[k + 1]] & marks[nodes[k + 2]] & marks[nodes[k + 3]] & kCommitted) continue;
        for (size_t j = k; j < k + 4; ++j)
            if (!(marks[nodes[j]] & kCommitted)) give_back(nodes[j]);
    }
    for (; k < laid; ++k)
        if (!(marks[nodes[k]] & kCommitted)) give_back(nodes[k]);
    take_dirty_roles();
    for (size_t k = laid, count = was.size(); k < count; ++k)
        if (marks[nodes[k]] & kCommitted) lay_noted(nodes[k]);
    return true;
}

// The bytes of roles_dirty_ take their roles anew from base_role, a run of them
// (the bytes of a table, of a routine) at a time.
void Tracer::take_dirty_roles() {
    // (Through locals: a store into roles_ could change the members.)
    const uint32_t* dirty = roles_dirty_.data();
    const uint8_t* zone = reinterpret_cast<const uint8_t*>(zone_.data());
    const uint8_t* data = data_.data();
    const uint64_t parts = data_parts_;
    uint8_t* roles = reinterpret_cast<uint8_t*>(roles_.data());
    for (size_t k = 0, count = roles_dirty_.size(); k < count;) {
        const uint32_t from = dirty[k];
        uint32_t to = from + 1;
        for (++k; k < count && dirty[k] == to; ++k) ++to;
        // data_ is read in the parts where it holds data only (a table's bytes lie
        // in those, a routine's mostly in others).
        if (const uint64_t in = data_parts_of(from, to); (in & parts) == in) {
            for (uint32_t a = from; a < to; ++a) roles[a] = base_role_bits(zone[a], data[a]);
        } else if ((in & parts) == 0) {
            for (uint32_t a = from; a < to; ++a) roles[a] = base_role_bits(zone[a], 0);
        } else {
            for (uint32_t a = from; a < to; ++a)
                roles[a] = base_role_bits(zone[a], parts >> (a >> kDataPartBits) & 1 ? data[a] : 0);
        }
        note_role_change(from, to);
    }
}

// The roles the committed node n gives its bytes.
inline void Tracer::lay(int32_t n) {
    ByteRole* roles = roles_.data(); // (a store through it could change any member)
    const uint32_t addr = span_[n].addr;
    const uint32_t end = std::min(addr + span_[n].len, size_);
    const bool routine = routine_byte_[addr] == 1;
    roles[addr] = routine ? ByteRole::RoutineStart : ByteRole::CodeStart;
    const ByteRole body = routine ? ByteRole::RoutineBody : ByteRole::CodeBody;
    for (uint32_t a = addr + 1; a < end; ++a) roles[a] = body;
}

void Tracer::update_roles() {
    bump_entry_stamp();
    if (roles_epoch_ != list_epoch_ && roles_from_ != RolesFrom::None && update_lost_roles()) {
        roles_dirty_.clear();
        roles_epoch_ = list_epoch_;
        roles_upto_ = committed_list_.size();
        roles_from_ = RolesFrom::List;
        return;
    }
    roles_from_ = RolesFrom::List;
    // While code only grew, the new nodes are laid over the bytes whose role changed.
    size_t from = 0;
    if (roles_epoch_ == list_epoch_) {
        take_dirty_roles();
        from = roles_upto_;
    } else {
        // Outside the span of present bytes all unknown (the first time they are
        // yet: a small image leaves most of the space there). (A loop the compiler
        // does many bytes at a time.)
        if (!roles_as_made_) {
            std::fill(roles_.begin(), roles_.begin() + first_present_, ByteRole::Unknown);
            std::fill(roles_.begin() + end_present_, roles_.end(), ByteRole::Unknown);
        }
        const uint8_t* zone = reinterpret_cast<const uint8_t*>(zone_.data());
        const uint8_t* data = data_.data();
        uint8_t* roles = reinterpret_cast<uint8_t*>(roles_.data());
        by_data_part(first_present_, end_present_, [&](uint32_t from, uint32_t to, bool with_data) {
            if (with_data)
                for (uint32_t a = from; a < to; ++a) roles[a] = base_role_bits(zone[a], data[a]);
            else
                for (uint32_t a = from; a < to; ++a) roles[a] = base_role_bits(zone[a], 0);
        });
        open_all_due_ = true;
    }
    roles_dirty_.clear();
    roles_epoch_ = list_epoch_;
    roles_upto_ = committed_list_.size();
    roles_as_made_ = false; // the nodes' bytes may reach past the span
    // (Through pointers: a store into roles_ could change any member.)
    const int32_t* list = committed_list_.data();
    const uint16_t* marks = mark_.data();
    const Span* spans = span_.data();
    const uint8_t* routine_byte = routine_byte_.data();
    ByteRole* roles = roles_.data();
    const size_t count = committed_list_.size();
    const uint32_t size = size_;
    // Where all of open_ is due anyway, no change is noted: a loop of its own.
    auto lay = [&]<bool kNote>() {
        for (size_t k = from; k < count; ++k) {
            const int32_t n = list[k];
            if (!(marks[n] & kCommitted)) continue; // left out in a final sweep
            const uint32_t addr = spans[n].addr;
            const uint32_t end = std::min(addr + spans[n].len, size);
            const bool routine = routine_byte[addr] == 1;
            roles[addr] = routine ? ByteRole::RoutineStart : ByteRole::CodeStart;
            // Most instructions are short: their bytes one by one, not through memset.
            const ByteRole body = routine ? ByteRole::RoutineBody : ByteRole::CodeBody;
            if (addr + 1 < end) {
                roles[addr + 1] = body;
                if (addr + 2 < end) {
                    roles[addr + 2] = body;
                    for (uint32_t a = addr + 3; a < end; ++a) roles[a] = body;
                }
            }
            if constexpr (kNote) note_role_change(addr, end);
        }
    };
    if (open_all_due_) lay.template operator()<false>();
    else lay.template operator()<true>();
}

} // namespace frame
