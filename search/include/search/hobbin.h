// hobbin: finds files by name on the current drive, below the current
// directory or on every hard drive, and lists path, size, date and time.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "search/platform.h"

namespace search {

// One run of the program, from its arguments to its exit code.
class Hobbin {
public:
    Hobbin(Platform& platform, std::FILE* out, std::FILE* err);

    // Runs the whole program; returns the exit code.
    int run(const std::vector<std::string>& args);

private:
    bool read_arguments(const std::vector<std::string>& args);
    void select_drives(const std::string& letters);
    bool drive_is_selected(int drive) const;
    void write_usage();
    bool probe_drive(int drive);
    void search_tree();
    void enter_level();
    void write_match(const std::string& dir, const DirEntry& entry, const EntryDetails& details);
    void on_break();
    void on_drive_error();
    [[noreturn]] void restore_and_exit(int code);

    Platform& platform_;
    std::FILE* out_;
    std::FILE* err_;

    std::string search_pattern;
    bool opt_global = false;
    bool opt_local = false;
    std::vector<bool> drive_selected; // by drive number; A: is 1
    bool drive_letters_given = false;
    bool found_any = false;
    int dir_level = 0;
    int start_drive = 0;
    std::string start_dir;
    std::map<int, std::string> drive_dir; // drives the global search made current
    bool drive_error = false;
    bool skipped_any = false; // a directory could not be searched
    bool exiting = false;

    // One level of the walk: the subdirectories of a directory still to enter.
    struct Level {
        std::vector<std::string> subdirs;
        std::size_t next = 0;
    };
    std::vector<Level> levels_;
    std::vector<DirEntry> entries_;
    std::string line_;
};

// The size field: 13 characters, dots before the first digit, or longer for
// sizes of ten billion and more.
std::string write_size(std::uint64_t size);

// Runs the program on the given platform; returns the exit code.
int run_hobbin(const std::vector<std::string>& args, Platform& platform, std::FILE* out, std::FILE* err);

} // namespace search
