#pragma once
// Telling a file's versions apart without reading it, for caches of what a file holds:
// its inode, size and times. Writers that replace a file or rewrite it change at least
// one of them, except for a change within the timestamp resolution of the one before;
// a file whose last change is that recent is not yet settled, and a cache must read it
// again to be sure.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace plat {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Of a regular file; false for anything else or nothing.
bool IdentifyFile(const std::string& path, FileIdentity* identity);
bool IdentifyFile(int fd, FileIdentity* identity);

// Whether every later change of the file will show in its identity.
bool IsSettled(const FileIdentity& identity);

}  // namespace plat
