// An output file written under a temporary name beside the name it is meant
// for and renamed over that name only once it is complete: a write that fails
// part way leaves the previous file as it was and nothing else behind.
#pragma once
#include <cstdio>
#include <string>

namespace files {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { discard(); }

    // Creates the file that is to take the place of path. A symbolic link at
    // path is followed: the file it leads to is replaced and the link stays.
    // An existing file keeps its permissions; a new one gets those of a plain
    // fopen. Something other than a regular file (a device, a pipe) holds no
    // contents to keep and is written in place. False when the file cannot be
    // created, or path is a file the user may not write; path is untouched.
    bool open(const std::string& path);

    // The stream to write to; null when nothing is open.
    std::FILE* get() const { return file_; }

    // Flushes the data to the disk, closes the file and puts it in place.
    // False on any failure: the new file is then gone and the old one kept.
    bool commit();

    // Closes and removes the new file; the old one stays as it was.
    void discard();

private:
    std::FILE* file_ = nullptr;
    std::string temp_;   // the new file's name; empty when writing in place
    std::string target_; // the name it takes on commit
};

} // namespace files
