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

namespace frame {

namespace {

// Rounds of tracing, table finding and tracing again; sweeps over overlapping
// instructions within one round. Both end long before these on real images.
constexpr int kMaxRounds = 64;
constexpr int kMaxSweeps = 24;
// Inline data behind a call that is longer than this is not believed.
constexpr uint32_t kMaxInline = 256;

bool filler(uint8_t b) { return b == 0x00 || b == 0xFF; }

} // namespace

std::vector<uint8_t> loaded_map(const RunContext& ctx) {
    const Images& images = ctx.images;
    std::vector<uint8_t> map(images.size());
    for (uint32_t a = 0; a < images.size(); ++a) {
        // Bytes that wrapped round below the load offset lie outside the walks.
        const bool walked = !ctx.desc.loaded_range || (a >= ctx.load_offset && a <= ctx.highest_address);
        map[a] = walked && images.flag(a) != FLAG_EMPTY;
    }
    return map;
}

TraceResult trace(const RunContext& ctx, const TraceRequest& request) { return Tracer(ctx, request).run(); }

Tracer::Tracer(const RunContext& ctx, const TraceRequest& request)
    : ctx_(ctx),
      request_(request),
      size_(ctx.images.size()) {}

TraceResult Tracer::run() {
    TraceResult result;
    loaded_ = request_.loaded;
    loaded_.resize(size_, 0); // nothing is loaded where the map says nothing
    roles_.assign(size_, ByteRole::Unknown);
    data_.assign(size_, 0);
    table_at_.assign(size_, 0);
    head_.assign(size_, kNoNode);
    routine_byte_.assign(size_, 0);
    read_zones();
    add_user_roots();
    add_vectors();
    for (int round = 0; round < kMaxRounds; ++round) {
        explore();
        for (int sweep = 0;; ++sweep) {
            evaluate();
            const bool last = sweep + 1 >= kMaxSweeps;
            if (!resolve_overlaps(last) || last) break;
        }
        update_roles();
        if (round + 1 == kMaxRounds) break;
        if (apply_findings()) continue;
        if (find_routines()) continue;
        if (scan_tables()) continue;
        break;
    }
    classify_unreached();
    write_lines(result);
    result.roles = roles_;
    // The user's ranges are the user's, whatever the trace saw in them.
    for (uint32_t a = 0; a < size_; ++a)
        if (zone_[a] == Zone::UserCode) result.roles[a] = ByteRole::UserCode;
    return result;
}

// What the image and the user's control file say of each address.
void Tracer::read_zones() {
    const Images& im = ctx_.images;
    zone_.assign(size_, Zone::Absent);
    for (uint32_t a = 0; a < size_; ++a) {
        if (!loaded_[a]) continue;
        const uint8_t f = im.flag(a);
        if (f == FLAG_EMPTY) continue; // an I range
        if (f & FLAG_DATA) zone_[a] = Zone::UserData;
        else if (f & FLAG_CODE) zone_[a] = Zone::UserCode;
        else zone_[a] = Zone::Free;
    }
    // A word or table item steps over two bytes: one at the end of an odd range
    // takes the byte behind the range along, which then is not free for code.
    for (uint32_t a = 0; a < size_;) {
        if (zone_[a] != Zone::UserData) {
            ++a;
            continue;
        }
        const unsigned step = data_step(im.flag(a));
        if (step == 2 && a + 1 < size_ && zone_[a + 1] != Zone::Absent) zone_[a + 1] = Zone::UserData;
        a += step ? step : 1;
    }
}

void Tracer::add_user_roots() {
    // C ranges: every instruction of the linear decode that the disassembler makes.
    for (uint32_t a = 0; a < size_;) {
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
    for (uint32_t a = 0; a < size_; ++a)
        if (zone_[a] != Zone::UserData && (ctx_.images.flag(a) & FLAG_REF))
            add_root(a, ctx_.proc.entry_state(a), kNoNode, false);
}

void Tracer::add_vectors() {
    for (TraceVector& v : ctx_.proc.trace_vectors())
        if (v.only_for.empty() || v.only_for == request_.variant) vectors_.push_back(std::move(v));
    vector_active_.assign(vectors_.size(), 0);
    for (size_t k = 0; k < vectors_.size(); ++k) {
        const TraceVector& v = vectors_[k];
        if (v.when != TraceVector::When::Always || !usable(v.address)) continue;
        // Only a vector that holds something but filler up to the next one.
        uint32_t end = std::min(v.address + 8, size_);
        for (const TraceVector& w : vectors_)
            if (w.address > v.address && w.address < end) end = w.address;
        bool holds = false;
        for (uint32_t a = v.address; a < end && !holds; ++a) holds = loaded(a) && !filler(byte(a));
        if (!holds) continue;
        vector_active_[k] = 1;
        add_root(v.address, ctx_.proc.entry_state(v.address), kNoNode, false);
    }
}

// The node of addr in this state, made (and put on the work list) when new;
// kNoNode where no code can be.
int32_t Tracer::reach(uint32_t addr, const FlowState& state, int32_t from) {
    if (!usable(addr)) return kNoNode;
    for (int32_t n = head_[addr]; n != kNoNode; n = nodes_[n].same)
        if (nodes_[n].state == state) return n;
    Node node;
    node.addr = addr;
    node.order = static_cast<uint32_t>(nodes_.size());
    node.state = state;
    node.same = head_[addr];
    node.pred = from;
    const int32_t n = static_cast<int32_t>(nodes_.size());
    nodes_.push_back(node);
    head_[addr] = n;
    stack_.push_back(n);
    return n;
}

int32_t Tracer::add_root(uint32_t addr, const FlowState& state, int32_t from, bool forced) {
    const int32_t n = reach(addr, state, from);
    if (n == kNoNode) return n;
    if (forced) nodes_[n].forced = true;
    if (!nodes_[n].root) {
        nodes_[n].root = true;
        roots_.push_back(n);
    }
    return n;
}

// Depth first, in the order the nodes were made: entry points in the order they
// were given, and at each instruction its fall-through before its targets.
void Tracer::explore() {
    std::reverse(stack_.begin(), stack_.end());
    for (;;) {
        while (!stack_.empty()) {
            const int32_t n = stack_.back();
            stack_.pop_back();
            if (nodes_[n].decoded) continue;
            const size_t before = stack_.size();
            decode_node(n);
            std::reverse(stack_.begin() + static_cast<std::ptrdiff_t>(before), stack_.end());
        }
        if (deferred_.empty()) break;
        // The callees have been followed as far as they go: now the callers go on.
        std::vector<int32_t> calls;
        calls.swap(deferred_);
        for (int32_t n : calls) resume_after_call(n);
    }
}

void Tracer::decode_node(int32_t n) {
    const uint32_t addr = nodes_[n].addr;
    FlowState state = nodes_[n].state;
    const Instruction insn = ctx_.proc.decode(ctx_, addr, state);
    const uint32_t length = std::max(1u, insn.length);

    // Its bytes: all free, or (from a C range on) free or C.
    bool bad = !insn.defined;
    const Zone first = zone_[addr];
    for (uint32_t k = 0; k < length && !bad; ++k) {
        const uint32_t a = addr + k;
        if (a >= size_) bad = true;
        else if (first == Zone::Free) bad = zone_[a] != Zone::Free;
        else bad = zone_[a] != Zone::Free && zone_[a] != Zone::UserCode;
    }
    {
        Node& node = nodes_[n];
        node.insn = insn;
        node.insn.length = length;
        node.after = state;
        node.decoded = true;
        node.base_bad = bad;
        for (size_t k = 0; k < vectors_.size() && k < 32; ++k)
            for (const std::vector<uint8_t>& seq : vectors_[k].enabled_by) {
                bool match = !seq.empty() && seq.size() <= length;
                for (size_t j = 0; j < seq.size() && match; ++j) match = byte(addr + j) == seq[j];
                if (match) node.enables |= 1u << k;
            }
    }

    // The fall-through first, so that a path gets consecutive nodes.
    if (insn.falls_through) {
        if (insn.call || insn.restart) {
            deferred_.push_back(n);
        } else {
            const uint32_t next = addr + length;
            int32_t fall = kOffImage;
            if (next < size_ && usable(next)) {
                FlowState at = state;
                ctx_.proc.fall_into(at, next);
                fall = reach(next, at, n);
            }
            nodes_[n].fall = fall;
        }
    }
    for (unsigned k = 0; k < insn.target_count && k < 2; ++k) {
        const uint32_t t = insn.targets[k];
        if (t >= size_) continue;
        const int32_t to = reach(t, ctx_.proc.entry_state(t), n);
        nodes_[n].to[k] = to;
    }
    if (insn.indirect != IndirectJump::None) {
        build_path(n);
        TraceFindings found;
        ctx_.proc.recognise_jump(*this, found);
        if (!found.tables.empty() || !found.entries.empty()) {
            nodes_[n].finding = static_cast<int32_t>(findings_.size());
            findings_.push_back(std::move(found));
        }
    }
}

// Behind a call: does the callee take data from behind it? Then the caller goes
// on after that data.
void Tracer::resume_after_call(int32_t n) {
    const Instruction& insn = nodes_[n].insn;
    const uint32_t next = nodes_[n].addr + insn.length;
    InlineData data;
    if (insn.target_count > 0 && usable(insn.targets[0])) {
        build_path(n);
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
        FlowState at = nodes_[n].after;
        ctx_.proc.fall_into(at, resume);
        cont = reach(resume, at, n);
    }
    nodes_[n].cont = cont;
    nodes_[n].inline_length = ok ? extra : 0;
}

// The path that led to node n, oldest first, for the recognisers.
void Tracer::build_path(int32_t n) {
    path_.clear();
    for (int32_t m = n; m != kNoNode && path_.size() < kPathLength; m = nodes_[m].pred)
        path_.push_back(PathStep{nodes_[m].addr, nodes_[m].insn, nodes_[m].state});
    std::reverse(path_.begin(), path_.end());
}

void Tracer::evaluate() {
    for (Node& node : nodes_) {
        bool bad = node.base_bad || node.loser || (!node.forced && node.fall == kOffImage);
        for (uint32_t k = 0; k < node.insn.length && !bad; ++k) {
            const uint32_t a = node.addr + k;
            bad = a < size_ && data_[a];
        }
        node.bad = bad;
    }
    propagate_bad();
    commit();
}

// A node whose fall-through successor is bad is bad too, back along the path.
void Tracer::propagate_bad() {
    const size_t count = nodes_.size();
    fall_pred_start_.assign(count + 1, 0);
    for (const Node& node : nodes_)
        if (node.fall >= 0) ++fall_pred_start_[node.fall + 1];
    for (size_t k = 0; k < count; ++k) fall_pred_start_[k + 1] += fall_pred_start_[k];
    fall_pred_list_.assign(fall_pred_start_[count], 0);
    std::vector<int32_t> fill(fall_pred_start_.begin(), fall_pred_start_.end() - 1);
    for (size_t k = 0; k < count; ++k)
        if (nodes_[k].fall >= 0) fall_pred_list_[fill[nodes_[k].fall]++] = static_cast<int32_t>(k);

    queue_.clear();
    for (size_t k = 0; k < count; ++k)
        if (nodes_[k].bad) queue_.push_back(static_cast<int32_t>(k));
    while (!queue_.empty()) {
        const int32_t m = queue_.back();
        queue_.pop_back();
        for (int32_t j = fall_pred_start_[m]; j < fall_pred_start_[m + 1]; ++j) {
            Node& p = nodes_[fall_pred_list_[j]];
            if (p.bad || p.forced) continue;
            p.bad = true;
            queue_.push_back(fall_pred_list_[j]);
        }
    }
}

// Code is what the entry points reach through good nodes.
void Tracer::commit() {
    for (Node& node : nodes_) node.committed = false;
    queue_.clear();
    for (int32_t r : roots_) {
        if (nodes_[r].bad || nodes_[r].committed) continue;
        nodes_[r].committed = true;
        queue_.push_back(r);
    }
    while (!queue_.empty()) {
        const int32_t m = queue_.back();
        queue_.pop_back();
        const Node& node = nodes_[m];
        for (int32_t s : {node.fall, node.cont, node.to[0], node.to[1]}) {
            if (s < 0 || nodes_[s].bad || nodes_[s].committed) continue;
            nodes_[s].committed = true;
            queue_.push_back(s);
        }
    }
}

// Two committed instructions that overlap: the one reached first stays, the other
// loses (and with it the path that runs into it). Returns whether any overlapped.
// In the final sweep the losers are just left out, so that nothing overlaps.
bool Tracer::resolve_overlaps(bool final_sweep) {
    bool conflict = false;
    bool have = false;
    uint32_t cur_addr = 0, cur_end = 0, cur_order = 0;
    auto lose = [&](uint32_t addr) {
        for (int32_t n = head_[addr]; n != kNoNode; n = nodes_[n].same) {
            if (!nodes_[n].committed) continue;
            nodes_[n].loser = true;
            if (final_sweep) nodes_[n].committed = false;
        }
    };
    for (uint32_t a = 0; a < size_; ++a) {
        uint32_t order = UINT32_MAX, length = 0;
        for (int32_t n = head_[a]; n != kNoNode; n = nodes_[n].same) {
            if (!nodes_[n].committed) continue;
            order = std::min(order, nodes_[n].order);
            length = std::max(length, nodes_[n].insn.length);
        }
        if (length == 0) continue;
        if (have && a < cur_end) {
            conflict = true;
            if (order < cur_order) {
                lose(cur_addr);
            } else {
                lose(a);
                continue;
            }
        }
        have = true;
        cur_addr = a;
        cur_end = a + length;
        cur_order = order;
    }
    return conflict;
}

// Takes in what committed nodes found: tables and entry points of the recognisers,
// inline data behind calls, vectors their instructions enable. Returns whether
// anything is new.
bool Tracer::apply_findings() {
    bool changed = false;
    for (size_t k = 0; k < nodes_.size(); ++k) {
        Node& node = nodes_[k];
        if (!node.committed || node.applied) continue;
        node.applied = true;
        const int32_t n = static_cast<int32_t>(k);
        if (node.finding >= 0) {
            const TraceFindings found = findings_[node.finding];
            for (const TraceTable& table : found.tables) changed |= apply_table(table, n);
            for (const TraceEntry& e : found.entries) {
                if (e.address >= size_ || !usable(e.address)) continue;
                const int32_t before = static_cast<int32_t>(roots_.size());
                add_root(e.address, e.state, n, false);
                changed |= static_cast<int32_t>(roots_.size()) != before;
            }
        }
        const Node& now = nodes_[n];
        if (now.inline_length > 0) {
            const uint32_t from = now.addr + now.insn.length;
            for (uint32_t a = from; a < from + now.inline_length && a < size_; ++a)
                if (!data_[a]) data_[a] = 'i';
            inline_ranges_.emplace_back(from, now.inline_length);
            changed = true;
        }
        for (size_t v = 0; v < vectors_.size() && v < 32; ++v) {
            if (!(nodes_[n].enables & (1u << v)) || vector_active_[v]) continue; // add_root may move nodes_
            vector_active_[v] = 1;
            const uint32_t at = vectors_[v].address;
            if (add_root(at, ctx_.proc.entry_state(at), n, false) != kNoNode) changed = true;
        }
    }
    return changed;
}

// A table a recogniser or the table scan found: its bytes become data, the words
// of an address table entry points. Refused when it does not fit: bytes that are
// not free, or data of another kind or alignment already there.
bool Tracer::apply_table(const TraceTable& table, int32_t from) {
    TraceTable t = table;
    if (t.kind == TraceTable::Kind::Address || t.kind == TraceTable::Kind::Word) t.length &= ~1u;
    if (t.length == 0 || t.start >= size_ || t.length > size_ - t.start) return false;
    for (uint32_t k = 0; k < t.length; ++k)
        if (zone_[t.start + k] != Zone::Free) return false;
    if (t.kind == TraceTable::Kind::Code) {
        if (table_at_[t.start]) return false;
        table_at_[t.start] = 1;
        tables_.push_back(t);
        return true;
    }
    auto code_of = [&](uint32_t k) -> uint8_t {
        switch (t.kind) {
        case TraceTable::Kind::Address: return k % 2 ? 'a' : 'A';
        case TraceTable::Kind::Word: return k % 2 ? 'w' : 'W';
        default: return 'B';
        }
    };
    bool adds = false;
    for (uint32_t k = 0; k < t.length; ++k) {
        const uint8_t have = data_[t.start + k];
        if (have && have != code_of(k)) return false;
        adds |= !have;
    }
    if (!adds) return false;
    for (uint32_t k = 0; k < t.length; ++k) data_[t.start + k] = code_of(k);
    tables_.push_back(t);
    if (t.kind == TraceTable::Kind::Address) {
        const bool low_first = ctx_.desc.words_low_first;
        for (uint32_t k = 0; k < t.length; k += 2) {
            const uint32_t target = word(t.start + k, low_first);
            if (target < size_) add_root(target, ctx_.proc.entry_state(target), from, false);
        }
    }
    return true;
}

void Tracer::update_roles() {
    for (uint32_t a = 0; a < size_; ++a) {
        switch (zone_[a]) {
        case Zone::UserCode: roles_[a] = ByteRole::UserCode; break;
        case Zone::UserData: roles_[a] = ByteRole::UserData; break;
        default: roles_[a] = ByteRole::Unknown; break;
        }
        if (data_[a]) roles_[a] = data_[a] == 'i' ? ByteRole::Inline : ByteRole::Table;
    }
    for (const Node& node : nodes_) {
        if (!node.committed) continue;
        const bool routine = routine_byte_[node.addr] == 1;
        roles_[node.addr] = routine ? ByteRole::RoutineStart : ByteRole::CodeStart;
        for (uint32_t k = 1; k < node.insn.length && node.addr + k < size_; ++k)
            roles_[node.addr + k] = routine ? ByteRole::RoutineBody : ByteRole::CodeBody;
    }
}

bool Tracer::code_start(uint32_t addr) const {
    return addr < size_ && (roles_[addr] == ByteRole::CodeStart || roles_[addr] == ByteRole::RoutineStart);
}

} // namespace frame
