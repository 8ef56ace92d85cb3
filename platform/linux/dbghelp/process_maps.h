#pragma once
// The process's memory map, read from /proc/self/maps into static storage: usable inside
// a signal handler, one reader at a time.

#include <cstddef>
#include <cstdint>

namespace dbghelp {

struct Mapping {
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    uint64_t device;
    uint64_t inode;
    char perms[4];       // "rwxp"
    uint32_t pathStart;  // into the map text; empty for anonymous memory
    uint32_t pathLength;

    bool Readable() const { return perms[0] == 'r'; }
    bool Writable() const { return perms[1] == 'w'; }
    bool Contains(uint64_t address) const { return address >= start && address < end; }
};

struct ProcessMaps {
    const char* text = nullptr;  // as the kernel gave it
    size_t textSize = 0;
    const Mapping* mappings = nullptr;
    size_t count = 0;

    const char* PathOf(const Mapping& m) const { return text + m.pathStart; }
    bool SamePath(const Mapping& a, const Mapping& b) const;
};

// False when the map cannot be read; a map too long for the storage is cut at a line.
bool ReadProcessMaps(ProcessMaps* maps);

// Reads a whole file with plain system calls; returns the bytes read, or -1.
long ReadWholeFile(const char* path, char* buffer, size_t size);

}  // namespace dbghelp
