/*
 * Collects named 16-bit values and answers lookups by value. Entries pile up unchecked in
 * entries_, which owns them; sort_table then refuses duplicate names and values and publishes
 * index_, a list of plain pointers in value order. Lookups search index_ alone, so an entry added
 * later is not found until the table is sorted again.
 */
#include "frame/tables.h"

#include <algorithm>

#include "frame/console.h"

namespace frame {

// Accepts X or x and exactly four hex digits, so "X1aF0" gives 0x1AF0. The result lies in 0 to
// 0xFFFF, which leaves -1 free to mean no match.
int generated_name_value(std::string_view name) {
    if (name.size() != 5 || (name[0] != 'X' && name[0] != 'x')) return -1;
    int value = 0;
    for (char c : name.substr(1)) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return -1;
        value = value << 4 | d;
    }
    return value;
}

// "X12" passes because it is too short for the generated form; "X0012" does not.
bool name_is_own(std::string_view name) {
    return !name.empty() && !(name[0] >= '0' && name[0] <= '9') && generated_name_value(name) < 0;
}

namespace {

// Bottom-up merge sort over runs of 1, 2, 4, ... entries; take_first(a, b) says
// whether the head a of the earlier run goes before the head b of the later one.
// merge_step is called once per merge of two runs.
template <class TakeFirst>
void merge_sort(std::vector<name_entry*>& v, TakeFirst take_first, const std::function<void()>& merge_step) {
    const size_t n = v.size();
    std::vector<name_entry*> tmp(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n);
            size_t hi = std::min(lo + 2 * width, n);
            // A run without a partner must still be copied, because the swap below makes tmp the
            // list. With 5 entries and width 1, the entry at index 4 is such a run.
            if (mid >= hi) {
                std::copy(v.begin() + lo, v.begin() + hi, tmp.begin() + lo);
                continue;
            }
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) tmp[k++] = take_first(v[i], v[j]) ? v[i++] : v[j++];
            while (i < mid) tmp[k++] = v[i++];
            while (j < hi) tmp[k++] = v[j++];
            if (merge_step) merge_step();
        }
        v.swap(tmp);
    }
}

unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Compares names without regard to case (a-z as A-Z), bytes unsigned.
int compare_names(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t k = 0; k < n; ++k) {
        unsigned char x = fold(static_cast<unsigned char>(a[k]));
        unsigned char y = fold(static_cast<unsigned char>(b[k]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When one name is a prefix of the other, the shorter sorts first.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

void NameTable::add_entry(uint16_t value, std::string_view name) {
    size_t len = 0;
    while (len < name.size()) {
        unsigned char c = static_cast<unsigned char>(name[len]);
        // The name ends at the first blank, control character or non-ASCII byte: "AB CD" is stored
        // as "AB".
        if (c < 0x21 || c > 0x7E) break;
        ++len;
    }
    if (len == 0) return;
    auto entry = std::make_unique<name_entry>();
    entry->value = value;
    entry->name.assign(name.substr(0, len));
    entries_.push_back(std::move(entry));
}

void NameTable::sort_table(Console& console, const std::function<void()>& merge_step) {
    console.print("\r                        ");
    console.printf("\rSorting %ss   ", kind_.c_str());

    std::vector<name_entry*> list;
    list.reserve(entries_.size());
    for (auto& e : entries_) list.push_back(e.get());

    merge_sort(
        list, [](const name_entry* a, const name_entry* b) { return compare_names(a->name, b->name) <= 0; },
        merge_step);
    // Sorting by name puts equal names side by side, so comparing neighbours finds every
    // duplicate. Case is ignored: "Loop" and "LOOP" clash.
    for (size_t k = 1; k < list.size(); ++k) {
        if (compare_names(list[k - 1]->name, list[k]->name) == 0) {
            console.print("\nAttempted redefinition of '");
            console.print(list[k - 1]->name);
            console.printf("', value 0x%x, as value 0x%x\n", list[k - 1]->value, list[k]->value);
            throw Fatal{3};
        }
    }

    merge_sort(
        list, [](const name_entry* a, const name_entry* b) { return a->value < b->value; }, merge_step);
    for (size_t k = 1; k < list.size(); ++k) {
        if (list[k - 1]->value == list[k]->value) {
            console.printf("\nAttempted redefinition of value 0x%x, '", list[k]->value);
            console.print(list[k - 1]->name);
            console.print("', as '");
            console.print(list[k]->name);
            console.print("'\n");
            throw Fatal{3};
        }
    }
    // Reached only when both checks pass; a throw leaves the previous index_ in place.
    index_ = std::move(list);
}

const name_entry* NameTable::peek(uint16_t value) const {
    // The binary search relies on the value order from sort_table. With values 0x10 and 0x20,
    // asking for 0x18 stops at 0x20, hence the equality test.
    auto it = std::lower_bound(index_.begin(), index_.end(), value,
                               [](const name_entry* e, uint16_t v) { return e->value < v; });
    if (it == index_.end() || (*it)->value != value) return nullptr;
    return *it;
}

// Unlike peek, a hit marks the entry as used, and pass3 writes equates only for used entries.
const std::string* NameTable::find(uint16_t value) {
    name_entry* e = const_cast<name_entry*>(peek(value));
    if (!e) return nullptr;
    e->used = true;
    return &e->name;
}

} // namespace frame
