// Reads the names a generated listing defines and uses, in any of the dialects of
// the frame ("NAME:" label lines, "NAME:\tequ\t" and "NAME\tequ\t" equates).
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace support {

struct ListingNames {
    std::map<std::string, int> defined; // name -> number of definitions
    std::map<std::string, int> used;    // X%04x names and known names in operands -> uses
};

// known: names that count as uses when they stand in an operand (the labels and
// symbols of the control file); X followed by four lowercase hex digits always counts.
ListingNames scan_listing(const std::string& listing, const std::set<std::string>& known = {});

// Every used name defined exactly once, no name defined twice; one text per problem.
std::vector<std::string> name_problems(const ListingNames& names);

} // namespace support
