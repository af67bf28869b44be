// The driver: command line, input file, and the order of the run.
#include <cctype>
#include <cstdio>
#include <ctime>
#include <new>

#include "frame/passes.h"

namespace frame {

namespace {

bool is_mark(char c) { return c == '-' || c == '/'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Applies one option letter; returns false when the letter asks for the usage text.
// x consumes the rest of the argument (pos is moved to its end).
bool apply_letter(RunContext& ctx, const std::string& arg, size_t& pos) {
    // The cast matters because tolower is undefined for a negative char, which a byte from 0x80 up
    // can be.
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[pos])));
    if (letter == '?') return false;
    // A letter the program does not list is skipped silently, without a message or the usage text.
    if (ctx.desc.option_letters.find(letter) == std::string::npos) return true;
    Settings& s = ctx.settings;
    switch (letter) {
    case 'a':
        // Both a and s set the text directive, so the later one wins: "as" ends with defb but
        // keeps opt_ascii set, "sa" ends with ascii.
        s.text_directive = "ascii";
        s.opt_ascii = true;
        break;
    case 'd': s.opt_comment = true; break;
    case 'b':
        // b and h build the name from s.base, so the file name must be known before any letter is
        // applied. The last of the two decides.
        s.input_mode = 2;
        s.input_name = s.base + ".bin";
        break;
    case 'h':
        s.input_mode = 1;
        s.input_name = s.base + ".hex";
        break;
    case 's':
        s.byte_directive = "defb";
        s.word_directive = "defw";
        s.text_directive = "defb";
        break;
    case 'x': {
        unsigned value = 0;
        size_t k = pos + 1;
        // Only the last four digits count: x12345 gives 2345. Without a digit the offset is 0.
        for (int d; k < arg.size() && (d = hex_digit(arg[k])) >= 0; ++k) value = ((value << 4) | d) & 0xFFFF;
        s.load_offset = static_cast<uint16_t>(value);
        pos = arg.size();
        return true;
    }
    default: ctx.proc.option(ctx, letter); break;
    }
    return true;
}

// Returns false when the file can't be opened or a read fails; after a failed read, data still
// holds the bytes that did arrive.
bool read_file(const std::string& path, std::string& data) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    data.clear();
    // Straight into data, which is made as large as the file at once (a byte more,
    // so that the first read meets the end): no buffer between, no copy as it grows.
    size_t want = 1 << 16;
    // If the size can't be found, reading goes on in blocks of 64K.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long end = std::ftell(f);
        if (end >= 0) want = static_cast<size_t>(end) + 1;
    }
    std::clearerr(f);
    std::rewind(f);
    size_t n = 0;
    for (;;) {
        data.resize(n + want);
        const size_t got = std::fread(data.data() + n, 1, want, f);
        n += got;
        // A short read means the end or an error, and ferror tells them apart below. A 100-byte
        // file asks for 101 bytes, gets 100 and stops after one read.
        if (got < want) break;
    }
    data.resize(n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

int run_steps(RunContext& ctx, const std::vector<std::string>& args) {
    ctx.console.print(ctx.desc.banner);
    // The processor is reset before the command line is read, because option letters may go to it
    // and a later reset could undo them.
    ctx.proc.reset(ctx);
    if (!read_command_line(ctx, args)) return 0;

    std::string data;
    open_input(ctx, data);
    if (ctx.desc.announce_init) ctx.console.print("Initializing program spaces...");
    ctx.images.clear();

    // Tested only after open_input, which may have changed mode 0 to 2 on falling back to the .bin
    // file.
    if (ctx.settings.input_mode == 2) load_binary(ctx, data);
    else load_hex(ctx, data);

    std::string control;
    // A missing control file is no error: the passes then run on the loaded image alone.
    if (read_file(ctx.path_of(ctx.settings.control_name), control)) read_control_text(ctx, control);
    else if (ctx.desc.control.clear_line_always) ctx.console.print("\r                        ");

    pass1(ctx);
    pass2(ctx);
    pass3(ctx);
    ctx.console.print("\nDone");
    return 0;
}

} // namespace

