// Label and symbol tables: names of the control file, sorted, looked up by value.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

class Console;

// The value of a name spelled like a generated address name, "X" and four hex digits
// in either case (assemblers may not tell case), or -1 for any other name.
int generated_name_value(std::string_view name);

// Can a control-file name stand for something of its own in the listing? Not when it
// begins with a decimal digit (assemblers read it as a number), nor when it is spelled
// like a generated address name, which the listing may define for another address.
bool name_is_own(std::string_view name);

struct name_entry {
    uint16_t value = 0;
    bool used = false;
    std::string name;
};

class NameTable {
public:
    // kind is "label" or "symbol": it names the table in messages.
    explicit NameTable(std::string kind) : kind_(std::move(kind)) {}

    // Adds an entry; the name is cut at its first character outside 0x21..0x7E.
    // A name that is empty after the cut adds nothing.
    void add_entry(uint16_t value, std::string_view name);

    // Sorts, checks for a name or a value defined twice (Fatal, exit code 3) and
    // indexes by value. merge_step is called once per merge of two sorted runs.
    void sort_table(Console& console, const std::function<void()>& merge_step);

    // Name of the entry with this value, marking it used; nullptr when none.
    const std::string* find(uint16_t value);
    // The entry with this value without marking it; nullptr when none.
    const name_entry* peek(uint16_t value) const;

    size_t count() const { return entries_.size(); }
    // Entries in ascending value order (after sorting).
    const std::vector<name_entry*>& index() const { return index_; }
    std::vector<name_entry*>& index() { return index_; }

private:
    std::string kind_;
    std::vector<std::unique_ptr<name_entry>> entries_;
    std::vector<name_entry*> index_;
};

} // namespace frame
