/*
 * Collects the names that a listing defines and the names its operands use, and reports where the
 * two disagree. scan_listing goes line by line: it cuts the comment, takes a definition from the
 * first column, then gives the operand text to scan_operands. Both steps count into one
 * ListingNames. name_problems works from those counts alone, so it can name a fault but not the
 * line it stands on.
 */
#include "names.h"

#include <cctype>

namespace support {

namespace {

bool ident_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '?' || c == '@' || c == '$' || c == '.';
}
bool ident_char(char c) { return ident_start(c) || std::isdigit(static_cast<unsigned char>(c)); }

// The hex digits must be lowercase: X00ff passes, X00FF does not.
bool is_xname(const std::string& s) {
    if (s.size() != 5 || s[0] != 'X') return false;
    for (size_t k = 1; k < 5; ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k])) && !(s[k] >= 'a' && s[k] <= 'f')) return false;
    return true;
}

// The line without its comment (a ";" outside apostrophes).
std::string strip_comment(const std::string& line) {
    bool quoted = false;
    for (size_t k = 0; k < line.size(); ++k) {
        // A doubled apostrophe inside a text flips the flag twice and so leaves it as it was.
        if (line[k] == '\'') quoted = !quoted;
        else if (line[k] == ';' && !quoted) return line.substr(0, k);
    }
    return line;
}

void scan_operands(const std::string& text, const std::set<std::string>& known, ListingNames& names) {
    bool quoted = false;
    for (size_t k = 0; k < text.size();) {
        char c = text[k];
        if (c == '\'') {
            quoted = !quoted;
            ++k;
            continue;
        }
        if (quoted) {
            ++k;
            continue;
        }
        // Numbers are skipped whole, letters included; otherwise the tail of 0FFh would be read as
        // the name FFh.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            while (k < text.size() && ident_char(text[k])) ++k; // a number
            continue;
        }
        if (ident_start(c)) {
            size_t from = k;
            while (k < text.size() && ident_char(text[k])) ++k;
            std::string token = text.substr(from, k - from);
            // Registers and other unknown words are dropped here, so they never show up as
            // undefined names.
            if (is_xname(token) || known.count(token)) ++names.used[token];
            continue;
        }
        if (c != ' ' && c != '\t' && c != ',' && c != '(' && c != ')' && c != '+' && c != '-' && c != '#' && c != '@' &&
            c != '/' && c != '.') {
            // Another character: a name of the control file may hold it; try the known names.
            for (const std::string& name : known) {
                if (text.compare(k, name.size(), name) == 0) {
                    ++names.used[name];
                    // One less than the length, as the ++k below takes the last character.
                    k += name.size() - 1;
                    break;
                }
            }
        }
        ++k;
    }
}

} // namespace

ListingNames scan_listing(const std::string& listing, const std::set<std::string>& known) {
    ListingNames names;
    size_t at = 0;
    while (at <= listing.size()) {
        size_t nl = listing.find('\n', at);
        // The last line may lack a line feed; at then becomes size + 1, which ends the loop.
        if (nl == std::string::npos) nl = listing.size();
        std::string line = strip_comment(listing.substr(at, nl - at));
        at = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;

        std::string rest = line;
        // Text in the first column is a name field. "X0012:\tequ\t5" counts X0012 as defined and
        // stops at equ; "\tljmp\tX0012" skips this block and counts a use.
        if (line[0] != '\t' && line[0] != ' ') {
            size_t tab = line.find('\t');
            std::string field = line.substr(0, tab);
            rest = tab == std::string::npos ? std::string() : line.substr(tab);
            bool colon = !field.empty() && field.back() == ':';
            std::string name = colon ? field.substr(0, field.size() - 1) : field;
            // The word after the name.
            size_t w = rest.find_first_not_of('\t');
            std::string word;
            if (w != std::string::npos) {
                size_t e = rest.find('\t', w);
                word = rest.substr(w, e == std::string::npos ? std::string::npos : e - w);
            }
            if (word == "macro") continue; // the ascii macro definition
            if (colon || word == "equ") ++names.defined[name];
            if (word == "equ") continue; // the value of an equate is a number
        }
        // "\tmnemonic\toperands": skip the mnemonic.
        size_t m = rest.find_first_not_of("\t ");
        if (m == std::string::npos) continue;
        size_t e = rest.find('\t', m);
        // A mnemonic without a tab after it has no operands.
        if (e == std::string::npos) continue;
        scan_operands(rest.substr(e + 1), known, names);
    }
    return names;
}

std::vector<std::string> name_problems(const ListingNames& names) {
    std::vector<std::string> problems;
    // The map holds just names seen at least once, so a count other than 1 means a repeat.
    for (const auto& [name, count] : names.defined)
        if (count != 1) problems.push_back(name + " defined " + std::to_string(count) + " times");
    for (const auto& [name, count] : names.used) {
        (void)count;
        if (!names.defined.count(name)) problems.push_back(name + " used but not defined");
    }
    return problems;
}

} // namespace support
