/*
 * Turns the arguments into options, walks directory trees through the Platform services and writes
 * a line for each matching entry. search_tree moves the platform's current directory and keeps
 * levels_ in step with it, while enter_level lists the directory just reached. Once the handlers
 * are set, a run ends through restore_and_exit, which puts drives and directories back and throws
 * SearchExit for run to turn into the exit code. The break key takes the same way out, from inside
 * the service call that notices it.
 */
#include "search/hobbin.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "search/pattern.h"

namespace search {

namespace {

constexpr int version_major = 2;
constexpr int version_minor = 0;
constexpr std::size_t name_width = 48;

// Ends the run with an exit code, after restore_and_exit has done its work.
struct SearchExit {
    int code;
};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

std::string path_and_name(const std::string& dir, const std::string& name) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

} // namespace

// Goes digit by digit and writes dots until the first digit that is not 0. 1234567 gives four dots
// (billions, their separator, two more positions) and then 1,234,567, which makes 13 characters.
// From ten billion on the field grows: 10000000000 becomes 10,000,000,000, 14 characters.
std::string write_size(std::uint64_t size) {
    // The loop below would find no digit to start at and would write 13 dots.
    if (size == 0) return "............0";
    std::string field;
    if (size >= 10'000'000'000ULL) {
        std::string digits = std::to_string(size);
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) field += ',';
            field += digits[i];
        }
        return field;
    }
    // Ten digit positions from the billions down; a separator follows the
    // billions, the millions and the thousands.
    std::uint64_t scale = 1'000'000'000ULL;
    bool started = false;
    for (int pos = 0; pos < 10; ++pos, scale /= 10) {
        int digit = static_cast<int>(size / scale % 10);
        if (digit != 0) started = true;
        field += started ? static_cast<char>('0' + digit) : '.';
        if (pos == 0 || pos == 3 || pos == 6) field += started ? ',' : '.';
    }
    return field;
}

// Slots 1 to 26 stand for A: to Z:, so each letter has a place among the 32. Until letters are
// given, all of them count as selected.
Hobbin::Hobbin(Platform& platform, std::FILE* out, std::FILE* err)
    : platform_(platform),
      out_(out),
      err_(err),
      drive_selected(32, true) {}

int Hobbin::run(const std::vector<std::string>& args) {
    try {
        if (!read_arguments(args)) {
            write_usage();
            return 0;
        }
        // Set before the first service call. A break that comes before start_drive and start_dir
        // are filled finds 0 and an empty string, and restore_and_exit then skips those steps.
        platform_.catch_break([this] { on_break(); });
        platform_.catch_drive_error([this] { on_drive_error(); });
        start_drive = platform_.current_drive();
        start_dir = platform_.current_dir();

        if (opt_global) {
            // Goes up from C: until probe_drive refuses a number. With -ge, C: and D: are probed
            // but only E: is searched; the probe has already moved to the root, where search_tree
            // begins.
            for (int drive = 3; probe_drive(drive); ++drive)
                if (drive_is_selected(drive)) search_tree();
        } else {
            // A drive whose root cannot be entered must not be searched from
            // somewhere else.
            if (!opt_local && platform_.change_to_root() != 0) {
                std::fputs("\nCan't change directory!\n", out_);
                restore_and_exit(1);
            }
            search_tree();
        }
        if (!found_any) std::fputs("File not found", out_);
        restore_and_exit(skipped_any ? 1 : 0);
    } catch (const SearchExit& e) {
        return e.code;
    }
}

// False when the usage text is asked for.
bool Hobbin::read_arguments(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    for (const std::string& arg : args) {
        if (!arg.empty() && arg[0] == '?') return false;
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) {
            char option = arg.size() > 1 ? arg[1] : '\0';
            if (option == '?') return false;
            if (option == 'g' || option == 'G') {
                opt_global = true;
                select_drives(arg.substr(2));
            } else if (option == 'l' || option == 'L') {
                opt_local = true;
            }
            continue;
        }
        search_pattern = arg;
    }
    return true;
}

// The letters after -g, up to the first character that is no letter.
void Hobbin::select_drives(const std::string& letters) {
    if (letters.empty() || !is_letter(upper(letters[0]))) return;
    // Each -g with letters starts afresh: after -gc -gd only D: is selected.
    drive_selected.assign(drive_selected.size(), false);
    drive_letters_given = true;
    for (char c : letters) {
        c = upper(c);
        if (!is_letter(c)) break;
        drive_selected[static_cast<std::size_t>(c - 'A' + 1)] = true;
    }
}

// Drives past Z: have no letter; only a plain -g selects them.
bool Hobbin::drive_is_selected(int drive) const {
    if (static_cast<std::size_t>(drive) < drive_selected.size()) return drive_selected[static_cast<std::size_t>(drive)];
    return !drive_letters_given;
}

void Hobbin::write_usage() {
    std::fprintf(out_, "\nHOBBIN V%d.%d - Global whereis utility.  No rights reserved.\n", version_major,
                 version_minor);
    std::fputs("Searches hard drives for specified file(s).\n"
               "Filename may include wildcards (? and *).\n"
               "\n"
               "Usage: hobbin [options] <filename>\n"
               "\n"
               "Options:\n"
               "\t-g[drive,drive,...] globally search hard drives.\n"
               "\t    eg: -gcd searches only drives C and D.\n"
               "\t        -g with no drives specified searches all available hard drives.\n"
               "\n"
               "\t-l local search in current directory and all sub directories.\n"
               "\n"
               "\tno options searches all directories on current drive.\n",
               out_);
}

