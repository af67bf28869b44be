/*
 * Turns the command line into one tracing run and collects its messages and exit code. run parses
 * the arguments into Options; a Run object then loads the image, applies the user's control lines
 * to the same context, calls the frame's trace and writes or prints the lines it returns. The
 * order matters, because the trace takes the context as the loader and the user's lines have left
 * it. Loaders and control-line reader report by printing to a captured console, so a step notes
 * the captured length beforehand and takes what was added since as its messages. Text for the user
 * is appended to Output, not printed here.
 */
#include "trace/romtrace.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "frame/console.h"
#include "frame/context.h"
#include "frame/passes.h"
#include "frame/tables.h"
#include "frame/trace.h"
#include "i8048/mub.h"
#include "i8051/vak.h"
#include "trace/control_file.h"
#include "z80/pelk.h"

namespace romtrace {

// split_control_text finds the marker by comparing whole lines with this text. If the text
// changes, files written earlier no longer match, and their old marker and traced lines are kept
// as the user's own. The extern declaration in the header gives the constant external linkage,
// which a namespace-scope const lacks by default.
const char kMarker[] = "; ---- romtrace: the lines below are traced; each run rewrites them, edit above this line ----";

namespace {

// The start of the usage text, which a run without arguments prints.
const char kSynopsis[] = "Usage: romtrace -m CPU [-e ADDR[=NAME]]... [-x HEX] [-b | -h] [-n] name\n"
                         "Traces the code of name.hex (else name.bin) and writes name.ctl for vak, pelk or mub.\n";

// Follows the errors found while parsing the arguments; those that Run::go finds later are printed
// without it.
const char kTryHelp[] = "Try 'romtrace --help' for more information.\n";

// The rest of the usage text.
const char kOptions[] = "\n"
                        "  -m CPU          8051, 8052, z80, 8048 or 8041\n"
                        "  -e ADDR[=NAME]  an entry point (hexadecimal), with a label name\n"
                        "  -x HEX          load offset of the image (not for the 8048 and 8041)\n"
                        "  -b              read name.bin\n"
                        "  -h              read name.hex (not the help: that is --help)\n"
                        "  -n              print the traced lines and write nothing\n"
                        "      --help      print this text\n"
                        "\n"
                        "The lines of an existing name.ctl are kept as they are, above a marker line;\n"
                        "the traced lines follow the marker and are replaced on every run.\n";

// Thrown by parse_args and its helpers and caught in run, which adds the program name and the help
// hint and returns 1.
struct UsageError {
    std::string message;
};

struct Options {
    std::string cpu;
    std::vector<frame::TraceRequest::Entry> entries;
    std::vector<std::string> entry_texts; // as typed, for messages
    // Tells "-x 0" from no -x at all: the 8048 and 8041 refuse the option even when its value is
    // 0.
    bool have_offset = false;
    uint32_t offset = 0;
    int input_mode = 0; // 0 search, 1 hex, 2 binary
    bool dry_run = false;
    bool help = false;
    std::string name;
};

// Returns -1 for a character that is no hexadecimal digit, so callers test for a negative result.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hexadecimal number of one to eight digits; false for anything else.
bool parse_hex(std::string_view text, uint32_t& value) {
    // Eight digits fill the 32 bits of value exactly; a ninth would shift the first one out.
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        int d = hex_digit(c);
        if (d < 0) return false;
        // Each digit moves the earlier ones up four bits: "1A" gives 1, then 1 * 16 + 10 = 26.
        // When a bad digit follows, value is left half built, so it counts only when the result is
        // true.
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

// Splits at the first '=': "100=START" gives address 0x100 and the name START, and a further '='
// belongs to the name. Without '=' the whole text is the address and the name stays empty, which
// about_entry_name later takes as unnamed. Whether the address fits the processor is checked in
// Run::go, since -m may come after -e.
void add_entry(Options& o, const std::string& text) {
    const size_t eq = text.find('=');
    const std::string addr = text.substr(0, eq);
    uint32_t value = 0;
    if (!parse_hex(addr, value)) throw UsageError{"-e " + text + ": the address is not a hexadecimal number"};
    frame::TraceRequest::Entry e;
    e.address = value;
    if (eq != std::string::npos) {
        e.name = text.substr(eq + 1);
        if (e.name.empty()) throw UsageError{"-e " + text + ": the name is empty"};
        for (char c : e.name)
            if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
                throw UsageError{"-e " + text + ": a name must not hold blanks or control characters"};
        if (!frame::name_is_own(e.name))
            throw UsageError{"-e " + text +
                             ": a name may not begin with a digit nor read like a generated name (X and four "
                             "hexadecimal digits)"};
        // Narrower than the check before it: "_start" is refused here at the latest.
        if (!((e.name[0] >= 'A' && e.name[0] <= 'Z') || (e.name[0] >= 'a' && e.name[0] <= 'z')))
            throw UsageError{"-e " + text + ": a name must begin with a letter"};
    }
    o.entries.push_back(e);
    // Pushed together with the entry, so that the same index finds both; Run::go relies on this
    // when it quotes an entry in a message.
    o.entry_texts.push_back(text);
}

// GNU-style options: short letters (bundled, values attached or next), long
// options, options and the name in any order, "--" ends the options.
Options parse_args(const std::vector<std::string>& args) {
    Options o;
    std::vector<std::string> names;
    auto set_mode = [&](int mode) {
        // Repeating the same choice is allowed; only the change from one mode to the other is an
        // error.
        if (o.input_mode != 0 && o.input_mode != mode) throw UsageError{"-b and -h cannot both be given"};
        o.input_mode = mode;
    };
    auto set_offset = [&](const std::string& text) {
        if (!parse_hex(text, o.offset)) throw UsageError{"-x " + text + ": not a hexadecimal number"};
        o.have_offset = true;
    };
    bool options_end = false;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // A lone "-" and an empty argument count as names, and so does everything after "--", even
        // a second "--".
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            names.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            const std::string key = arg.substr(0, eq);
            // The value is what follows the first '=', so "--entry=100=START" yields "100=START".
            // Otherwise the next argument is taken, even if it begins with '-', and advancing k
            // keeps the outer loop from reading it again.
            auto value = [&]() -> std::string {
                if (eq != std::string::npos) return arg.substr(eq + 1);
                if (k + 1 >= args.size()) throw UsageError{"option " + key + " needs a value"};
                return args[++k];
            };
            auto no_value = [&] {
                if (eq != std::string::npos) throw UsageError{"option " + key + " takes no value"};
            };
            // no_value runs before the setting is changed, so "--help=x" throws instead of setting
            // help.
            if (key == "--help") no_value(), o.help = true;
            else if (key == "--cpu") o.cpu = value();
            else if (key == "--entry") add_entry(o, value());
            else if (key == "--offset") set_offset(value());
            else if (key == "--binary") no_value(), set_mode(2);
            else if (key == "--hex") no_value(), set_mode(1);
            else if (key == "--dry-run") no_value(), o.dry_run = true;
            else throw UsageError{"unknown option " + key};
            continue;
        }
        // Letters are handled one by one until one takes a value: "-nbm8051" sets the dry run and
        // the binary mode, then gives m the rest, "8051".
        for (size_t pos = 1; pos < arg.size(); ++pos) {
            const char letter = arg[pos];
            auto value = [&]() -> std::string {
                if (pos + 1 < arg.size()) {
                    std::string v = arg.substr(pos + 1);
                    // Moving pos to the end stops the loop over the letters, as the rest of the
                    // argument was the value.
                    pos = arg.size();
                    return v;
                }
                if (k + 1 >= args.size()) throw UsageError{std::string("option -") + letter + " needs a value"};
                pos = arg.size();
                return args[++k];
            };
            switch (letter) {
            case 'm': o.cpu = value(); break;
            case 'e': add_entry(o, value()); break;
            case 'x': set_offset(value()); break;
            case 'b': set_mode(2); break;
            case 'h': set_mode(1); break;
            case 'n': o.dry_run = true; break;
            default: throw UsageError{std::string("unknown option -") + letter};
            }
        }
    }
    // Help needs neither processor nor name, so it returns before those checks. The loop has seen
    // every argument by then, so an unknown option beside --help is still an error.
    if (o.help) return o;
    if (o.cpu.empty()) throw UsageError{"no processor given (-m 8051, 8052, z80, 8048 or 8041)"};
    if (o.cpu != "8051" && o.cpu != "8052" && o.cpu != "z80" && o.cpu != "Z80" && o.cpu != "8048" && o.cpu != "8041")
        throw UsageError{"-m " + o.cpu + ": the processor must be one of 8051, 8052, z80, 8048 or 8041"};
    // Later code compares with the lower-case spelling only; "Z80" would fall through to the last
    // case of make_processor.
    if (o.cpu == "Z80") o.cpu = "z80";
    if (names.empty()) throw UsageError{"no file name given"};
    if (names.size() > 1) throw UsageError{"one file name only (" + names[0] + ", " + names[1] + ")"};
    o.name = names[0];
    return o;
}

// Expects a name that parse_args has accepted: whatever is not matched here, 8051 and 8052 alike,
// gets the Vak. Run::go tells the variants that share a class apart.
std::unique_ptr<frame::Processor> make_processor(const std::string& cpu) {
    if (cpu == "z80") return std::make_unique<z80::Pelk>();
    if (cpu == "8048" || cpu == "8041") return std::make_unique<i8048::Mub>();
    return std::make_unique<i8051::Vak>();
}

bool is_hex4(std::string_view s) {
    // Longer text passes if its first four characters are digits, as loader_messages hands over
    // all that remains.
    if (s.size() < 4) return false;
    for (size_t k = 0; k < 4; ++k)
        if (hex_digit(s[k]) < 0) return false;
    return true;
}

// The messages in what the loader printed: without the "reading" line, the
// progress figures and the highest location.
std::string loader_messages(std::string_view text, const std::string& input_name) {
    // Dropped only at the very start of the text, and only with the input name as it stands after
    // loading.
    const std::string reading = "\nreading " + input_name + "\n";
    if (text.rfind(reading, 0) == 0) text.remove_prefix(reading.size());
    std::string kept;
    for (size_t k = 0; k < text.size();) {
        // A progress figure is a CR and four digits, five characters in all. From
        // "\r0100\r0200\rHighest location = 01ff\nextra\n" the two figures go first, then the line
        // with the highest location, and "extra" is left. At the last character substr gets the
        // text's size, which is valid and yields an empty view.
        if (text[k] == '\r' && is_hex4(text.substr(k + 1))) {
            k += 5;
            continue;
        }
        static const char highest[] = "\rHighest location = ";
        if (text.substr(k).rfind(highest, 0) == 0) {
            size_t nl = text.find('\n', k);
            k = nl == std::string_view::npos ? text.size() : nl + 1;
            continue;
        }
        kept += text[k++];
    }
    size_t first = kept.find_first_not_of("\r\n");
    // Nothing but line ends means the loader had nothing to say; callers test for the empty
    // string.
    if (first == std::string::npos) return "";
    kept.erase(0, first);
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
    return kept;
}

// A message of the frame's reader on one line: without \r, \n at its ends.
std::string one_message(std::string text) {
    size_t first = text.find_first_not_of("\r\n");
    if (first == std::string::npos) return "";
    text.erase(0, first);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Inner line ends become blanks one for one, so "a\r\nb" comes out with two blanks between the
    // letters.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// One run for one set of options. It keeps references to the options and the output, so both must
// outlive it; go is meant to be called once, after construction.
class Run {
public:
    Run(const Options& options, Output& output, const std::string& directory, Inspection* inspection)
        : o_(options),
          output_(output),
          inspection_(inspection),
          proc_(make_processor(options.cpu)),
          ctx_(*proc_, console_) {
        ctx_.directory = directory;
    }

    int go();

private:
    void error(const std::string& message) { output_.err += "romtrace: " + message + "\n"; }
    bool load();
    bool read_control();
    void summary(const frame::TraceResult& result, std::string& to) const;
    bool about_entry_name(const std::string& note) const;

    const Options& o_;
    Output& output_;
    Inspection* inspection_;
    // Members are initialised in the order they are declared, whatever the constructor's list
    // says. ctx_ is built from the processor and the console, so both must stand before it.
    std::unique_ptr<frame::Processor> proc_;
    frame::Console console_;
    frame::RunContext ctx_;
    ControlText control_;
    size_t refused_ = 0;
};

// Fills the context's images from the input file. Returns false after reporting the error, and go
// then ends with 2 before the control file is touched.
bool Run::load() {
    frame::Settings& s = ctx_.settings;
    s.base = o_.name;
    s.input_mode = o_.input_mode;
    s.input_name = o_.name + (o_.input_mode == 2 ? ".bin" : ".hex");
    s.control_name = o_.name + ".ctl";
    // Keeps the low 16 bits of the number given with -x.
    s.load_offset = static_cast<uint16_t>(o_.offset);
    ctx_.load_offset = ctx_.desc.loader.offset ? s.load_offset : 0;
    // The captured text only grows, so what lies beyond this length was printed by the loading
    // below.
    const size_t before = console_.captured().size();
    try {
        std::string data;
        frame::open_input(ctx_, data);
        // The loaders fill the images as the context made them: empty.
        if (s.input_mode == 2) frame::load_binary(ctx_, data);
        else frame::load_hex(ctx_, data);
        // Not fatal: what the loader says besides its progress (mub's extra data).
        std::string said = loader_messages(std::string_view(console_.captured()).substr(before), s.input_name);
        if (!said.empty()) error(s.input_name + ": " + said);
    } catch (const frame::Fatal&) {
        std::string said = loader_messages(std::string_view(console_.captured()).substr(before), s.input_name);
        // A loader that stopped without printing a message still gets a line that names the file.
        error(said.empty() ? "cannot read " + s.input_name : said);
        return false;
    }
    return true;
}

// The user's lines go through the frame's reader one by one; a line it refuses
// is named. The traced lines after the marker are not read.
bool Run::read_control() {
    const std::string path = ctx_.path_of(ctx_.settings.control_name);
    std::string text, why;
    switch (read_control_file(path, ctx_.settings.control_name, text, why)) {
    // No control file is no error: control_ stays empty, and the new file begins with the marker.
    case ControlRead::Missing: return true;
    // Stopping here keeps a file that exists but could not be read from being replaced without the
    // user's lines.
    case ControlRead::Failed: error(why); return false;
    case ControlRead::Read: break;
    }
    control_ = split_control_text(text, kMarker);
    const frame::ControlRules& rules = ctx_.desc.control;
    // Set before the try block so that the handler has a valid start even if a control line
    // throws; moved forward just before the sorting.
    size_t sort_from = console_.captured().size();
    try {
        frame::ControlLine line;
        size_t number = 0;
        for (const std::string& raw : control_.user_lines) {
            ++number;
            std::string_view bare = without_line_end(raw);
            std::string kept;
            std::string_view parsed = bare;
            // Some readers want the line end in the text. They get a plain '\n' even from a CR LF
            // file, and a last line without a line end gets none. kept must live as long as
            // parsed, which only views it.
            if (rules.keep_line_end && raw.size() != bare.size()) {
                kept.assign(bare);
                kept.push_back('\n');
                parsed = kept;
            }
            // A line passed over here has no effect on the trace but stays in user_lines and is
            // written back.
            if (!frame::parse_control_line(parsed, line)) continue;
            const size_t before = console_.captured().size();
            frame::apply_control_line(ctx_, line);
            // apply_control_line returns no verdict that is used here; new console text is the
            // sign of a refusal. The run goes on, and number, counted from 1, matches the line in
            // the user's file.
            if (console_.captured().size() != before) {
                ++refused_;
                error(ctx_.settings.control_name + " line " + std::to_string(number) +
                      " is kept but not read: " + one_message(console_.captured().substr(before)));
            }
        }
        sort_from = console_.captured().size();
        auto nothing = [] {};
        if (ctx_.labels.count()) ctx_.labels.sort_table(console_, nothing);
        if (ctx_.symbols.count()) ctx_.symbols.sort_table(console_, nothing);
    } catch (const frame::Fatal&) {
        // The sort shows its progress first; its message starts on a new line.
        const std::string printed = console_.captured().substr(sort_from);
        const size_t nl = printed.find('\n');
        const std::string said = nl == std::string::npos ? "" : one_message(printed.substr(nl));
        error(ctx_.settings.control_name + ": " + (said.empty() ? "gives a name or a value twice" : said));
        return false;
    }
    return true;
}

// "1 byte", "2 bytes", "0 bytes".
std::string count_of(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Appends to the string it is given, because the caller chooses the stream: standard output after
// writing the file, standard error in a dry run.
void Run::summary(const frame::TraceResult& r, std::string& to) const {
    const frame::TraceSummary& s = r.summary;
    to += ctx_.settings.input_name + ": " + o_.cpu + "\n";
    to += "  entry points   " + std::to_string(s.entry_points) + "\n";
    to += "  code           " + count_of(s.code_bytes, "byte", "bytes") + " (" +
          count_of(s.routines, "unreached routine", "unreached routines") + ", " +
          count_of(s.routine_bytes, "byte", "bytes") + ")\n";
    to += "  text           " + count_of(s.text_bytes, "byte", "bytes") + "\n";
    to += "  bytes          " + count_of(s.data_bytes, "byte", "bytes") + " of tables and inline data\n";
    to += "  tables         " + std::to_string(s.tables) + "\n";
    to += "  filler         " + count_of(s.filler_bytes, "byte", "bytes") + "\n";
    to += "  unclassified   " + count_of(s.unclassified_bytes, "byte", "bytes") + ", written as byte data\n";
}

// Whether a note of the trace speaks of an -e name: it begins "NAME at ADDR: ".
bool Run::about_entry_name(const std::string& note) const {
    for (const frame::TraceRequest::Entry& e : o_.entries) {
        if (e.name.empty()) continue;
        // Room for " at ", eight digits, ": " and the final null, 15 characters at most. An entry
        // 100=START looks for notes that begin "START at 0100: ", with lower-case digits padded to
        // four.
        char at[16];
        std::snprintf(at, sizeof at, " at %04x: ", static_cast<unsigned>(e.address));
        if (note.rfind(e.name + at, 0) == 0) return true;
    }
    return false;
}

int Run::go() {
    // Comes first because the checks and the loading below read the processor's description and
    // the size of its space from the context.
    proc_->reset(ctx_);
    if (o_.cpu == "8041") proc_->option(ctx_, '1');
    if (o_.have_offset && !ctx_.desc.loader.offset) {
        error("-x: mub has no load offset; 8048 and 8041 images load at 0");
        return 1;
    }
    // The size is one past the last address, so an entry equal to it is refused too.
    for (size_t k = 0; k < o_.entries.size(); ++k)
        if (o_.entries[k].address >= ctx_.images.size()) {
            error("-e " + o_.entry_texts[k] + ": the address lies beyond the processor's space");
            return 1;
        }
    if (!load()) return 2;
    frame::TraceRequest request;
    // Taken between loading and the control lines, so it describes the image as loaded.
    request.loaded = frame::loaded_map(ctx_);
    if (!read_control()) return 2;
    if (o_.cpu == "8052" || o_.cpu == "8041") request.variant = o_.cpu;
    request.entries = o_.entries;

    const frame::TraceResult result = frame::trace(ctx_, request);
    if (inspection_) {
        inspection_->result = result;
        inspection_->loaded.assign(ctx_.images.size(), 0);
        // The map packs 64 addresses into a word: address 0x47, which is 71, is bit 7 of word 1.
        // The inspection gets one byte per address instead.
        for (uint32_t a = 0; a < ctx_.images.size(); ++a)
            inspection_->loaded[a] = request.loaded[a >> 6] >> (a & 63) & 1;
        inspection_->bytes = ctx_.images.program();
        // Makes bytes as long as loaded, so that one address indexes both; added bytes are 0.
        inspection_->bytes.resize(ctx_.images.size());
    }
    // Only notes about the -e names: the user did not ask for a vector's name,
    // which gives way without a word to the same name elsewhere in the file.
    std::vector<std::string> told;
    for (const std::string& note : result.notes)
        if (about_entry_name(note) && std::find(told.begin(), told.end(), note) == told.end()) {
            // Remembers what was shown, so that a note the trace gives twice is printed once.
            told.push_back(note);
            error(note);
        }
    // The user's control lines have been read by now, so a dry run traces with them as a real one
    // does. Standard output gets the traced lines alone, fit for redirecting, with '\n' whatever
    // line end the control file uses.
    if (o_.dry_run) {
        size_t length = output_.out.size();
        for (const std::string& line : result.lines) length += line.size() + 1;
        output_.out.reserve(length);
        for (const std::string& line : result.lines) {
            output_.out += line;
            output_.out += '\n';
        }
        summary(result, output_.err);
        return 0;
    }
    const std::string text = compose_control_text(control_, kMarker, result.lines);
    std::string why;
    if (!write_control_file(ctx_.path_of(ctx_.settings.control_name), text, why)) {
        error("cannot write " + ctx_.settings.control_name + ": " + why);
        return 2;
    }
    summary(result, output_.out);
    output_.out += ctx_.settings.control_name + ": " + count_of(control_.user_lines.size(), "line", "lines") +
                   " kept, " + count_of(result.lines.size(), "traced line", "traced lines") + " below the marker\n";
    return 0;
}

} // namespace

int run(const std::vector<std::string>& args, Output& output, const std::string& directory, Inspection* inspection) {
    // No arguments is a usage error, on standard error with code 1; --help prints its text on
    // standard output and returns 0.
    if (args.empty()) {
        output.err += std::string(kSynopsis) + kTryHelp;
        return 1;
    }
    Options options;
    try {
        options = parse_args(args);
    } catch (const UsageError& e) {
        output.err += "romtrace: " + e.message + "\n" + kTryHelp;
        return 1;
    }
    if (options.help) {
        output.out += std::string(kSynopsis) + kOptions;
        return 0;
    }
    try {
        // options is declared outside this block and so outlives r, which refers to it.
        Run r(options, output, directory, inspection);
        return r.go();
    } catch (const std::bad_alloc&) {
        output.err += "romtrace: out of memory\n";
        return 2;
    }
}

} // namespace romtrace
