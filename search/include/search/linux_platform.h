// The services of the search on Linux. Drives are mounted filesystems: C: is
// the one at "/", D:, E: and so on the other mount points of block devices in
// the order of the mount table. The current drive is the one whose mount point
// holds the current directory; every other drive keeps a current directory of
// its own, at first its root. No mount point is ever listed as enterable, so a
// walk stays on its drive.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "search/platform.h"

namespace search {

struct LinuxPlatformConfig {
    std::string mount_table = "/proc/self/mounts";
    // The directory that stands for "/": paths of the mount table and the paths
    // the search sees are taken below it. Empty for the system's own root.
    std::string root;
};

class LinuxPlatform : public Platform {
public:
    explicit LinuxPlatform(LinuxPlatformConfig config = {});
    ~LinuxPlatform() override;
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    int current_drive() override;
    void select_drive(int drive) override;
    const std::string& current_dir() override;
    int change_dir(const std::string& path) override;
    int change_to_root() override;
    int read_directory(std::vector<DirEntry>& entries) override;
    bool entry_details(const DirEntry& entry, EntryDetails& details) override;
    void catch_break(std::function<void()> handler) override;
    void release_break() override;
    void catch_drive_error(std::function<void()> handler) override;

    // Mount points of the drives from C: on.
    const std::vector<std::string>& drive_roots() const { return drive_roots_; }

private:
    using identity = std::pair<dev_t, ino_t>;

    void poll_break();
    void drive_failed();
    std::string real_path(const std::string& path) const;
    int enter_absolute(const std::string& path);
    int go_up();
    void drop_cached_fd();
    void read_mount_table(const std::string& file);

    std::string root_;
    std::vector<std::string> drive_roots_; // [0] is C:
    std::vector<std::string> drive_dirs_;  // per drive, while it is not current
    std::unordered_set<std::string> mount_points_;
    std::unordered_set<std::string> mount_parents_; // directories holding a mount point

    std::string path_;                 // the current directory as the search sees it
    identity current_id_{};            // device and inode of the current directory
    std::vector<identity> parent_ids_; // of the directories entered by name, for ".."
    int cached_fd_ = -1;               // the directory entered last, ready for listing
    std::vector<char> buffer_;

    std::function<void()> break_handler_;
    std::function<void()> drive_error_handler_;
    struct sigaction saved_action_ {};
    bool break_caught_ = false;
    bool break_ignored_ = false;
    bool in_break_handler_ = false;
};

} // namespace search
