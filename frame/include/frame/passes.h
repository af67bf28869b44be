// The steps of a run, one function each; frame::run calls them in order.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/context.h"

namespace frame {

// Command line. Returns false when the usage text was printed (exit code 0).
bool read_command_line(RunContext& ctx, const std::vector<std::string>& args);
void print_usage(RunContext& ctx);

// Opens the input file as the settings name it (in search mode the .hex file, else
// the .bin file) and reads it whole; prints the message and throws Fatal when
// neither opens.
void open_input(RunContext& ctx, std::string& data);

// Loaders: the whole input file is given as bytes.
void load_hex(RunContext& ctx, std::string_view data);
void load_binary(RunContext& ctx, std::string_view data);

// Control file.
// Reads a hexadecimal field from pos on; pos ends after it (and after one white-space
// character that ends it).
uint16_t parse_hex_field(std::string_view line, size_t& pos);
// Fields of one line; line holds the line end only where the program keeps it.
// Returns false for a line that is ignored (empty, blank first, ";").
bool parse_control_line(std::string_view line, ControlLine& out);
void apply_control_line(RunContext& ctx, const ControlLine& line);
// The whole file (contents given); sorts the tables.
void read_control_text(RunContext& ctx, std::string_view text);

// The passes.
// Pass 1's marks for one decoded instruction: its targets (not those of a restart)
// and its operand address.
void mark_references(RunContext& ctx, const Instruction& in);
void pass1(RunContext& ctx);
void pass2(RunContext& ctx);
void pass3(RunContext& ctx);

} // namespace frame
