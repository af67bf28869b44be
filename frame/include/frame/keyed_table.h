// A table of values by integer key for a few thousand entries scattered over a
// large key space: open addressing in one array that doubles when half full, so
// that no entry costs an allocation of its own.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace frame {

// Key: an unsigned integer type; every key but its all-ones value may be kept.
template <typename Key, typename T> class KeyedTable {
    static_assert(std::is_unsigned_v<Key>);

public:
    // The value kept for key, or none.
    const T* find(Key key) const {
        if (slots_.empty()) return nullptr;
        for (size_t k = home(key);; k = (k + 1) & mask()) {
            if (slots_[k].key == key) return &slots_[k].value;
            if (slots_[k].key == kEmpty) return nullptr;
        }
    }
    // The value for key, made T{} when there is none.
    T& set(Key key) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        size_t k = home(key);
        while (slots_[k].key != key && slots_[k].key != kEmpty) k = (k + 1) & mask();
        if (slots_[k].key == kEmpty) {
            slots_[k].key = key;
            ++used_;
        }
        return slots_[k].value;
    }
    // No entries, and the memory given back.
    void release() {
        slots_ = std::vector<Slot>();
        used_ = 0;
        shift_ = 64;
    }

private:
    static constexpr Key kEmpty = static_cast<Key>(~Key{0});
    struct Slot {
        Key key = kEmpty;
        T value{};
    };
    size_t mask() const { return slots_.size() - 1; }
    size_t home(Key key) const { return static_cast<size_t>((uint64_t{key} * 0x9E3779B97F4A7C15ull) >> shift_); }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        const size_t size = old.empty() ? 64 : 2 * old.size();
        slots_.assign(size, Slot{});
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
        used_ = 0;
        for (const Slot& slot : old)
            if (slot.key != kEmpty) set(slot.key) = slot.value;
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
    unsigned shift_ = 64;
};

} // namespace frame
