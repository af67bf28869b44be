// Inside the code-flow tracer: the graph of decoded instructions and the rounds
// that decide which of them are code.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frame/trace.h"

namespace frame {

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

// One instruction decoded at an address in one flow state.
struct Node {
    uint32_t addr = 0;
    uint32_t order = 0; // creation order: the earlier node wins where two overlap
    FlowState state;    // on entry
    FlowState after;    // after the instruction
    Instruction insn;
    int32_t same = kNoNode; // next node at the same address
    int32_t pred = kNoNode; // the node it was first reached from
    int32_t fall = kNoNode; // fall-through successor (kOffImage: the path ends badly)
    int32_t cont = kNoNode; // after a call: where the caller goes on
    std::array<int32_t, 2> to{kNoNode, kNoNode};
    int32_t finding = kNoNode; // index into Tracer::findings_
    uint32_t enables = 0;      // bit k: enables vector k
    uint32_t inline_length = 0;
    bool decoded = false;
    bool base_bad = false; // undefined, or bytes outside its zone
    bool loser = false;    // overlaps an instruction that was reached first
    bool forced = false;   // the user says code: a C range, an -e entry
    bool bad = false;      // its fall-through path ends badly
    bool committed = false;
    bool applied = false; // findings, inline data and enabled vectors taken in
    bool root = false;
};

class Tracer final : public TraceView {
public:
    Tracer(const RunContext& ctx, const TraceRequest& request);
    TraceResult run();

    const RunContext& context() const override { return ctx_; }
    bool loaded(uint32_t addr) const override { return addr < size_ && loaded_[addr]; }
    uint8_t byte(uint32_t addr) const override { return ctx_.images.byte(addr); }
    ByteRole role(uint32_t addr) const override { return addr < size_ ? roles_[addr] : ByteRole::Unknown; }
    std::span<const PathStep> path() const override { return path_; }

private:
    // Setting up.
    void read_zones();
    void add_vectors();
    void add_user_roots();

    // Exploring.
    int32_t reach(uint32_t addr, const FlowState& state, int32_t from);
    int32_t add_root(uint32_t addr, const FlowState& state, int32_t from, bool forced);
    void explore();
    void decode_node(int32_t n);
    void resume_after_call(int32_t n);
    void build_path(int32_t n);
    bool usable(uint32_t addr) const {
        return addr < size_ && (zone_[addr] == Zone::Free || zone_[addr] == Zone::UserCode);
    }

    // Deciding.
    void evaluate();
    void propagate_bad();
    void commit();
    bool resolve_overlaps(bool final_round);
    bool apply_findings();
    bool apply_table(const TraceTable& table, int32_t from);
    void update_roles();

    // The table scan and what stays unreached (trace_classify.cpp).
    bool scan_tables();
    bool clean_path(uint32_t addr);
    bool find_routines();
    void classify_unreached();
    void note_references(std::vector<uint8_t>& referenced) const;
    void note_instruction(uint32_t addr, const Instruction& insn);
    bool try_routine(uint32_t start, uint32_t end, std::vector<uint32_t>& starts);
    uint32_t text_run(uint32_t start, uint32_t end) const;
    uint32_t filler_run(uint32_t start, uint32_t end) const;
    bool unreached(uint32_t addr) const {
        return addr < size_ && zone_[addr] == Zone::Free && roles_[addr] == ByteRole::Unknown;
    }
    bool code_start(uint32_t addr) const;

    // The control lines (trace_lines.cpp).
    void write_lines(TraceResult& result);
    void choose_names(std::vector<std::pair<uint32_t, std::string>>& names, std::vector<std::string>& notes);

    const RunContext& ctx_;
    const TraceRequest& request_;
    const uint32_t size_;

    std::vector<uint8_t> loaded_;
    std::vector<Zone> zone_;
    std::vector<ByteRole> roles_;
    std::vector<uint8_t> data_;     // tables and inline data taken in: the ByteRole they become
    std::vector<uint8_t> table_at_; // 1 where a table taken in starts (counted once)
    std::vector<TraceTable> tables_;

    std::vector<Node> nodes_;
    std::vector<int32_t> head_; // first node at each address
    std::vector<int32_t> roots_;
    std::vector<int32_t> stack_;
    std::vector<int32_t> deferred_;
    std::vector<TraceFindings> findings_;
    std::vector<PathStep> path_;

    std::vector<TraceVector> vectors_;
    std::vector<uint8_t> vector_active_; // per vector: a root has been made of it

    // The instructions of the listing-to-be: per address, kInsnStart at the first
    // byte of a traced or routine instruction (plus kInsnKeepsFiller when the walk
    // does not drop a filler byte behind it), and the first byte of the instruction
    // each byte belongs to.
    static constexpr uint8_t kInsnStart = 1;
    static constexpr uint8_t kInsnKeepsFiller = 2;
    std::vector<uint8_t> insn_;
    std::vector<int32_t> insn_of_;
    std::vector<uint32_t> routine_starts_; // first instruction of each unreached routine
    std::vector<uint8_t> routine_byte_;    // 1 at an instruction start of such a routine, 2 in one
    std::vector<int8_t> clean_memo_;       // clean_path: 0 unknown, 1 clean, -1 not
    // Inline data behind calls: start and length.
    std::vector<std::pair<uint32_t, uint32_t>> inline_ranges_;

    std::vector<int32_t> fall_pred_start_, fall_pred_list_; // reverse fall-through edges
    std::vector<int32_t> queue_;
};

} // namespace frame
