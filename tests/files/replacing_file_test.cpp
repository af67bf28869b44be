// ReplacingFile: the old file stays whole until the new one is complete, and
// nothing but the final file is left in its folder.
#include "files/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/run.h"

namespace {

namespace fs = std::filesystem;

// Tests replacing a file through open, write and commit, using real files in a temporary folder.
// Each case opens a ReplacingFile, writes through its stdio handle, then commits or gives up, and
// looks at what the folder holds. The helpers read back names, contents and permission bits;
// listing all names is what reveals a temporary file left behind.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string contents(const std::string& path) {
    std::string text;
    // A file that cannot be read gives a marker that differs from every text the tests write, so a
    // comparison fails with a clear message.
    return support::read_file(path, text) ? text : "(missing)";
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type. A failed
    // stat gives 0, which matches no mode expected here.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool write_text(files::ReplacingFile& file, const std::string& text) {
    // The flush pushes the text out of the stdio buffer, so the checks before commit see a file
    // really written to, and a write error shows up here.
    return std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() && std::fflush(file.get()) == 0;
}

TEST(ReplacingFile, OldFileStaysUntilCommitAndKeepsItsMode) {
    support::TempDir dir;
    const std::string path = dir.path() + "/p.lst";
    dir.write("p.lst", "old listing");
    // An unusual mode, which a newly created file would hardly get by default, so finding it after
    // the commit shows it was carried over.
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);

    files::ReplacingFile file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(write_text(file, "new listing, longer"));
    EXPECT_EQ(contents(path), "old listing");
    EXPECT_EQ(entries(dir.path()).size(), 2u) << "the new file is written beside the old one";

    ASSERT_TRUE(file.commit());
    // Commit gives up the handle, so nothing can be written through it afterwards.
    EXPECT_EQ(file.get(), nullptr);
    EXPECT_EQ(contents(path), "new listing, longer");
    EXPECT_EQ(mode_of(path), 0604u);
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"p.lst"});
}

TEST(ReplacingFile, DiscardedOrAbandonedFileLeavesTheOldOne) {
    for (const bool explicit_discard : {true, false}) {
        SCOPED_TRACE(explicit_discard ? "discard()" : "destructor");
        support::TempDir dir;
        const std::string path = dir.path() + "/p.lst";
        dir.write("p.lst", "old listing");
        {
            // The inner scope ends the object's life before the checks below. In the second pass
            // the destructor alone has to remove the unfinished file.
            files::ReplacingFile file;
            ASSERT_TRUE(file.open(path));
            ASSERT_TRUE(write_text(file, "half"));
            if (explicit_discard) file.discard();
        }
        EXPECT_EQ(contents(path), "old listing");
        EXPECT_EQ(entries(dir.path()), std::set<std::string>{"p.lst"});
    }
}

TEST(ReplacingFile, NewFileGetsThePermissionsOfAPlainOpen) {
    support::TempDir dir;
    const std::string path = dir.path() + "/p.lst";
    // With this umask a plain open creates 0666 & ~027 = 0640, the mode expected below.
    const mode_t saved = umask(027);
    files::ReplacingFile file;
    const bool opened = file.open(path);
    // Results are gathered rather than asserted, because a failed ASSERT would return before the
    // umask is restored, and the umask applies to the whole process.
    const bool committed = opened && write_text(file, "text") && file.commit();
    umask(saved);
    ASSERT_TRUE(committed);
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(contents(path), "text");
}

struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links; // name in the folder -> link text ("@" = the folder)
    bool target_exists;
};

