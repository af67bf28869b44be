// A table with one entry per address whose entries are mostly never set: memory
// is taken a block at a time where an entry is first set, so that the stretches
// of a 64 KB address space a trace never writes cost nothing (a fresh page of
// memory costs a fault of the kernel's when it is first touched).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/keyed_table.h"

namespace frame {

template <typename T, unsigned kBlockBits = 8> class SparseTable {
public:
    // size entries (64 KB at most), each T{}.
    void reset(uint32_t size) {
        release();
        (void)size;
    }
    const T& operator[](uint32_t a) const {
        const std::unique_ptr<T[]>& block = blocks_[a >> kBlockBits];
        return block ? block[a & kMask] : empty_;
    }
    // Gives the memory back; reset makes the table anew.
    void release() {
        for (std::unique_ptr<T[]>& block : blocks_) block.reset();
    }
    T& set(uint32_t a) {
        std::unique_ptr<T[]>& block = blocks_[a >> kBlockBits];
        if (!block) block = std::make_unique<T[]>(size_t{1} << kBlockBits);
        return block[a & kMask];
    }

private:
    static constexpr uint32_t kMask = (1u << kBlockBits) - 1;
    // (In place, not in a vector of its own: a look-up loads one pointer.)
    std::array<std::unique_ptr<T[]>, (uint32_t{1} << 16 >> kBlockBits) + 1> blocks_;
    T empty_{};
};

// A table keyed by address for a few thousand entries scattered over the space,
// where SparseTable would take a block for each of them.
template <typename T> using AddressMap = KeyedTable<uint32_t, T>;

} // namespace frame
