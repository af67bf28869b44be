// A table with one entry per address whose entries are mostly never set: memory
// is taken a block at a time where an entry is first set, so that the stretches
// of a 64 KB address space a trace never writes cost nothing (a fresh page of
// memory costs a fault of the kernel's when it is first touched).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/keyed_table.h"

namespace frame {

template <typename T, unsigned kBlockBits = 8> class SparseTable {
public:
    // size entries, each T{}.
    void reset(uint32_t size) {
        blocks_.clear();
        blocks_.resize((size >> kBlockBits) + 1);
    }
    const T& operator[](uint32_t a) const {
        const std::unique_ptr<T[]>& block = blocks_[a >> kBlockBits];
        return block ? block[a & kMask] : empty_;
    }
    // Gives the memory back; reset makes the table anew.
    void release() { blocks_ = std::vector<std::unique_ptr<T[]>>(); }
    T& set(uint32_t a) {
        std::unique_ptr<T[]>& block = blocks_[a >> kBlockBits];
        if (!block) block = std::make_unique<T[]>(size_t{1} << kBlockBits);
        return block[a & kMask];
    }

private:
    static constexpr uint32_t kMask = (1u << kBlockBits) - 1;
    std::vector<std::unique_ptr<T[]>> blocks_;
    T empty_{};
};

// A table keyed by address for a few thousand entries scattered over the space,
// where SparseTable would take a block for each of them.
template <typename T> using AddressMap = KeyedTable<uint32_t, T>;

} // namespace frame