// The link stays and the file it leads to (sub/real.lst) is replaced; the new
// file is made beside that file, so the rename stays in one folder.
TEST(ReplacingFile, SymbolicLinkIsFollowedAndKept) {
    // Covers link text relative to the folder, an absolute path, a link to a link with .. in its
    // path, and a link whose target does not exist yet.
    const LinkCase cases[] = {
        {"relative", {{"p.lst", "sub/real.lst"}}, true},
        {"absolute", {{"p.lst", "@/sub/real.lst"}}, true},
        {"chain", {{"p.lst", "q.lst"}, {"q.lst", "sub/../sub/real.lst"}}, true},
        {"dangling", {{"p.lst", "sub/real.lst"}}, false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempDir dir;
        const std::string sub = dir.path() + "/sub";
        ASSERT_TRUE(fs::create_directory(sub));
        if (c.target_exists) dir.write("sub/real.lst", "old listing");
        // The names expected at the top level after the commit: the folder and the links, with no
        // temporary file among them.
        std::set<std::string> top{"sub"};
        for (const auto& [name, text] : c.links) {
            // The temporary folder's path is known only at run time, so @ stands for it until
            // here.
            const std::string target = text[0] == '@' ? dir.path() + text.substr(1) : text;
            fs::create_symlink(target, dir.path() + "/" + name);
            top.insert(name);
        }

        files::ReplacingFile file;
        ASSERT_TRUE(file.open(dir.path() + "/p.lst"));
        ASSERT_TRUE(write_text(file, "new listing"));
        // Before the commit, sub holds the new file under a temporary name, plus the old one if
        // there was one.
        EXPECT_EQ(entries(sub).size(), c.target_exists ? 2u : 1u);
        ASSERT_TRUE(file.commit());

        EXPECT_EQ(entries(dir.path()), top);
        EXPECT_EQ(entries(sub), std::set<std::string>{"real.lst"});
        EXPECT_EQ(contents(sub + "/real.lst"), "new listing");
        for (const auto& [name, text] : c.links) {
            const fs::path link = dir.path() + "/" + name;
            ASSERT_TRUE(fs::is_symlink(link));
            // Compares the stored link text, not the resolved path, so a link rewritten to another
            // route to the same file would fail.
            EXPECT_EQ(fs::read_symlink(link).string(), text[0] == '@' ? dir.path() + text.substr(1) : text);
        }
    }
}

// A device holds nothing to keep and must not be renamed over: it is written
// in place, and a failed write there is still reported.
TEST(ReplacingFile, DeviceIsWrittenInPlace) {
    // The flag says whether writing succeeds: /dev/null takes everything, while /dev/full refuses
    // with a no-space error.
    const std::pair<const char*, bool> devices[] = {{"/dev/null", true}, {"/dev/full", false}};
    for (const auto& [device, writes] : devices) {
        SCOPED_TRACE(device);
        if (access(device, W_OK) != 0) GTEST_SKIP() << "no " << device;
        support::TempDir dir;
        const std::string path = dir.path() + "/p.lst";
        fs::create_symlink(device, path);
        files::ReplacingFile file;
        ASSERT_TRUE(file.open(path));
        // The result is not checked, because four bytes normally just sit in the stdio buffer; the
        // device's error appears when commit flushes them.
        std::fwrite("text", 1, 4, file.get());
        EXPECT_EQ(file.commit(), writes);
        // The link must still lead to the device, and no regular file may have taken its place.
        EXPECT_EQ(fs::read_symlink(path).string(), device);
        EXPECT_EQ(entries(dir.path()), std::set<std::string>{"p.lst"});
        EXPECT_TRUE(fs::is_character_file(device));
    }
}

TEST(ReplacingFile, NameOfFullLengthGetsATemporaryNameThatFits) {
    support::TempDir dir;
    // Adding a suffix to this name would pass the limit and make the temporary file impossible to
    // create.
    const std::string name = std::string(251, 'n') + ".lst"; // 255 bytes, the longest a name may be
    dir.write(name, "old listing");
    files::ReplacingFile file;
    ASSERT_TRUE(file.open(dir.path() + "/" + name));
    ASSERT_TRUE(write_text(file, "new listing"));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contents(dir.path() + "/" + name), "new listing");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{name});
}

TEST(ReplacingFile, RefusesWhatCannotBeCreated) {
    support::TempDir dir;
    // Links to itself, so resolving it never reaches a file.
    fs::create_symlink("loop.lst", dir.path() + "/loop.lst");
    // Unlike the dangling link that can be opened, this one leads into a folder that does not
    // exist, so there is nowhere to create the file.
    fs::create_symlink("missing/p.lst", dir.path() + "/dangling.lst");
    for (const char* name : {"missing/p.lst", "loop.lst", "dangling.lst"}) {
        SCOPED_TRACE(name);
        files::ReplacingFile file;
        EXPECT_FALSE(file.open(dir.path() + "/" + name));
        EXPECT_EQ(file.get(), nullptr);
        // Commit after a failed open must report failure, not claim that a file was written.
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"loop.lst", "dangling.lst"}));
}

// Permissions that only bind a user other than root.
TEST(ReplacingFile, ReadOnlyFolderOrFileIsLeftAlone) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    support::TempDir dir;
    const std::string folder = dir.path() + "/ro";
    ASSERT_TRUE(fs::create_directory(folder));
    dir.write("ro/p.lst", "old listing");
    dir.write("q.lst", "old listing");
    // This file's folder is writable, so a rename could replace it despite its mode; the refusal
    // has to come from the file's own permissions.
    ASSERT_EQ(chmod((dir.path() + "/q.lst").c_str(), 0444), 0);
    // Done after the files are written, since nothing can be created in the folder from here on.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const std::string paths[] = {folder + "/p.lst", dir.path() + "/q.lst"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        files::ReplacingFile file;
        EXPECT_FALSE(file.open(path));
        EXPECT_EQ(contents(path), "old listing");
    }
    EXPECT_EQ(entries(folder), std::set<std::string>{"p.lst"});
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"ro", "q.lst"}));
    // Gives write permission back so that the temporary folder's contents can be deleted.
    chmod(folder.c_str(), 0755);
}

} // namespace
