// Label and symbol tables: names of the control file, sorted, looked up by value.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

namespace frame {

class Console;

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
    void add_entry(uint16_t value, std::string_view name);

    // Sorts, checks for a name or a value defined twice (Fatal, exit code 3) and
    // indexes by value. The spinner hook is called once per merge step.
    void sort_table(Console& console, const std::function<void()>& merge_step);

    // Name of the entry with this value, marking it used; nullptr when none.
    const std::string* find(uint16_t value);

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
