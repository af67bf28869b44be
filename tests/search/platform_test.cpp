// The Linux services: drives from a mount table, per-drive directories and
// listings.
#include <algorithm>
#include <map>

#include "support.h"

using namespace hobbin_test;
using search::LinuxPlatform;

// Replaces the default mount table with one whose expected drives are "/" as 3, "/mnt/d" as 4,
// "/mnt/with space" as 5 and "/media/usb" as 6. The tests below rely on these numbers.
class PlatformTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        // Besides the four drives, the table holds lines that must add none: a second mount at
        // "/", a repeated "/mnt/d", proc, tmpfs and a mount on a plain file. \040 is the octal
        // escape for a space in a mount table. The write comes after TreeTest::SetUp, which
        // creates the directory for it and writes the default table.
        write_mounts("rootfs / rootfs rw 0 0\n"
                     "/dev/vda / ext4 rw,relatime 0 0\n"
                     "proc /proc proc rw 0 0\n"
                     "/dev/vdb /mnt/d ext4 rw 0 0\n"
                     "/dev/vdb /mnt/d ext4 rw 0 0\n"
                     "tmpfs /mnt/t tmpfs rw 0 0\n"
                     "/dev/vdc /mnt/with\\040space vfat rw 0 0\n"
                     "/dev/vda /etc/hostname ext4 rw 0 0\n"
                     "/dev/vdd /media/usb ext4 rw 0 0\n");
        dir("/src");
        dir("/mnt/d/sub");
        dir("/mnt/t");
        dir("/mnt/with space");
        dir("/media/usb");
        file("/etc/hostname");
    }
};

TEST_F(PlatformTest, DrivesFromTheMountTable) {
    go("/src");
    LinuxPlatform p(config());
    EXPECT_EQ(p.drive_roots(), (std::vector<std::string>{"/", "/mnt/d", "/mnt/with space", "/media/usb"}));
    // A drive's number is its index in drive_roots plus 3, so "/media/usb" at index 3 is drive 6.
    EXPECT_EQ(p.current_drive(), 3);

    const std::map<int, std::string> drives = {{4, "/mnt/d"}, {5, "/mnt/with space"}, {6, "/media/usb"}};
    for (const auto& [drive, root] : drives) {
        p.select_drive(drive);
        EXPECT_EQ(p.current_drive(), drive);
        EXPECT_EQ(p.current_dir(), root);
        EXPECT_EQ(cwd_now(), real(root));
    }
    // No such drives: the current one stays.
    for (int drive : {7, 1, 2, 0}) {
        // 7 is one past the last drive and the others lie below the first, so drive 6 from the
        // loop above must remain.
        p.select_drive(drive);
        EXPECT_EQ(p.current_drive(), 6);
    }
}

TEST_F(PlatformTest, CurrentDriveHoldsTheCurrentDirectory) {
    // The deepest drive root above a directory decides: "/mnt/d/sub" lies below both "/" and
    // "/mnt/d" and belongs to 4. "/mnt/t" is a tmpfs mount, which is no drive, so it counts as
    // part of "/".
    const std::map<std::string, int> cases = {
        {"/", 3}, {"/src", 3}, {"/mnt", 3}, {"/mnt/t", 3}, {"/mnt/d", 4}, {"/mnt/d/sub", 4}, {"/media/usb", 6},
    };
    for (const auto& [where, drive] : cases) {
        go(where);
        LinuxPlatform p(config());
        EXPECT_EQ(p.current_drive(), drive) << where;
        EXPECT_EQ(p.current_dir(), where);
    }
}

TEST_F(PlatformTest, EachDriveKeepsItsDirectory) {
    go("/src");
    LinuxPlatform p(config());
    p.select_drive(4);
    ASSERT_EQ(p.change_dir("sub"), 0);
    EXPECT_EQ(p.current_dir(), "/mnt/d/sub");
    p.select_drive(3);
    // current_dir gives the path as seen from the tree's root, while the process itself stands in
    // the real path with the temporary prefix. Both must follow a switch.
    EXPECT_EQ(p.current_dir(), "/src");
    EXPECT_EQ(cwd_now(), real("/src"));
    p.select_drive(4);
    EXPECT_EQ(p.current_dir(), "/mnt/d/sub");
    // The root meant here is that of the current drive, "/mnt/d", not "/".
    ASSERT_EQ(p.change_to_root(), 0);
    EXPECT_EQ(p.current_dir(), "/mnt/d");
    EXPECT_EQ(cwd_now(), real("/mnt/d"));
    ASSERT_EQ(p.change_dir("sub"), 0);
    ASSERT_EQ(p.change_dir(".."), 0);
    EXPECT_EQ(p.current_dir(), "/mnt/d");
}

