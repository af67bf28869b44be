// The drive and directory services the search runs on. The search sees drives
// numbered from 1 for A:, a current drive, a current directory, directory
// listings and two handlers: one for the break key, one for a drive that fails.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace search {

// One entry of a directory listing.
struct DirEntry {
    std::string name;
    bool is_dir = false;      // a directory (symbolic links never are)
    bool other_drive = false; // a directory on which another filesystem is mounted
};

// Size and modification time of an entry, in local time.
struct EntryDetails {
    std::uint64_t size = 0;
    int year = 0; // full year, e.g. 1987
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Drive holding the current directory (3 for C:), 0 when none does.
    virtual int current_drive() = 0;
    // Makes the drive current; a drive that does not exist leaves the current
    // drive as it is. A drive that exists but cannot be entered calls the
    // critical-error handler.
    virtual void select_drive(int drive) = 0;
    // The current directory of the current drive, as a full path.
    virtual const std::string& current_dir() = 0;
    // Changes the current directory: a name in the current directory, "..",
    // or a full path. Returns 0 or the system's error number.
    virtual int change_dir(const std::string& path) = 0;
    // Changes to the root of the current drive; a failure calls the
    // critical-error handler. Returns 0 or the system's error number.
    virtual int change_to_root() = 0;
    // Lists the current directory ("." and ".." left out), in the system's order.
    // Returns 0 or the error number that ended the listing early.
    virtual int read_directory(std::vector<DirEntry>& entries) = 0;
    // Size and time of an entry of the current directory; false if it is gone.
    virtual bool entry_details(const DirEntry& entry, EntryDetails& details) = 0;

    // The break key calls the handler at the next service call after it is
    // pressed, until release_break, after which the key is ignored.
    virtual void catch_break(std::function<void()> handler) = 0;
    virtual void release_break() = 0;
    // Called when a drive does not answer; the service then fails.
    virtual void catch_drive_error(std::function<void()> handler) = 0;
};

} // namespace search