void open_input(RunContext& ctx, std::string& data) {
    Settings& s = ctx.settings;
    if (s.input_mode == 0) {
        if (read_file(ctx.path_of(s.input_name), data)) return;
        // The mode changes along with the name, so that run_steps picks the binary loader for this
        // file.
        s.input_mode = 2;
        s.input_name = s.base + ".bin";
        if (read_file(ctx.path_of(s.input_name), data)) return;
        ctx.console.print("* Can't open either '");
        ctx.console.print(s.base);
        ctx.console.print(".hex' nor '");
        ctx.console.print(s.base);
        ctx.console.print(".bin' *\n");
        throw Fatal{2};
    }
    if (read_file(ctx.path_of(s.input_name), data)) return;
    ctx.console.print("* Can't open file '");
    ctx.console.print(s.input_name);
    ctx.console.print("' *\n");
    throw Fatal{2};
}

void print_usage(RunContext& ctx) {
    ctx.console.print("\n");
    for (const std::string& line : ctx.desc.usage) {
        ctx.console.print(line);
        ctx.console.print("\n");
    }
}

// Goes over the arguments twice, first to find the file name and then to apply the letters, since
// some letters derive names from it. False means the usage text was printed, and run_steps then
// ends with exit code 0.
bool read_command_line(RunContext& ctx, const std::vector<std::string>& args) {
    if (args.empty()) {
        print_usage(ctx);
        return false;
    }
    // The file name is the first argument that does not begin with a mark; a "?"
    // before it asks for the usage text.
    size_t file_index = args.size();
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (arg.empty()) continue;
        // Only a leading question mark is caught here. One further on, as in "-d?", or after the
        // file name is met by apply_letter.
        if (arg[0] == '?' || (is_mark(arg[0]) && arg.size() > 1 && arg[1] == '?')) {
            print_usage(ctx);
            return false;
        }
        if (!is_mark(arg[0])) {
            file_index = k;
            break;
        }
    }
    if (file_index == args.size()) {
        // Options but no file name.
        print_usage(ctx);
        return false;
    }

    Settings& s = ctx.settings;
    s.base = args[file_index];
    s.input_name = s.base + ".hex";
    s.output_name = s.base + ctx.desc.extension;
    s.control_name = s.base + ".ctl";

    if (args.size() >= 2) {
        for (size_t k = 0; k < args.size(); ++k) {
            if (k == file_index) continue;
            const std::string& arg = args[k];
            // Every argument but the file name is read as letters, with or without a mark in
            // front, and marks between letters are skipped: "-a-d" equals "ad".
            for (size_t pos = 0; pos < arg.size(); ++pos) {
                if (is_mark(arg[pos])) continue;
                if (!apply_letter(ctx, arg, pos)) {
                    print_usage(ctx);
                    return false;
                }
            }
        }
    }
    // A loader without offsets ignores the x value. The offset is also the lower bound in
    // in_loaded_range, so it must be settled before loading.
    if (!ctx.desc.loader.offset) s.load_offset = 0;
    ctx.load_offset = s.load_offset;
    return true;
}

int run(Processor& proc, const std::vector<std::string>& args, Console& console, const std::tm* fixed_clock) {
    RunOptions options;
    options.clock = fixed_clock;
    return run(proc, args, console, options);
}

int run(Processor& proc, const std::vector<std::string>& args, Console& console, const RunOptions& options) {
    RunContext ctx(proc, console);
    ctx.directory = options.directory;
    if (options.clock) {
        // The clock is copied into the context; with a null pointer clock_fixed is left as it was.
        ctx.clock = *options.clock;
        ctx.clock_fixed = true;
    }
    try {
        return run_steps(ctx, args);
    } catch (const Fatal& fatal) {
        // Fatal carries just the exit code; open_input, for one, prints its message before
        // throwing.
        return fatal.exit_code;
    } catch (const std::bad_alloc&) {
        console.print("\nINTERNAL ERROR! - Out of memory\n");
        return 1;
    }
}

} // namespace frame