TEST_F(PlatformTest, DriveThatCannotBeEnteredCallsTheHandler) {
    go("/src");
    LinuxPlatform p(config());
    int calls = 0;
    p.catch_drive_error([&] { ++calls; });
    // Removed only after the platform was built, so drive 6 is still in its list but can no longer
    // be entered.
    ASSERT_EQ(rmdir(real("/media/usb").c_str()), 0);
    p.select_drive(6);
    EXPECT_EQ(calls, 1);
    // A failed switch must leave both the drive number and the process's directory as they were.
    EXPECT_EQ(p.current_drive(), 3);
    EXPECT_EQ(cwd_now(), real("/src"));
}

TEST_F(PlatformTest, ChangeDirectoryFailures) {
    dir("/src/sub");
    file("/src/plain");
    link("/src/ln", "sub");
    go("/src");
    LinuxPlatform p(config());
    EXPECT_EQ(p.change_dir("missing"), ENOENT);
    EXPECT_EQ(p.change_dir("plain"), ENOTDIR);
    EXPECT_NE(p.change_dir("ln"), 0); // never through a link
    EXPECT_EQ(p.current_dir(), "/src");

    // ".." must lead back to where the walk came from.
    ASSERT_EQ(p.change_dir("sub"), 0);
    // The process stays in the directory while it is moved, so its ".." is now "/mnt/t" instead of
    // "/src", and going up has to fail.
    ASSERT_EQ(rename(real("/src/sub").c_str(), real("/mnt/t/sub").c_str()), 0);
    EXPECT_NE(p.change_dir(".."), 0);
}

TEST_F(PlatformTest, ListingMarksOtherFilesystems) {
    dir("/mnt/plain");
    file("/mnt/f");
    link("/mnt/ln", "d");
    go("/mnt");
    LinuxPlatform p(config());
    std::vector<search::DirEntry> entries;
    ASSERT_EQ(p.read_directory(entries), 0);
    std::map<std::string, std::pair<bool, bool>> got;
    for (const auto& e : entries) got[e.name] = {e.is_dir, e.other_drive};
    // The pairs are is_dir and other_drive. "t" is marked although tmpfs is no drive, so the mark
    // covers more mount points than the drive list. "ln" points to a directory but must be listed
    // as neither.
    const std::map<std::string, std::pair<bool, bool>> want = {
        {"d", {true, true}},   {"t", {true, true}},    {"with space", {true, true}}, {"plain", {true, false}},
        {"f", {false, false}}, {"ln", {false, false}}, {"e", {true, false}}, // a directory of the tree, not in this
                                                                             // mount table
    };
    EXPECT_EQ(got, want);
}

TEST_F(PlatformTest, RealMountTable) {
    ASSERT_EQ(chdir("/"), 0);
    LinuxPlatform p;
    ASSERT_FALSE(p.drive_roots().empty());
    EXPECT_EQ(p.drive_roots()[0], "/");
    EXPECT_EQ(p.current_drive(), 3);
    EXPECT_EQ(p.current_dir(), "/");

    // Index 0 is "/", checked above. A drive not visited before must open at its own root.
    for (std::size_t i = 1; i < p.drive_roots().size(); ++i) {
        int drive = static_cast<int>(i) + 3;
        p.select_drive(drive);
        EXPECT_EQ(p.current_drive(), drive);
        EXPECT_EQ(p.current_dir(), p.drive_roots()[i]);
    }
    p.select_drive(3);
    EXPECT_EQ(p.current_dir(), "/");

    // A directory of "/" on another device is a mount point and never entered.
    struct stat top;
    ASSERT_EQ(stat("/", &top), 0);
    std::vector<search::DirEntry> entries;
    ASSERT_EQ(p.read_directory(entries), 0);
    int other = 0;
    for (const auto& e : entries) {
        struct stat st;
        if (e.is_dir && lstat(("/" + e.name).c_str(), &st) == 0 && st.st_dev != top.st_dev) {
            EXPECT_TRUE(e.other_drive) << e.name;
            ++other;
        }
    }
    struct stat proc;
    // Where /proc is a filesystem of its own, the loop above must have met at least one such
    // entry; otherwise it would have passed without checking anything.
    if (stat("/proc", &proc) == 0 && proc.st_dev != top.st_dev) {
        EXPECT_GT(other, 0);
    }
}
