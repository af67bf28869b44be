// A table with one entry per address whose entries are mostly never set: memory
// is taken a block at a time where an entry is first set, so that the stretches
// of a 64 KB address space a trace never writes cost nothing (a fresh page of
// memory costs a fault of the kernel's when it is first touched).
#pragma once
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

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
// where SparseTable would take a block for each of them: open addressing in one
// array that doubles when half full.
template <typename T> class AddressMap {
public:
    const T* find(uint32_t a) const {
        if (slots_.empty()) return nullptr;
        for (size_t k = home(a);; k = (k + 1) & mask()) {
            if (slots_[k].key == a) return &slots_[k].value;
            if (slots_[k].key == kEmpty) return nullptr;
        }
    }
    // No entries, and the memory given back.
    void release() {
        slots_ = std::vector<Slot>();
        used_ = 0;
        shift_ = 32;
    }
    // The entry at a, made T{} when there is none.
    T& set(uint32_t a) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        size_t k = home(a);
        while (slots_[k].key != a && slots_[k].key != kEmpty) k = (k + 1) & mask();
        if (slots_[k].key == kEmpty) {
            slots_[k].key = a;
            ++used_;
        }
        return slots_[k].value;
    }

private:
    static constexpr uint32_t kEmpty = ~0u;
    struct Slot {
        uint32_t key = kEmpty;
        T value{};
    };
    size_t mask() const { return slots_.size() - 1; }
    size_t home(uint32_t a) const { return (a * 0x9E3779B1u) >> shift_; }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        const size_t size = old.empty() ? 64 : 2 * old.size();
        slots_.assign(size, Slot{});
        shift_ = 32 - static_cast<unsigned>(std::countr_zero(size));
        used_ = 0;
        for (const Slot& slot : old)
            if (slot.key != kEmpty) set(slot.key) = slot.value;
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
    unsigned shift_ = 32;
};

} // namespace frame