// A missing drive leaves the current drive as it was; one that cannot be entered sets drive_error
// through the handler. The flag is cleared first so that an earlier failure is not blamed on this
// drive.
bool Hobbin::probe_drive(int drive) {
    drive_error = false;
    platform_.select_drive(drive);
    if (platform_.current_drive() != drive || drive_error) {
        drive_error = false;
        return false;
    }
    drive_dir[drive] = platform_.current_dir();
    platform_.change_to_root();
    return !drive_error;
}

// Depth first from the current directory. The walk keeps its levels in a list
// of its own, so the depth of a tree is bounded only by memory.
void Hobbin::search_tree() {
    levels_.clear();
    try {
        enter_level();
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (level.next == level.subdirs.size()) {
                levels_.pop_back();
                --dir_level;
                // The current directory is still the finished one, so the walk moves up to the
                // level that is now last. After the start directory no level is left, and its
                // parent is not entered.
                if (!levels_.empty() && platform_.change_dir("..") != 0) {
                    std::fputs("\nCan't change directory!\n", out_);
                    restore_and_exit(1);
                }
                continue;
            }
            // level and name refer into levels_, which enter_level enlarges and may move, so
            // neither may be used after that call.
            const std::string& name = level.subdirs[level.next++];
            int err = platform_.change_dir(name);
            // A refusal leaves the current directory unchanged, so the walk goes on with the next
            // name and the run ends with code 1. Other errors stop the run at once.
            if (err == EACCES || err == EPERM) {
                std::fprintf(err_, "hobbin: can't enter %s: %s\n", path_and_name(platform_.current_dir(), name).c_str(),
                             std::strerror(err));
                skipped_any = true;
                continue;
            }
            if (err != 0) {
                std::fputs("\nCan't change directory!\n", out_);
                restore_and_exit(1);
            }
            enter_level();
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(out_, "\nCan't allocate memory - dir level %d\n", dir_level);
        restore_and_exit(1);
    }
}

// One directory: its matches are written first, then its subdirectories are
// kept for the walk.
void Hobbin::enter_level() {
    const std::string& dir = platform_.current_dir();
    ++dir_level;
    Level& level = levels_.emplace_back();

    int err = platform_.read_directory(entries_);
    if (err != 0) {
        std::fprintf(err_, "hobbin: can't read %s: %s\n", dir.c_str(), std::strerror(err));
        skipped_any = true;
    }
    // After a read error, the entries listed up to then are still matched and walked.
    for (const DirEntry& entry : entries_) {
        if (!name_matches(search_pattern, entry.name)) continue;
        EntryDetails details;
        if (!platform_.entry_details(entry, details)) continue;
        if (!found_any) std::fputc('\n', out_);
        found_any = true;
        write_match(dir, entry, details);
    }
    // The names are moved out of entries_, so this must come after the matching. A directory with
    // a leading dot can match above but is not entered.
    for (DirEntry& entry : entries_)
        if (entry.is_dir && !entry.other_drive && entry.name[0] != '.') level.subdirs.push_back(std::move(entry.name));
}

void Hobbin::write_match(const std::string& dir, const DirEntry& entry, const EntryDetails& details) {
    line_ = path_and_name(dir, entry.name);
    std::size_t width = char_count(line_);
    // Counts characters, not bytes: /a/b.txt has 8 and gets 40 dots. A path of 48 or more is kept
    // whole and pushes the size to the right.
    if (width < name_width) line_.append(name_width - width, '.');
    line_ += write_size(details.size);
    char tail[96];
    // The second remainder keeps the year from going negative: 1987 gives 87, and -1 gives 99.
    std::snprintf(tail, sizeof tail, "  %02d-%02d-%02d  %02d:%02d\n", details.month, details.day,
                  (details.year % 100 + 100) % 100, details.hour, details.minute);
    line_ += tail;
    std::fwrite(line_.data(), 1, line_.size(), out_);
}

void Hobbin::on_break() {
    // Restoring makes service calls that can notice another break; exiting keeps that from
    // starting it over.
    if (!exiting) restore_and_exit(2);
}

void Hobbin::on_drive_error() { drive_error = true; }

// Every drive the global search visited goes back to its directory, then the
// starting drive and directory are made current again.
void Hobbin::restore_and_exit(int code) {
    exiting = true;
    for (const auto& [drive, dir] : drive_dir) {
        platform_.select_drive(drive);
        platform_.change_dir(dir);
    }
    if (start_drive != 0) platform_.select_drive(start_drive);
    if (!start_dir.empty()) platform_.change_dir(start_dir);
    // Released before the throw, because the handler holds a pointer to this object.
    platform_.release_break();
    throw SearchExit{code};
}

int run_hobbin(const std::vector<std::string>& args, Platform& platform, std::FILE* out, std::FILE* err) {
    Hobbin hobbin(platform, out, err);
    return hobbin.run(args);
}

} // namespace search
