// What the code-flow tracer asks of a processor beyond decode(): its hardware
// vectors, and small recognisers for the idioms that hide code behind a computed
// jump or data behind a call. The engine itself knows no processor.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frame/flow.h"
#include "frame/images.h"
#include "frame/keyed_table.h"

namespace frame {

class RunContext;

// A hardware vector: an address the processor itself may run.
struct TraceVector {
    enum class When : uint8_t {
        Always, // an entry point whenever it holds loaded bytes that are not filler
        Called, // only when a reached instruction calls it (the Z80's rst targets)
        // As Always, but only once the code traced from the other vectors is known, and
        // not where that code runs over the vector or found data there (the Z80's nmi
        // inside reset code that has no handler there).
        Uncovered,
    };
    uint32_t address = 0;
    std::string name; // the label the listing gives it ("reset", "timer0", "rst08")
    When when = When::Always;
    // Or an entry point once a reached instruction beginning with one of these byte
    // sequences enables it (im 1: ED 56 and ED 76 enable 0038).
    std::vector<std::vector<uint8_t>> enabled_by;
    // Empty for every variant of the processor; else the one variant it exists on
    // ("8052" for timer2): the tracer is told which variant it runs for.
    std::string only_for;
};

// What the trace knows of one byte so far.
enum class ByteRole : uint8_t {
    Unknown,      // not (yet) classified
    UserCode,     // in a C range of the control file
    UserData,     // in a T, B, W, A or I range of the control file
    CodeStart,    // first byte of a reached instruction
    CodeBody,     // later byte of a reached instruction
    Table,        // a table found by a recogniser or by the table scan
    Inline,       // data a called routine takes from behind its call
    Text,         // a run of text in unreached bytes
    Filler,       // 00/FF filler in unreached bytes
    RoutineStart, // first byte of an instruction of a clean unreached routine
    RoutineBody,  // later byte of such an instruction
    Bytes,        // unreached bytes left as byte data
};

// One instruction on a path, with the flow state it was decoded in.
struct PathStep {
    uint32_t address = 0;
    Instruction insn;
    FlowState state;
};

// Words kept by key (any but ~0) for a trace.
using TraceMemo = KeyedTable<uint64_t, uint64_t>;

// A read-only view of the trace for the recognisers.
class TraceView {
public:
    virtual ~TraceView() = default;
    // The run: the images (bytes only; the flags hold the control file's ranges),
    // the description, and the processor to decode with.
    virtual const RunContext& context() const = 0;
    // Does addr hold a byte of the loaded image?
    virtual bool loaded(uint32_t addr) const = 0;
    // The same, read in place where the view shares its bits of the loaded bytes
    // (no virtual call: a walk asks at every step).
    bool loaded_here(uint32_t addr) const {
        if (!loaded_bits_) return loaded(addr);
        return addr < loaded_end_ && (loaded_bits_[addr >> 6] >> (addr & 63) & 1);
    }
    // The byte at addr of context().images (no virtual call: the hooks ask for many).
    uint8_t byte(uint32_t addr) const { return images_->byte(addr); }
    virtual ByteRole role(uint32_t addr) const = 0;
    // The instructions that led here, oldest first, the last one being the instruction
    // the hook is called for. A branch target carries on the path of its branch; at
    // most the last kPathLength instructions are kept.
    virtual std::span<const PathStep> path() const = 0;

    static constexpr size_t kPathLength = 32;
    // The last step of path() alone (none when the path is empty), for a hook that
    // looks at its own instruction only.
    virtual std::span<const PathStep> last_step() const {
        const std::span<const PathStep> p = path();
        return p.empty() ? p : p.last(1);
    }

    // A store that lives as long as one trace, where a hook keeps what it worked out
    // from the image alone (the image does not change during a trace); none when the
    // view offers none.
    virtual TraceMemo* memo() const { return nullptr; }
    // Beside it, a byte per address from 0 on (as far as the span goes; none past the
    // image's bytes), 0 until written, for what one hook works out per address from
    // the image alone; empty when the view offers none.
    virtual std::span<uint8_t> address_memo() const { return {}; }

    // The 16-bit word at addr in the given byte order.
    uint32_t word(uint32_t addr, bool low_first) const {
        uint32_t b0 = byte(addr), b1 = byte((addr + 1) & 0xFFFF);
        return low_first ? (b0 | b1 << 8) : (b0 << 8 | b1);
    }

protected:
    // images: those of the view's context(), which byte() reads.
    explicit TraceView(const Images& images) : images_(&images) {}
    // A bit per address from 0 to end, set where loaded() holds, for loaded_here.
    void share_loaded(const uint64_t* bits, uint32_t end) {
        loaded_bits_ = bits;
        loaded_end_ = end;
    }

private:
    const Images* images_;
    const uint64_t* loaded_bits_ = nullptr;
    uint32_t loaded_end_ = 0;
};

// A table a recogniser found.
struct TraceTable {
    enum class Kind : uint8_t {
        Address, // words that are code addresses (an A range); the tracer follows each word
        Word,    // words of data (W)
        Byte,    // bytes of data (B), such as the low or high halves of split jump tables
        Code,    // a table of jump instructions: code, each instruction reported as an entry
    };
    uint32_t start = 0;
    uint32_t length = 0; // in bytes
    Kind kind = Kind::Byte;
};

// A place where code starts, with the flow state it starts in.
struct TraceEntry {
    uint32_t address = 0;
    FlowState state;
};

// What a recogniser reports: tables and new entry points (the targets of a byte or
// split table, the instructions of a code table). It reports nothing it is not sure of.
struct TraceFindings {
    std::vector<TraceTable> tables;
    std::vector<TraceEntry> entries;
};

// Data a called routine takes from behind its call: the caller goes on after it.
struct InlineData {
    enum class Kind : uint8_t {
        None,           // the call returns right behind itself
        ZeroTerminated, // bytes up to and with a 00 byte (usually text)
        Bit7Terminated, // bytes up to and with the first byte with bit 7 set
        Count,          // exactly count bytes
    };
    Kind kind = Kind::None;
    unsigned count = 0; // Count only
};

} // namespace frame
