// Reads a listing of any of the four disassemblers token by token and checks that
// every name in an operand is either defined exactly once in the listing or is a name
// the processor's assembler knows by itself.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace names_test {

struct Dialect {
    std::string processor;
    // Registers, conditions, SFR and bit names the assembler knows without a definition.
    std::set<std::string> builtin;
    // Names the listing may use undefined although the assembler does not know them:
    // a known gap of the program, reported apart from the faults.
    std::set<std::string> gap;
    bool bit_suffix = false;   // 8051: "p1.0", "20h.0", "acc.7"
    bool prime_suffix = false; // Z80: "af'"
};

struct NameReport {
    std::vector<std::string> faults;        // one text per fault, with the listing line
    std::map<std::string, std::string> gap; // gap name -> first line using it
    std::map<std::string, int> defined;     // name -> definitions
    std::map<std::string, int> used;        // name -> uses in operands, builtins included
};

NameReport check_operand_names(const std::string& listing, const Dialect& dialect);

// The dialects of vak (as31), pelk, mub and rix.
const Dialect& dialect_8051();
const Dialect& dialect_z80();
const Dialect& dialect_8048();
const Dialect& dialect_8080();

// The SFR and bit names of vak's tables that as31 knows (SFR.bit forms excluded).
const std::set<std::string>& as31_sfr_names();
const std::set<std::string>& as31_bit_names();

} // namespace names_test
